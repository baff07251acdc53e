// Throughput of the library's readers on recordings made by bench/run.sh (see there): the
// folder ZEVA_BENCH_DIR holds continuous.zev, sparse.zev (as many chunks, a tenth of the
// bytes), triggered.zev, spikes.zev and the two parts of a recording, part1.zev and part2.zev.
// Each case times only the library calls (manual time); opening a file is timed on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "Operations.h"

namespace {

using zevabench::Work;

// Set once in main before registerAll() runs; file() and registerAll() build their paths from it,
// so it must hold the folder by then.
std::string g_dir;

std::string file(const char* name) { return g_dir + "/" + name; }

// True for whatever stat() can reach, a folder as well as a file. registerAll() uses it to leave
// out the cases whose recording is absent, so a partly filled folder still gives a run.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// An unset variable and a text without a leading number both give 0, which the callers take as "no
// expected count", so the check on the result is left out.
long envLong(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

// Runs `op` once per iteration and reports its own time, bytes and items.
// The files it reads are read once beforehand, so that every case starts from a warm page
// cache (other processes may have pushed them out in between).
void measure(benchmark::State& state, const std::vector<std::string>& files, const std::function<Work()>& op,
             const std::function<void()>& before = {}) {
  // Runs before the first iteration and outside the reported time.
  for (const std::string& f : files) zevabench::warm(f);
  std::uint64_t bytes = 0, items = 0;
  for (auto _ : state) {
    // `before` puts the state back for each iteration, such as removing an index file. Its time is
    // not reported, because only w.seconds goes to the library.
    if (before) before();
    const Work w = op();
    // The first failed operation ends the whole case with its error text, and no throughput is set
    // for it. An operation that did only part of its work must therefore come back with ok false,
    // or its time would count as a good result.
    if (!w.ok) {
      state.SkipWithError(w.error.c_str());
      return;
    }
    state.SetIterationTime(w.seconds);
    bytes += w.bytes;
    items += w.items;
    // Overwritten in each iteration, so the counter shows the items of one run, while
    // SetItemsProcessed below gets the sum. Ten runs of 500 chunks show items=500 and a rate
    // computed from 5000.
    state.counters["items"] = static_cast<double>(w.items);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(items));
}

// With UseManualTime() the library takes its times from SetIterationTime(), so a case added here
// has to call it in each iteration, as measure() does.
void add(const std::string& name, const std::function<void(benchmark::State&)>& fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Registers a case for each operation whose recording exists. The cases run only after this
// function has returned, so their lambdas capture paths, counts and facts by value; the inner [&]
// lambdas refer to those captures and live no longer than the measure() call. Facts, stream
// indexes and index file names are read here, once, so the recordings are already opened during
// registration.
void registerAll() {
  const std::string cont = file("continuous.zev"), sparse = file("sparse.zev"), trig = file("triggered.zev"),
                    spikes = file("spikes.zev"), part1 = file("part1.zev"), part2 = file("part2.zev");
  const std::string indexDir = g_dir + "/index/";
  ::mkdir(indexDir.c_str(), 0755);

  // The limits for copying: one memcpy of as many bytes as the merge copies, and of as many
  // as GetRawData stores for the whole electrode stream.
  std::vector<std::pair<std::string, std::uint64_t>> copies;
  // Both parts are needed: the merge copies the two files whole, so the limit is the sum of their
  // sizes on the disk, not of their payloads.
  if (exists(part1) && exists(part2))
    copies.emplace_back("parts", zevabench::factsOf(part1).fileBytes + zevabench::factsOf(part2).fileBytes);
  if (exists(cont)) copies.emplace_back("continuous", zevabench::factsOf(cont).electrodePayloadBytes);
  for (const auto& [name, n] : copies) {
    add("Memcpy/" + name, [n = n](benchmark::State& state) {
      // Filling both vectors writes to their pages before the clock starts, so the copy is timed
      // without first-touch page faults.
      std::vector<char> src(n, 1), dst(n, 0);
      for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), src.data(), n);
        // Together with ClobberMemory() this makes the copied bytes count as used; otherwise the
        // compiler could drop a memcpy whose result nobody reads.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      // Here n is the size of one copy, so it is multiplied by the iterations; measure() adds up
      // the bytes run by run instead.
      state.SetBytesProcessed(static_cast<std::int64_t>(n * state.iterations()));
    });
  }

  // The same cases run on both recordings, so that a cost per chunk can be told from a cost per
  // byte.
  for (const auto& [name, path] : {std::pair<std::string, std::string>{"continuous", cont}, {"sparse", sparse}}) {
    if (!exists(path)) continue;
    add("OpenFile/" + name,
        [path](benchmark::State& s) { measure(s, {path}, [&] { return zevabench::openFile(path); }); });
    add("ChunkWalk/" + name,
        [path](benchmark::State& s) { measure(s, {path}, [&] { return zevabench::chunkWalk(path, 0); }); });
    add("FileChunkWalk/" + name,
        [path](benchmark::State& s) { measure(s, {path}, [&] { return zevabench::fileChunkWalk(path); }); });
    // The name depends on a time stamp inside the recording, so the file is opened here to find
    // it. The cases below need the name to remove the index.
    const std::string index = zevabench::indexFileOf(path, indexDir);
    add("GetSweepCount/" + name, [path, index, indexDir](benchmark::State& s) {
      // The index file is removed before each run, since the run before has written it again;
      // without that only the first iteration would count the sweeps with no index present. The 1
      // is the expected count: a continuous recording has to give one sweep, or the case fails.
      measure(
          s, {path}, [&] { return zevabench::sweepCount(path, indexDir, 1); }, [&] { std::remove(index.c_str()); });
    });
    add("GetSweepCountIndexFile/" + name, [path, index, indexDir](benchmark::State& s) {
      zevabench::sweepCount(path, indexDir, 1);  // writes the index file
      // No `before` here: the index file written above stays in place for all iterations and is
      // removed only after the last one, so that it does not reach a later case.
      measure(s, {path}, [&] { return zevabench::sweepCount(path, indexDir, 1); });
      std::remove(index.c_str());
    });
  }

  if (exists(cont)) {
    const zevabench::Facts facts = zevabench::factsOf(cont);
    const std::uint64_t channels = facts.electrodeChannels;
    add("GetRawData1s/continuous", [cont, channels](benchmark::State& s) {
      // Room for one window of 25000 frames and one frame more, in case a window's edges take in
      // an extra one. With 60 channels that is 1,500,000 + 60 values. It is allocated outside
      // measure(), so the iterations reuse it.
      std::vector<short> buffer = zevabench::callerBuffer(25000 * channels + channels);
      measure(s, {cont}, [&] { return zevabench::rawData(cont, 1000000000ull, buffer); });
    });
    // The same windows through zeva::FrameReader, all channels and four chosen ones (the
    // payload passes through in both cases).
    add("FrameReader1s/continuous", [cont, channels](benchmark::State& s) {
      std::vector<short> buffer = zevabench::callerBuffer(25000 * channels + channels);
      measure(s, {cont}, [&] { return zevabench::frameReader(cont, 1000000000ull, {}, buffer); });
    });
    add("FrameReader1sFourChannels/continuous", [cont](benchmark::State& s) {
      // Sized by the four chosen slots and not by the stream's channels: 100,004 values.
      // frameReader() checks each window against this size before it reads.
      std::vector<short> buffer = zevabench::callerBuffer(25000 * 4 + 4);
      measure(s, {cont}, [&] { return zevabench::frameReader(cont, 1000000000ull, {7, 0, 33, 59}, buffer); });
    });
    add("GetRawDataAll/continuous", [cont, facts](benchmark::State& s) {
      // A window of 0 makes rawData() ask for the whole recording in one call, so the buffer has
      // to hold every frame of every channel.
      std::vector<short> buffer = zevabench::callerBuffer(facts.electrodeFrames * facts.electrodeChannels);
      measure(s, {cont}, [&] { return zevabench::rawData(cont, 0, buffer); });
    });
    // The one-call read and its limit, both into new buffers: their page faults count.
    add("GetRawDataAllFresh/continuous", [cont, facts](benchmark::State& s) {
      measure(s, {cont},
              [&] { return zevabench::rawDataAllFresh(cont, facts.electrodeFrames * facts.electrodeChannels); });
    });
    add("PreadPayloadsFresh/continuous",
        [cont](benchmark::State& s) { measure(s, {cont}, [&] { return zevabench::preadPayloadsFresh(cont); }); });
    add("GetRawDataOfChannel/continuous", [cont, facts](benchmark::State& s) {
      std::vector<short> buffer = zevabench::callerBuffer(facts.electrodeFrames);
      measure(s, {cont}, [&] { return zevabench::rawDataOfChannel(cont, 7, buffer); });
    });
    add("GetRawDataOfChannelStartCount/continuous", [cont, facts](benchmark::State& s) {
      // The middle half of the recording: the first quarter is walked by its headers.
      const long start = static_cast<long>(facts.electrodeFrames / 4),
                 count = static_cast<long>(facts.electrodeFrames / 2);
      // One value per frame, for the requested frames only. A recording of 1,000,000 frames gives
      // start 250,000 and count 500,000; all of them must arrive, or the operation reports a
      // failure.
      std::vector<short> buffer = zevabench::callerBuffer(static_cast<std::uint64_t>(count));
      measure(s, {cont}, [&] { return zevabench::rawDataOfChannelStartCount(cont, 7, start, count, buffer); });
    });
    const long trigger = zevabench::streamOfType(cont, "trigger");
    // streamOfType() gives -1 when the recording has no such stream, and then the case is not
    // registered at all.
    if (trigger >= 0)
      add("TriggerWalk/continuous", [cont, trigger](benchmark::State& s) {
        measure(s, {cont}, [&] { return zevabench::eventWalk(cont, trigger); });
      });
  }

  if (exists(trig)) {
    const long sweeps = envLong("ZEVA_BENCH_SWEEPS");
    const std::string index = zevabench::indexFileOf(trig, indexDir);
    add("GetSweepCount/triggered", [trig, index, indexDir, sweeps](benchmark::State& s) {
      // As for the continuous recording, but the expected count comes from the environment; 0
      // accepts any count above zero.
      measure(
          s, {trig}, [&] { return zevabench::sweepCount(trig, indexDir, sweeps); },
          [&] { std::remove(index.c_str()); });
    });
    add("GetSweepCountIndexFile/triggered", [trig, index, indexDir, sweeps](benchmark::State& s) {
      zevabench::sweepCount(trig, indexDir, sweeps);
      measure(s, {trig}, [&] { return zevabench::sweepCount(trig, indexDir, sweeps); });
      std::remove(index.c_str());
    });
    const long trigger = zevabench::streamOfType(trig, "trigger");
    if (trigger >= 0)
      add("TriggerWalk/triggered", [trig, trigger, sweeps](benchmark::State& s) {
        measure(s, {trig}, [&] {
          Work w = zevabench::eventWalk(trig, trigger);
          // eventWalk() itself only asks for some events in time order. When the number of sweeps
          // is known, a walk that finds more or fewer triggers is turned into a failure here,
          // which measure() reports instead of a time.
          if (w.ok && sweeps != 0 && w.items != static_cast<std::uint64_t>(sweeps)) {
            w.ok = false;
            w.error = "trigger count " + std::to_string(w.items);
          }
          return w;
        });
      });
  }

  if (exists(spikes)) {
    const long stream = zevabench::streamOfType(spikes, "spikes");
    const long expected = envLong("ZEVA_BENCH_SPIKES");
    add("SpikeWalk/spikes", [spikes, stream, expected](benchmark::State& s) {
      measure(s, {spikes}, [&] {
        Work w = zevabench::eventWalk(spikes, stream);
        // The same check as for the triggers, against the number of spikes given in the
        // environment.
        if (w.ok && expected != 0 && w.items != static_cast<std::uint64_t>(expected)) {
          w.ok = false;
          w.error = "spike count " + std::to_string(w.items);
        }
        return w;
      });
    });
  }

  if (exists(part1) && exists(part2)) {
    const std::string out = g_dir + "/merged.zev";
    add("CopyMerge/parts", [part1, part2, out](benchmark::State& s) {
      // Both inputs are warmed, since the merge reads both. All iterations write to the same
      // output path, which is removed after the last one.
      measure(s, {part1, part2}, [&] { return zevabench::copyMerge({part1, part2}, out); });
      std::remove(out.c_str());
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("ZEVA_BENCH_DIR");
  // An empty value is refused like an unset one; it would otherwise make the paths start at the
  // root folder.
  if (!dir || !*dir) {
    std::fprintf(stderr, "zeva-bench: set ZEVA_BENCH_DIR to a folder of recordings (bench/run.sh makes them)\n");
    return 2;
  }
  g_dir = dir;
  // Has to come after g_dir is set and before RunSpecifiedBenchmarks(), which runs what is
  // registered by then.
  registerAll();
  benchmark::Initialize(&argc, argv);
  // Initialize() has taken out the flags it knows, so whatever is left is a mistake: exit status
  // 1, against 2 for a missing folder. A case that fails later does not change the exit status.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
