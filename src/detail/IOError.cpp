/*
 * Keeps the first errno and the number of failures of each watched FILE in one list for the whole
 * process. A FILE is looked up by its address, and a function holds the one mutex for all of its
 * work on the list. find and watched take no lock themselves, so call them with it held; a pointer
 * from find is good until the list changes.
 */
#include "detail/IOError.h"

#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

namespace zeva {
namespace detail {

namespace {

struct Watched {
  FILE* file;
  int error;
  unsigned long failures;
};

// A handful of files are open at a time: a short list searched in order is enough.
std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::vector<Watched>& watched() {
  static std::vector<Watched> list;
  return list;
}

Watched* find(FILE* f) {
  for (Watched& w : watched())
    if (w.file == f) return &w;
  return nullptr;
}

}  // namespace

void watchIOErrors(FILE* f) {
  if (!f) return;
  std::lock_guard<std::mutex> guard(lock());
  // A FILE already listed starts afresh and gets no second entry, which forgetIOErrors, removing
  // one, would leave behind.
  if (Watched* w = find(f)) {
    w->error = 0;
    w->failures = 0;
    return;
  }
  watched().push_back({f, 0, 0});
}

void forgetIOErrors(FILE* f) {
  std::lock_guard<std::mutex> guard(lock());
  std::vector<Watched>& list = watched();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].file == f) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
  }
}

void noteIOError(FILE* f, int err) {
  if (!f || err == 0 || err == EINTR) return;
  std::lock_guard<std::mutex> guard(lock());
  if (Watched* w = find(f)) {
    if (w->error == 0) w->error = err;
    ++w->failures;
  }
}

int ioErrorOf(FILE* f) {
  if (!f) return 0;
  std::lock_guard<std::mutex> guard(lock());
  const Watched* w = find(f);
  return w ? w->error : 0;
}

unsigned long ioFailuresOf(FILE* f) {
  if (!f) return 0;
  std::lock_guard<std::mutex> guard(lock());
  const Watched* w = find(f);
  return w ? w->failures : 0;
}

void clearIOError(FILE* f) {
  std::lock_guard<std::mutex> guard(lock());
  // The failure count stays, so ioFailuresOf goes on from where it was.
  if (Watched* w = find(f)) w->error = 0;
}

}  // namespace detail
}  // namespace zeva
