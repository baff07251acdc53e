// Stand-ins for what the tests use of the C library beyond the standard, on every system.
#pragma once

#include <cstddef>
#include <cstdio>

namespace zevatest {

// A read-only stream over the n bytes at data (which must outlive it): a memory stream
// without a descriptor where the system has one (fmemopen), else a temporary file that goes
// when it is closed.
FILE* memoryStream(void* data, std::size_t n);

// The usable size of a block from malloc.
std::size_t usableSize(void* p);

}  // namespace zevatest
