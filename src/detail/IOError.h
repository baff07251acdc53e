// Read errors of open data files. A read that fails (an errno other than EINTR, which is
// retried) is not the end of the data: the reader that meets it notes the errno against the
// FILE it read, and the file object hands out the first one noted since it opened the file.
// A FILE is watched from watchIOErrors (when it is opened) until forgetIOErrors (before it
// is closed); what is noted against any other FILE (index files, outputs) is not kept.
// Safe to call from several threads.
#pragma once

#include <cstdio>

namespace zeva {
namespace detail {

// Starts keeping the errors of f, with none noted. May throw std::bad_alloc.
void watchIOErrors(FILE* f);
// Stops keeping them; nothing for a FILE that is not watched.
void forgetIOErrors(FILE* f);
// Notes err against f when f is watched and has no error yet; 0 and EINTR are not errors.
// Never allocates.
void noteIOError(FILE* f, int err);
// The first error noted against f since it was watched or cleared; 0 when none.
int ioErrorOf(FILE* f);
// Forgets the error noted against f; f stays watched.
void clearIOError(FILE* f);
// How many errors were noted against f since it was watched, the first one kept or not: a
// reader that cannot see the failure itself (a caller's chunk cursor) tells by it whether a
// read failed while it waited.
unsigned long ioFailuresOf(FILE* f);

}  // namespace detail
}  // namespace zeva
