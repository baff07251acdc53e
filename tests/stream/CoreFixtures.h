// Small recordings for the file, stream and chunk tests, written with the recording writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Recording.h"
#include "TempDir.h"
#include "stream/ZEVAStreamFile.h"

namespace corefix {

namespace zw = zevawriter;

constexpr std::uint64_t kStart = zw::kDefaultStartTime;
constexpr std::uint64_t kMs = 1000000ULL;

inline zw::Channel channel(std::uint32_t id, std::uint32_t hwid, const std::string& name) {
  zw::Channel c;
  c.id = id;
  c.hwid = hwid;
  c.name = name;
  return c;
}

inline zw::Stream stream(const std::string& type, const std::string& name, std::int16_t number,
                         const std::string& bufferId, std::size_t channels = 2) {
  zw::Stream s;
  s.dataType = type;
  s.name = name;
  s.number = number;
  s.bufferId = bufferId;
  for (std::size_t i = 0; i < channels; ++i)
    s.channels.push_back(
        channel(static_cast<std::uint32_t>(10 + i), static_cast<std::uint32_t>(i), "ch" + std::to_string(i)));
  return s;
}

// A recording of the given header version with an electrode stream (stream number 1,
// "elec0001") and a trigger stream (stream number 5, "Trigger 2", "trig0002").
inline zw::Recording twoStreams(int version) {
  zw::Recording r;
  r.header.version = static_cast<std::int16_t>(version);
  r.addStream(stream("analog", "Electrode Raw Data", 1, "elec0001", 3));
  r.addStream(stream("trigger", "Trigger 2", 5, "trig0002", 1));
  return r;
}

// A payload of n bytes with a recognisable pattern.
inline zw::Bytes pattern(std::size_t n, unsigned char seed = 1) {
  zw::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + 7 * i);
  return b;
}

// Writes the bytes into the folder and opens them; the result of OpenFile.
inline int openBytes(CZEVAStreamFile& f, const zevatest::TempDir& dir, const zw::Bytes& bytes,
                     const std::string& name = "rec.zev") {
  return f.OpenFile(dir.write(name, bytes).c_str());
}

}  // namespace corefix
