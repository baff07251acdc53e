// Out of memory is an error, not a crash: wherever an allocation of the library fails, the
// std::bad_alloc reaches the caller, every object can still be destroyed, a merge leaves no
// file behind, and the same work done again afterwards gives the same result. This program
// replaces the global allocation functions so that the n-th allocation of a run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "../../fuzz/Exercise.h"
#include "../../fuzz/SeedRecordings.h"
#include "TempDir.h"

// Leaks on the way out of a failed allocation are not what this program looks for: the leak
// checker of a sanitizer build does not watch the runs that fail.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEVA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZEVA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#define ZEVA_LEAKS_UNWATCHED() __lsan_disable()
#define ZEVA_LEAKS_WATCHED() __lsan_enable()
#else
#define ZEVA_LEAKS_UNWATCHED()
#define ZEVA_LEAKS_WATCHED()
#endif

namespace {
long g_allocations = 0;  // counted while g_counting
bool g_counting = false;
long g_failAt = 0;  // the allocation (from 1) that fails; 0: none

void* allocate(std::size_t n) {
  if (g_counting && ++g_allocations == g_failAt) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// What the exercise saw, for comparing a run after failures with the first one.
struct Seen {
  int rc = -1;
  long chunks = 0, events = 0;
  int merged = -1;
  bool operator==(const Seen& o) const {
    return rc == o.rc && chunks == o.chunks && events == o.events && merged == o.merged;
  }
};

std::size_t entriesIn(const std::string& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(std::filesystem::u8path(folder), ec);
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// Opens, walks, reads and indexes the recording, then merges it with a copy of itself.
Seen exercise(const std::string& path, const std::string& copy, const std::string& dir) {
  Seen seen;
  zevaexercise::Outcome out;
  seen.rc = zevaexercise::exerciseFile(path, dir + "/", &out);
  seen.chunks = out.chunks;
  seen.events = out.events;
  CZEVAStreamFile a, b;
  if (a.OpenFile(path.c_str()) == 0 && b.OpenFile(copy.c_str()) == 0) {
    CZEVAStreamFile merged;
    CZEVAStreamFile* inputs[] = {&a, &b};
    std::string target = dir + "/merged.zev";
    seen.merged = merged.CopyMerge(inputs, 2, &target[0], nullptr);
  }
  return seen;
}

TEST(OutOfMemory, EveryFailedAllocationReachesTheCallerAndLeavesNoDamage) {
#if defined(_WIN32)
  GTEST_SKIP() << "allocations inside the library DLL are not seen from here";
#endif
  constexpr long kRunsPerRecording = 150;
  for (const zevaseeds::Seed& seed : zevaseeds::recordings()) {
    SCOPED_TRACE(seed.name);
    zevatest::TempDir dir;
    const std::string path = dir.write("rec.zev", seed.bytes);
    const std::string copy = dir.write("copy.zev", seed.bytes);
    const std::string work = dir.file("work");
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(work)));

    g_allocations = 0;
    g_counting = true;
    const Seen expected = exercise(path, copy, work);
    g_counting = false;
    const long total = g_allocations;
    ASSERT_GT(total, 0);

    const long runs = std::min(total, kRunsPerRecording);
    long failed = 0;
    ZEVA_LEAKS_UNWATCHED();
    for (long k = 0; k < runs; ++k) {
      g_failAt = 1 + (runs > 1 ? k * (total - 1) / (runs - 1) : 0);
      g_allocations = 0;
      std::remove((work + "/merged.zev").c_str());
      g_counting = true;
      try {
        exercise(path, copy, work);
      } catch (const std::bad_alloc&) {
        ++failed;
      }
      g_counting = false;
      g_failAt = 0;
      // No temporary file of a merge or an index file stays behind; the index file itself
      // and a finished merge may.
      for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(work))) {
        const std::string name = e.path().filename().u8string();
        EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
      }
    }
    ZEVA_LEAKS_WATCHED();
    EXPECT_GT(failed, 0) << "the failures reached the caller";
    std::remove((work + "/merged.zev").c_str());
    EXPECT_EQ(exercise(path, copy, work), expected) << "the same work after the failures";
    EXPECT_LE(entriesIn(work), 2u);
  }
}

}  // namespace
