// Helper of bench/run.sh.
//   zeva-bench-tool synth OUT [key=value ...]
//     Writes a synthetic recording with the recording writer, streamed chunk by chunk. Keys:
//     seconds, frames-per-chunk, electrodes, analog, sweeps, sweep-frames (a triggered
//     recording of that many sweeps), spikes-per-chunk, spike-pre, spike-post,
//     start-offset-s (start later than the default start time), trigger=0, spikes=0.
//     Prints the file's chunk, spike and sweep counts. The file is left on the disk and out of
//     the page cache.
//   zeva-bench-tool peak OP FILE [FILE2 OUT]
//     Runs one operation once and prints its peak resident memory apart from the caller's
//     buffer: "op ok peak_kib buffer_kib base_kib". OP is one of open, chunk-walk,
//     file-chunk-walk, raw-1s, frames-1s, raw-all, channel, channel-start-count, sweep-count,
//     sweep-count-file, spikes, triggers, merge (FILE FILE2 into OUT).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Operations.h"
#include "Synth.h"

namespace {

bool value(const std::string& kv, const char* key, double& out) {
  const std::string k = std::string(key) + "=";
  if (kv.compare(0, k.size(), k) != 0) return false;
  out = std::strtod(kv.c_str() + k.size(), nullptr);
  return true;
}

int synth(int argc, char** argv) {
  if (argc < 3) return 2;
  zevawriter::SynthOptions o;
  double seconds = 2, sweeps = 0, offset = 0, v = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (value(a, "seconds", v)) seconds = v;
    else if (value(a, "frames-per-chunk", v)) o.framesPerChunk = static_cast<std::uint32_t>(v);
    else if (value(a, "electrodes", v)) o.electrodeChannels = static_cast<std::size_t>(v);
    else if (value(a, "analog", v)) o.analogChannels = static_cast<std::size_t>(v);
    else if (value(a, "sweeps", v)) sweeps = v;
    else if (value(a, "sweep-frames", v)) o.sweepFrames = static_cast<std::uint32_t>(v);
    else if (value(a, "spikes-per-chunk", v)) o.spikesPerChunk = static_cast<std::uint32_t>(v);
    else if (value(a, "spike-pre", v)) o.spikePreFrames = static_cast<std::uint32_t>(v);
    else if (value(a, "spike-post", v)) o.spikePostFrames = static_cast<std::uint32_t>(v);
    else if (value(a, "start-offset-s", v)) offset = v;
    else if (value(a, "trigger", v)) o.withTrigger = v != 0;
    else if (value(a, "spikes", v)) o.withSpikes = v != 0;
    else {
      std::fprintf(stderr, "zeva-bench-tool: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (sweeps > 0) {
    o.triggered = true;
    o.totalFrames = static_cast<std::uint64_t>(sweeps) * o.sweepFrames;
  } else {
    o.durationSeconds(seconds);
  }
  o.startTime += static_cast<std::uint64_t>(offset * 1e9);
  const zevawriter::Synth s(o);
  if (!s.writeTo(argv[2])) {
    std::fprintf(stderr, "zeva-bench-tool: cannot write %s\n", argv[2]);
    return 1;
  }
  // The recording leaves the page cache once it is on the disk, as one recorded some time
  // ago: bench/run.sh then reads it in once, so that the benchmarks find it in memory as a
  // recording read from the disk, not in the small pieces the writer's writes left behind.
  const int fd = ::open(argv[2], O_RDONLY);
  if (fd >= 0) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  std::uint64_t spikes = 0;
  for (const zevawriter::SynthBlock& b : s.blocks()) spikes += s.spikesIn(b).size();
  std::printf("%s blocks=%zu spikes=%llu sweeps=%zu\n", argv[2], s.blocks().size(),
              static_cast<unsigned long long>(spikes), s.sweeps().size());
  return 0;
}

// A field of /proc/self/status in kB.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// Lets the peak resident size start again from the present one.
void resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

int peak(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string op = argv[2], path = argv[3];
  const zevabench::Facts facts = zevabench::factsOf(path);
  std::vector<short> buffer;
  if (op == "raw-1s" || op == "frames-1s")
    buffer = zevabench::callerBuffer(25000 * facts.electrodeChannels + facts.electrodeChannels);
  if (op == "raw-all") buffer = zevabench::callerBuffer(facts.electrodeFrames * facts.electrodeChannels);
  if (op == "channel" || op == "channel-start-count") buffer = zevabench::callerBuffer(facts.electrodeFrames);
  const std::string indexDir = argc > 4 ? std::string(argv[4]) : std::string();

  resetPeak();
  const long base = statusKiB("VmRSS");
  zevabench::Work w;
  if (op == "open") w = zevabench::openFile(path);
  else if (op == "chunk-walk") w = zevabench::chunkWalk(path, 0);
  else if (op == "file-chunk-walk") w = zevabench::fileChunkWalk(path);
  else if (op == "raw-1s") w = zevabench::rawData(path, 1000000000ull, buffer);
  else if (op == "raw-all") w = zevabench::rawData(path, 0, buffer);
  else if (op == "frames-1s") w = zevabench::frameReader(path, 1000000000ull, {}, buffer);
  else if (op == "channel") w = zevabench::rawDataOfChannel(path, 7, buffer);
  else if (op == "channel-start-count")
    w = zevabench::rawDataOfChannelStartCount(path, 7, static_cast<long>(facts.electrodeFrames / 4),
                                              static_cast<long>(facts.electrodeFrames / 2), buffer);
  else if (op == "sweep-count" || op == "sweep-count-file") w = zevabench::sweepCount(path, indexDir, 0);
  else if (op == "spikes") w = zevabench::eventWalk(path, zevabench::streamOfType(path, "spikes"));
  else if (op == "triggers") w = zevabench::eventWalk(path, zevabench::streamOfType(path, "trigger"));
  else if (op == "merge" && argc > 5) w = zevabench::copyMerge({path, argv[4]}, argv[5]);
  else {
    std::fprintf(stderr, "zeva-bench-tool: unknown operation %s\n", op.c_str());
    return 2;
  }
  const long hwm = statusKiB("VmHWM");
  const long bufferKiB = static_cast<long>(buffer.size() * sizeof(short) / 1024);
  std::printf("%s %d %ld %ld %ld\n", op.c_str(), w.ok ? 1 : 0, hwm - bufferKiB, bufferKiB, base - bufferKiB);
  if (!w.ok) std::fprintf(stderr, "zeva-bench-tool: %s: %s\n", op.c_str(), w.error.c_str());
  return w.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "synth") == 0) return synth(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "peak") == 0) return peak(argc, argv);
  std::fprintf(stderr, "usage: zeva-bench-tool synth OUT [key=value ...] | peak OP FILE [...]\n");
  return 2;
}
