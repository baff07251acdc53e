# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX thread model,
# which std::thread needs). scripts/windows.sh uses it; by hand:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# ZEVA_WINDOWS_DEPS names a prefix with libraries built for Windows (GoogleTest) and the
# header-only packages the tool uses; it is searched besides the compiler's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEVA_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZEVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEVA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEVA_MINGW_TRIPLE})
if(DEFINED ENV{ZEVA_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{ZEVA_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when Wine is there.
find_program(ZEVA_WINE NAMES wine64 wine)
if(ZEVA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEVA_WINE})
endif()
