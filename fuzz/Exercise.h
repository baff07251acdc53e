// Everything a caller can reach on an opened data file, driven the way a careful caller drives
// it (every caller precondition kept), so that whatever goes wrong comes from the file's
// bytes. Shared by the fuzz targets and the hostile-input tests.
//
// The work done is bounded whatever the file says: a walk stops after more chunks or events
// than the file's bytes could hold (every chunk takes at least 16 bytes, every record at
// least 2), raw reads use buffers of at most kMaxValues values, at most kMaxSweeps sweeps and
// kMaxChannels channels are visited. A walk that does not end by itself within those bounds
// is reported through Outcome::unboundedWalk (a fuzz target treats it as a finding).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "zeva.h"

namespace zevaexercise {

constexpr long kMaxValues = 1L << 13;
constexpr long kMaxSweeps = 4;
constexpr long kMaxChannels = 300;

struct Outcome {
  // Off: the walks, the settings and the first raw read only (for many damaged copies of
  // one file, where the other reads are taken on a share of them).
  bool thorough = true;
  long stepLimit = 0;  // more chunks or events than this: the walk does not end
  long chunks = 0;     // chunks seen by the file-level walk
  long events = 0;     // events seen by all stream walks
  bool unboundedWalk = false;
};

inline bool sane(long n, long cap) { return n >= 0 && n <= cap; }

// Reads what the current record of an event offers.
inline void touchEvent(CZEVAEvent* e, CZEVAStream* s, std::vector<short>& buf) {
  (void)e->GetRawTimeStamp();
  (void)e->GetMillisecondFromStart();
  (void)e->GetYear();
  (void)e->GetNanosecond();
  (void)e->GetSize();
  const long channels = s->GetChannelCount();
  if (auto* raw = dynamic_cast<CZEVAEvtRaw*>(e)) {
    if (raw->Get_pData() && channels > 0 && channels <= static_cast<long>(buf.size())) {
      raw->GetADDataArray(buf.data());
      (void)raw->GetADData(static_cast<short>(channels - 1));
    }
  } else if (auto* spk = dynamic_cast<CZEVAEvtSpike*>(e)) {
    (void)spk->GetChannel();
    (void)spk->GetPreEvent();
    if (sane(spk->GetCount(), static_cast<long>(buf.size()))) spk->GetADDataArray(buf.data());
    (void)spk->GetADData(0);
    (void)spk->GetADData(static_cast<int>(spk->GetCount()));
  } else if (auto* avg = dynamic_cast<CZEVAEvtAverage*>(e)) {
    if (avg->GetCount() <= buf.size()) avg->GetADDataArray(buf.data());
    (void)avg->GetADData(0);
  } else if (auto* par = dynamic_cast<CZEVAEvtParam*>(e)) {
    std::vector<float> values;
    float out[64];
    for (short c : {short(0), short(1), static_cast<short>(channels - 1), static_cast<short>(channels)}) {
      par->GetCArray(c, &values);
      par->GetDataArray(c, out);
      (void)par->GetMin(c);
      (void)par->GetRate(c);
      (void)par->GetSlope(c);
    }
  } else if (auto* sp = dynamic_cast<CZEVAEvtSpikeParameter*>(e)) {
    for (unsigned long id = 0; id < 4; ++id) (void)sp->Parameter(id);
  } else if (auto* bp = dynamic_cast<CZEVAEvtBurstParameter*>(e)) {
    for (unsigned long id = 0; id < 4; ++id) (void)bp->Parameter(id);
  } else if (auto* trg = dynamic_cast<CZEVAEvtTrigger*>(e)) {
    (void)trg->GetADData();
    (void)trg->GetTrialNumber();
  }
}

// Deletes an info object of the class that GetInfo gives for the data type.
inline void touchInfo(CZEVAStream* s) {
  void* p = s->GetInfo();
  if (!p) return;
  const std::string type = s->GetDataType() ? s->GetDataType() : "";
  if (type == "params") delete static_cast<CZEVAInfoParam*>(p);
  else if (type == "trigger") delete static_cast<CZEVAInfoTrigger*>(p);
  else if (type == "chat") delete static_cast<CZEVAInfoChannelTool*>(p);
  else if (type == "filter") delete static_cast<CZEVAInfoFilter*>(p);
  else if (type == "spikes") delete static_cast<CZEVAInfoSpike*>(p);
  else if (type == "average") delete static_cast<CZEVAInfoAverage*>(p);
  else if (type == "spkparam") delete static_cast<CZEVAInfoSpikeParameter*>(p);
  else if (type == "bstparam") delete static_cast<CZEVAInfoBurstParameter*>(p);
}

// Walks the chunks of one stream, and the events of every chunk through the chunk.
inline void walkStreamChunks(CZEVAStream* s, Outcome& out) {
  long steps = 0;
  CZEVAChunk* c = s->GetFirstChunk();
  while (c) {
    (void)c->GetSize();
    (void)c->GetTimeStampFrom()->GetTimeStamp();
    if (++steps > out.stepLimit) {
      out.unboundedWalk = true;
      break;
    }
    CZEVAChunk* next = s->GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
}

// Walks the events of one stream from the first on, and from a time in the middle on.
inline void walkStreamEvents(CZEVAStream* s, std::vector<short>& buf, Outcome& out) {
  CZEVAEvent* e = s->GetFirstEvent();
  unsigned long long firstTime = 0, lastTime = 0;
  long steps = 0;
  if (e) {
    firstTime = e->GetRawTimeStamp();
    do {
      touchEvent(e, s, buf);
      lastTime = e->GetRawTimeStamp();
      ++out.events;
      if (++steps > out.stepLimit) {
        out.unboundedWalk = true;
        break;
      }
    } while (e->Next());
    delete e;
  }
  if (!out.thorough) return;
  CZEVATimeStamp mid;
  mid.SetTimeStamp(firstTime / 2 + lastTime / 2);
  CZEVAEvent* m = s->GetEventNextTo(&mid);
  steps = 0;
  while (m && steps++ < 64 && m->Next()) touchEvent(m, s, buf);
  delete m;

  // Events of single chunks: taken from a chunk into the caller's buffer and into an own
  // copy (the event then owns the chunk).
  CZEVAChunk* c = s->GetFirstChunk();
  if (c) {
    std::vector<char> payload(std::min<std::size_t>(c->GetSize(), 1u << 20) + 16);
    if (c->GetSize() <= (1u << 20) && c->ReadData(reinterpret_cast<short*>(payload.data())) == c->GetSize()) {
      CZEVAEvent* inPlace = c->GetFirstEvent(payload.data());
      long k = 0;
      while (inPlace && k++ < 64 && c->ReadNextEvent(inPlace)) touchEvent(inPlace, s, buf);
      delete inPlace;
    }
    CZEVAEvent* owned = c->GetFirstEvent();
    if (owned) {
      touchEvent(owned, s, buf);
      delete owned;  // owns c
    } else {
      delete c;
    }
  }

  if (firstTime <= lastTime) {
    CZEVATimeStamp from, to;
    from.SetTimeStamp(firstTime);
    to.SetTimeStamp(lastTime);
    const long channels = s->GetChannelCount();
    if (channels > 0 && channels <= kMaxValues) {
      std::vector<long> counts(static_cast<std::size_t>(channels) + 1, 0);
      s->EventCountFromTo(&from, &to, counts.data());
    }
  }
}

// Raw reads by time range, by channel and by sample range.
inline void readRawOf(CZEVAStreamFile& f, CZEVAStream* s, std::vector<short>& buf, bool thorough = true) {
  if (!s->HasRawData()) return;
  const long channels = s->GetChannelCount();
  CZEVATimeStamp* start = f.GetStartTime();
  CZEVATimeStamp* stop = f.GetStopTime();
  if (!start || !stop) return;
  const unsigned long long t0 = start->GetTimeStamp(), t1 = stop->GetTimeStamp();
  CZEVATimeStamp from, to;
  const unsigned long long spans[][2] = {{t0, t1}, {t0, t0 + 1000000}, {t0 / 2 + t1 / 2, t1}, {t1, t0}};
  for (const auto& sp : spans) {
    from.SetTimeStamp(sp[0]);
    to.SetTimeStamp(sp[1]);
    const long n = s->GetRawDataBufferSize(&from, &to);
    const long room = std::min<long>(std::max<long>(n, 0), static_cast<long>(buf.size()));
    s->GetRawData(buf.data(), room, &from, &to);
    if (!thorough) return;
  }
  (void)s->GetRawDataBufferSizeOfChannel();
  for (long ch : {0L, channels - 1}) {
    if (ch < 0 || ch >= channels) continue;
    s->GetRawDataOfChannel(buf.data(), static_cast<long>(buf.size()), ch);
    s->GetRawDataOfChannelStartCount(buf.data(), ch, 3, std::min<long>(1000, static_cast<long>(buf.size())));
  }
}

inline void readSweeps(CZEVAStreamFile& f, std::vector<short>& buf) {
  const long sweeps = f.GetSweepCount();
  (void)f.GetSweepLength();
  (void)f.GetPreTriggerTime();
  (void)f.GetPostTriggerTime();
  for (long k = 0; k < std::min(sweeps, kMaxSweeps); ++k) {
    delete f.GetSweepStartTimeAt(k);
    delete f.GetSweepEndTimeAt(k);
    (void)f.GetSweepRawStartTimeAt(k);
  }
  if (sweeps > 0) {
    delete f.GetSweepStartTimeAt(sweeps - 1);
    (void)f.GetSweepRawStartTimeAt(sweeps - 1);
  }
  const long streams = f.GetStreamCount();
  for (long i = 0; i < streams; ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    const long channels = s->GetChannelCount();
    for (long k = 0; k < std::min(sweeps, kMaxSweeps); ++k) {
      const long n = s->GetSweepRawDataBufferSize(k);
      const long room = std::min<long>(std::max<long>(n, 0), static_cast<long>(buf.size()));
      s->GetSweepRawData(buf.data(), room, k);
      s->GetSweepRawData(buf.data(), static_cast<long>(buf.size()), k, 5, 100);
      if (channels > 0) {
        s->GetSweepRawDataOfChannel(buf.data(), static_cast<long>(buf.size()), k, channels - 1);
        s->GetSweepRawDataOfChannel(buf.data(), static_cast<long>(buf.size()), k, 0, 2, 50);
      }
    }
  }
}

inline void queryLayout(CKXLayout* l) {
  if (!l) return;
  const int count = l->GetCount();
  const int n = std::min(std::max(count, 0), static_cast<int>(kMaxChannels));
  for (int h = 0; h <= n; ++h) {
    const unsigned short hw = static_cast<unsigned short>(h);
    (void)l->GetChannelLayout(hw);
    (void)l->GetElectrodeName(hw);
    (void)l->GetDecoratedElectrodeName(hw);
    (void)l->GetElectrodeNameEx(hw, 1);
    (void)l->GetMeaName(hw);
    (void)l->GetAmplifierName(hw);
    (void)l->GetMeaSubTypeAsString(hw);
    (void)l->GetGain(hw);
    (void)l->IsConnected(hw);
    int a = 0, b = 0, c = 0;
    l->GetElectrodePoint(hw, a, b, c);
    l->GetElectrodeDisplayExtend(hw, a, b);
    // Each relative position looks at every channel of the array: a few are enough.
    if (h < 4 || h == n) {
      (void)l->GetRelativeChannelPosX(l->GetMeaNumber(hw), hw);
      (void)l->GetRelativeChannelPosY(1, hw);
    }
  }
  std::vector<std::string> names;
  l->GetElectrodeNames(names);
  l->GetDecoratedElectrodeNames(names);
  l->GetElectrodeNamesEx(names, 1);
  unsigned short hwid = 0;
  (void)l->GetHWIDFromName("12", &hwid);
  if (!names.empty()) (void)l->GetHWIDFromName(names.back().c_str(), &hwid);
  std::vector<int> meas = l->GetMEAIndices();
  (void)l->GetNumberOfMEAIndices();
  (void)l->GetNumberOfMEAs();
  (void)l->GetNumberOfConfigMEAs();
  (void)l->GetTotalNumberOfAmps();
  (void)l->GetNumberOfConfigAmps();
  meas.push_back(-1);
  meas.push_back(0);
  for (std::size_t k = 0; k < std::min<std::size_t>(meas.size(), 8); ++k) {
    const int m = meas[k];
    (void)l->GetElectrodeChannelCount(m);
    std::vector<CKXLayout::CChannelLayout> recs = l->GetChannelLayoutsForMea(m);
    (void)l->GetNumberOfAmps(recs);
    (void)l->GetNameOfConfigMEA(m);
    (void)l->GetAmplifierNameForMEA(m);
    (void)l->GetNameOfConfigAmp(m);
    (void)l->GetNumberOfAmpsForMEA(m);
    int x = 0, y = 0;
    l->GetMaxChannelPos(m, MeaSubTypeElectrode, x, y);
    l->GetMaxDisplayExtend(m, MeaSubTypeAnalog, x, y);
  }
  (void)l->GetNumberOfElectrodeChannels(l->GetAmplifierName(0));
}

inline void queryHeader(CZEVAStreamFile& f) {
  (void)f.GetHeaderVersion();
  (void)f.GetRecordingMode();
  (void)f.GetSourceType();
  (void)f.GetComment();
  (void)f.GetYear();
  (void)f.GetNanosecond();
  (void)f.GetStartTriggerStreamID();
  (void)f.GetStopTriggerStreamID();
  (void)f.GetWithIndex();
  (void)f.GetDataSourceName();
  (void)f.GetSerialNumber();
  for (long i = 0; i < wNumberOfImages; ++i) (void)f.GetImageFilePathName(i);
  (void)f.GetStreamIndexForStreamID("elec0001");
  (void)f.ReconstructRecordingMode();
  (void)f.ReconstructSweepLength();
}

inline void queryStream(CZEVAStream* s) {
  (void)s->GetDataType();
  (void)s->GetName();
  (void)s->GetComment();
  (void)s->GetBufferID();
  (void)s->GetSampleRate();
  (void)s->GetUnitsPerAD();
  (void)s->HasContinuousData();
  const long channels = std::min(s->GetChannelCount(), kMaxChannels);
  for (long c = 0; c <= channels; ++c) {
    CZEVAChannel* ch = s->GetChannel(static_cast<short>(c));
    (void)s->GetChannelName(static_cast<short>(c));
    (void)s->GetRelativeChannelPosX(static_cast<short>(c));
    (void)s->GetRelativeChannelPosY(static_cast<short>(c));
    if (ch) (void)s->GetChannelHWID(static_cast<short>(ch->GetHWID()));
  }
  int x = 0, y = 0;
  s->GetMaxChannelPos(x, y);
  char* priv = nullptr;
  (void)s->GetStreamFormatPrivate(&priv);
}

// The file-level chunk walk, with every payload read and decoded in place.
inline void walkFileChunks(CZEVAStreamFile& f, Outcome& out) {
  std::vector<char> payload;
  CZEVAChunk* c = f.GetFirstChunk();
  while (c) {
    ++out.chunks;
    if (out.thorough && c->GetSize() <= (1u << 20)) {
      payload.assign(c->GetSize() + 16u, 0);
      if (c->ReadData(reinterpret_cast<short*>(payload.data())) == c->GetSize())
        delete c->GetFirstEvent(payload.data());
    }
    if (out.chunks > out.stepLimit) {
      out.unboundedWalk = true;
      break;
    }
    CZEVAChunk* next = f.GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
}

// Everything on an opened file; indexDir (ending in '/') receives the index file when it is
// not empty.
inline Outcome exerciseOpenFile(CZEVAStreamFile& f, const std::string& indexDir, unsigned long long fileBytes,
                                bool thorough = true) {
  Outcome out;
  out.thorough = thorough;
  out.stepLimit = static_cast<long>(std::min<unsigned long long>(fileBytes / 2 + 16, 1ull << 30));
  std::vector<short> buf(static_cast<std::size_t>(kMaxValues));
  queryHeader(f);
  walkFileChunks(f, out);
  const long streams = f.GetStreamCount();
  for (long i = 0; i < streams; ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    queryStream(s);
    touchInfo(s);
    walkStreamChunks(s, out);
    walkStreamEvents(s, buf, out);
    readRawOf(f, s, buf, thorough);
  }
  if (thorough) queryLayout(f.GetLayout());
  if (!indexDir.empty()) {
    std::vector<char> dir(indexDir.begin(), indexDir.end());
    dir.push_back('\0');
    f.SetTempDir(dir.data());
    readSweeps(f, buf);
  }
  return out;
}

// Opens a file and exercises it; a second object then reads the index file the first one
// wrote. The result of the first OpenFile.
inline int exerciseFile(const std::string& path, const std::string& indexDir, Outcome* pOut = nullptr,
                        bool thorough = true) {
  Outcome out;
  int rc;
  std::error_code ec;
  const unsigned long long bytes = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  {
    CZEVAStreamFile f;
    rc = f.OpenFile(path.c_str());
    if (rc == 0) out = exerciseOpenFile(f, indexDir, ec ? 0 : bytes, thorough);
  }
  if (rc == 0 && !indexDir.empty()) {
    CZEVAStreamFile again;
    if (again.OpenFile(path.c_str()) == 0) {
      std::vector<char> dir(indexDir.begin(), indexDir.end());
      dir.push_back('\0');
      again.SetTempDir(dir.data());
      std::vector<short> buf(1024);
      readSweeps(again, buf);
    }
  }
  if (pOut) *pOut = out;
  return rc;
}

}  // namespace zevaexercise
