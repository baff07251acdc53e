// Private settings blocks, layout chunk and stimulator block of the Python tests' recordings.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

using Bytes = std::vector<unsigned char>;

Bytes triggerSettings(std::uint16_t headerVersion);
Bytes spikeSettings(std::uint16_t headerVersion);
Bytes evokedSettings();
Bytes spikeParameterSettings();
Bytes burstParameterSettings();
// Analyzer settings choosing Min, Max (4 bytes each) and Number (2 bytes).
Bytes analyzerSettings(std::uint16_t headerVersion);
// A configured layout of `channels` electrodes named E1, E2, ...
Bytes layoutBlock(int channels);
Bytes stimulatorBlock();

}  // namespace fixture
