// zeva synth: writes a synthetic recording with the recording writer (the same code as
// zeva-synth and the test fixtures).
#include "AtomicOutput.h"
#include "Commands.h"
#include "Errors.h"
#include "Synth.h"
#include "Times.h"

namespace zevatool {

namespace {

struct SynthArgs {
  std::string out;
  int headerVersion = 11;
  std::string duration = "2";
  bool triggered = false;
  std::size_t electrodes = 60;
  std::size_t analog = 4;
  std::uint32_t chunkFrames = 2500;
  bool noTrigger = false;
  bool noSpikes = false;
  bool digital = false;
};

void runSynth(const SynthArgs& a) {
  const std::uint64_t ns = parseDuration(a.duration, "--duration");
  if (a.electrodes + a.analog > 32767) usageError("too many channels");
  zevawriter::SynthOptions o;
  o.headerVersion = a.headerVersion;
  o.triggered = a.triggered;
  o.electrodeChannels = a.electrodes;
  o.analogChannels = a.analog;
  o.framesPerChunk = a.chunkFrames;
  o.withTrigger = !a.noTrigger;
  o.withSpikes = !a.noSpikes;
  o.withDigital = a.digital;
  o.durationSeconds(static_cast<double>(ns) / 1e9);
  const zevawriter::Synth synth(o);
  AtomicOutput out(a.out);
  out.closeForOthers();
  if (!synth.writeTo(out.tempPath())) fileError(a.out + ": cannot write");
  out.commit();
}

}  // namespace

void addSynthCommand(CLI::App& app) {
  auto a = std::make_shared<SynthArgs>();
  auto* cmd = app.add_subcommand("synth", "Write a synthetic recording with the recording writer");
  cmd->add_option("OUT", a->out, "Data file to write")->required();
  cmd->add_option("--header-version", a->headerVersion, "File header version 0 to 11 (default 11)")
      ->check(CLI::Range(0, 11));
  cmd->add_option("--duration", a->duration, "Recorded time (2, 1500ms, ...; default 2 s)");
  cmd->add_flag("--triggered", a->triggered, "Triggered recording: sweeps separated by gaps");
  cmd->add_option("--electrodes", a->electrodes, "Electrode channels (default 60)")->check(CLI::Range(0, 32767));
  cmd->add_option("--analog", a->analog, "Analog channels (default 4)")->check(CLI::Range(0, 32767));
  cmd->add_option("--chunk-frames", a->chunkFrames, "Frames per chunk (default 2500)")->check(CLI::Range(1, 32767));
  cmd->add_flag("--no-trigger", a->noTrigger, "No trigger stream (continuous recordings only)");
  cmd->add_flag("--no-spikes", a->noSpikes, "No spike stream");
  cmd->add_flag("--digital", a->digital, "Add a digital input stream");
  cmd->callback([a] { runSynth(*a); });
}

}  // namespace zevatool
