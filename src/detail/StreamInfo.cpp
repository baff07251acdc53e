#include "detail/StreamInfo.h"

#include <cstring>
#include <memory>
#include <string>

#include "detail/Assert.h"
#include "detail/StreamKinds.h"
#include "stream/ZEVAInfoAverage.h"
#include "stream/ZEVAInfoBurstParameter.h"
#include "stream/ZEVAInfoChannelTool.h"
#include "stream/ZEVAInfoFilter.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVAInfoSpike.h"
#include "stream/ZEVAInfoSpikeParameter.h"
#include "stream/ZEVAInfoTrigger.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {
namespace detail {

namespace {

// The private block of a stream: [begin, end).
struct Block {
  char* begin;
  char* end;
  unsigned int length;
};

// Builds the info object T after checking the module's tag at the start of the block; the
// reader gets the cursor behind the tag and the real end of the block, so that a block cut
// short fails the read instead of being read past. The object is destroyed on any failure.
template <class T, class Read>
void* withTag(const Block& b, const char* tag, Read read) {
  std::unique_ptr<T> info(new T);
  if (b.length < 8 || std::memcmp(b.begin, tag, 8) != 0) return nullptr;
  char* p = b.begin + 8;
  if (!read(*info, &p, b.end)) return nullptr;
  return info.release();
}

}  // namespace

void* CreateStreamInfo(CZEVAStream* stream) {
  const char* type = stream->GetDataType();
  if (!type) return nullptr;
  const std::string dataType(type, strnlen(type, 9));  // the data type field holds 9 bytes
  const StreamKind* kind = streamKind(dataType.c_str());
  if (!kind || kind->infoClass == InfoClass::None) return nullptr;
  char* p = nullptr;
  const long n = stream->GetStreamFormatPrivate(&p);
  // A block of more than 4 GB cannot come from a format chunk (they stay below 10000 bytes).
  if (n < 0 || static_cast<unsigned long>(n) >= 0xFFFFFFFFul) return nullptr;
  Block b{p, p ? p + n : p, static_cast<unsigned int>(n)};
  static char empty[1];
  if (!b.begin) b.begin = b.end = empty;  // an empty block: every reader meets its end at once

  auto version = [stream]() {
    const long v = stream->GetHeaderVersion();
    ZEVA_ASSERT(v >= 0);
    return static_cast<unsigned short>(v);
  };

  switch (kind->infoClass) {
    case InfoClass::Param: {
      const unsigned short v = version();
      std::unique_ptr<CZEVAInfoParam> info(new CZEVAInfoParam);
      char* cursor = b.begin;
      const int ok = CMIAnalyzerProperty::ReadAnalyzerFormatInfoInBlock(
          &cursor, b.end, v, &info->m_wChannelSize, &info->m_AnalyzerProperty, &info->m_TimeWindowProperty,
          info->m_arrPos, info->m_arrParams, static_cast<unsigned short>(stream->GetADBits()),
          static_cast<unsigned short>(stream->GetADZero()), stream->GetUnitsPerAD());
      return ok ? info.release() : nullptr;
    }
    case InfoClass::Trigger: {
      const unsigned short v = version();
      // Decoded by the version of the stream's own file, whichever file was opened last.
      CZEVAStreamFile* file = stream->GetStreamFile();
      const long major = file ? file->GetSoftwareVersionMajor() : lSoftwareVersionMajor;
      return withTag<CZEVAInfoTrigger>(b, "PARAMTRG", [v, major](CZEVAInfoTrigger& i, char** c, const char* e) {
        return i.m_TriggerProperty.ReadTriggerFormatInfo(c, e, v, major);
      });
    }
    case InfoClass::ChannelTool: {
      return withTag<CZEVAInfoChannelTool>(b, "PARAMCHT", [](CZEVAInfoChannelTool& i, char** c, const char* e) {
        return i.m_ChannelToolProperty.FromFormatInfo(c, e) == 1;
      });
    }
    case InfoClass::Filter: {
      const unsigned short v = version();
      return withTag<CZEVAInfoFilter>(b, "PARAMFLT", [v](CZEVAInfoFilter& i, char** c, const char* e) {
        return i.m_FilterProperty.FromFormatInfo(c, e, v) == 1;
      });
    }
    case InfoClass::Spike: {
      const unsigned short v = version();
      return withTag<CZEVAInfoSpike>(
          b, "PARAMSPK", [v](CZEVAInfoSpike& i, char** c, const char* e) { return i.ReadSpikeFormatInfo(c, e, v); });
    }
    case InfoClass::Average: {
      const unsigned short v = version();
      return withTag<CZEVAInfoAverage>(b, "PARAMEVP", [v](CZEVAInfoAverage& i, char** c, const char* e) {
        return CMEvokedProperty::ReadEvokedFormatInfoInBlock(c, e, v, &i.m_EvokedProperty) == 1;
      });
    }
    case InfoClass::SpikeParameter: {
      return withTag<CZEVAInfoSpikeParameter>(b, "PARAMSPP", [](CZEVAInfoSpikeParameter& i, char** c, const char* e) {
        return CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(c, e, &i.m_SpikeAnalyzerProperty);
      });
    }
    case InfoClass::BurstParameter: {
      return withTag<CZEVAInfoBurstParameter>(b, "PARAMBSP", [](CZEVAInfoBurstParameter& i, char** c, const char* e) {
        return CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(c, e, &i.m_BurstAnalyzerProperty);
      });
    }
    case InfoClass::None: break;
  }
  return nullptr;
}

}  // namespace detail
}  // namespace zeva
