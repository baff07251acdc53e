/*
 * Steps through the frames of a raw stream, with the getters reading 16-bit values straight from
 * the chunk payload at m_lOffset. Within a chunk ReadNext moves the offsets and derives the time
 * by adding FrameStep to the previous one, so frames must be walked in order. Read and the
 * crossing into another chunk go through the shared record helpers.
 */
#include "stream/ZEVAEvtRaw.h"

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "stream/FrameReader.h"
#include "stream/ZEVAStream.h"

CZEVAEvtRaw::CZEVAEvtRaw() = default;

CZEVAEvtRaw::CZEVAEvtRaw(const CZEVAEvtRaw& other) : CZEVAEvtRaw() { *this = other; }

CZEVAEvtRaw::~CZEVAEvtRaw() = default;

long CZEVAEvtRaw::GetSize() { return 2 * StreamChannelCount(); }

bool CZEVAEvtRaw::HasEventTimeData() { return false; }

// Nothing to shift here, since the payload stores no time per frame.
void CZEVAEvtRaw::ChangeTimestamp(unsigned long long) {}

long CZEVAEvtRaw::DecodeAt(long offset) {
  const long frame = GetSize();
  if (!m_pData || frame <= 0 || offset < 0 || offset >= m_lChunkSize) return 0;
  // Subtracting avoids overflow in offset + frame. With 4 channels a frame has 8 bytes, so a
  // 20-byte chunk yields frames at 0 and 8, while offset 16 has only 4 bytes left and gives 0.
  if (frame > m_lChunkSize - offset) return 0;
  return frame;
}

unsigned long long CZEVAEvtRaw::FrameStep() const {
  const long msps = m_pStreamImp ? m_pStreamImp->GetMilliSamplesPerSecond() : 0;
  // Without a stream or a positive rate the step is 0 and the time stands still.
  return msps > 0 ? zeva::FrameReader::periodNs(static_cast<std::uint64_t>(msps)) : 0;
}

bool CZEVAEvtRaw::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtRaw::ReadNext() {
  if (m_pChunk && m_lOffsetNext >= 0 && m_lOffsetNext < m_lChunkSize) {
    const long size = DecodeAt(m_lOffsetNext);
    if (size > 0) {
      m_lOffset = m_lOffsetNext;
      m_lOffsetNext = m_lOffset + size;
      m_TimeStamp.SetTimeStamp(m_TimeStamp.GetTimeStamp() + FrameStep());
      return true;
    }
  }
  // At the end of the chunk: the first frame of the next chunk that holds one, with that
  // chunk's "from" time. When no chunk follows, the event keeps its chunk and last frame.
  return StepToNextRecord(*this, true);
}

short CZEVAEvtRaw::GetADData(short iChannel) {
  ZEVA_ASSERT(m_pData != nullptr);
  ZEVA_ASSERT(iChannel >= 0 && iChannel < StreamChannelCount());
  zeva::detail::ByteCursor in(m_pData + m_lOffset + 2L * iChannel, m_pData + m_lChunkSize);
  return in.i16();
}

bool CZEVAEvtRaw::GetADDataArray(short* pOut) {
  ZEVA_ASSERT(pOut != nullptr);
  ZEVA_ASSERT(m_pData != nullptr);
  const long n = StreamChannelCount();
  zeva::detail::ByteCursor in(m_pData + m_lOffset, m_pData + m_lChunkSize);
  for (long i = 0; i < n; ++i) pOut[i] = in.i16();
  return true;
}

CZEVAEvtRaw& CZEVAEvtRaw::operator=(const CZEVAEvtRaw& other) {
  if (this != &other) AssignCommon(other);
  return *this;
}
