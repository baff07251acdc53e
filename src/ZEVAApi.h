// What every public header of the library shares: the mark of the exported classes and
// functions, and the integer type of values that need 64 bits.
//
// This header is an addition beyond the classes of the library.
#pragma once

// ZEVA_API marks what the shared library exports; everything else in it is hidden. A
// program that links the static library defines ZEVA_STATIC (the CMake package does so).
#if defined(ZEVA_STATIC)
#define ZEVA_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(ZEVA_BUILDING_LIBRARY)
#define ZEVA_API __declspec(dllexport)
#else
#define ZEVA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define ZEVA_API __attribute__((visibility("default")))
#else
#define ZEVA_API
#endif

// A signed integer of 64 bits: `long` where long has 64 bits (Linux, macOS), `long long`
// where it has 32 (Windows, 32-bit systems). Time offsets in seconds and counts of raw values
// (up to 4,294,967,295 and beyond) have this type, so that their meaning is the same
// everywhere and the signatures on 64-bit Linux stay those with `long`.
#if defined(__LP64__) || defined(_LP64) || (defined(__SIZEOF_LONG__) && __SIZEOF_LONG__ == 8)
typedef long ZEVALong64;
#else
typedef long long ZEVALong64;
#endif
