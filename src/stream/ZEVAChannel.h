// One channel of a stream: its channel header and reference records.
#pragma once

#include "ZEVAApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)
// The channel header record (1104 bytes). Files store 788, 792, 1052 or 1104 bytes of it,
// depending on the file header version and the channel header version.
struct ChannelHeader {
  std::uint16_t wVersion;
  char padding0[2];
  std::uint32_t dwChannelID;
  std::uint32_t dwHWID;
  char szName[257];
  char szComment[515];
  std::uint32_t dwReferenceCount;
  std::uint16_t wGroupID;
  char szDecoratedName[258];
  std::int32_t lGain;
  char reserved0[4];
  std::int32_t lPosX;
  std::int32_t lPosY;
  std::int32_t lPosZ;
  std::int32_t lExtendX;
  std::int32_t lExtendY;
  std::int32_t lDiameter;
  std::int32_t lDisplayX;
  std::int32_t lDisplayY;
  std::int32_t lDisplayExtendX;
  std::int32_t lDisplayExtendY;
  std::int32_t lLowF;
  std::int32_t lHighF;
};

// One reference of a channel (8 bytes).
struct ChannelReference {
  std::uint16_t wBufferID;
  char padding0[2];
  std::uint32_t dwChannelID;
};
#pragma pack(pop)

static_assert(sizeof(ChannelHeader) == 1104, "channel header record");
static_assert(offsetof(ChannelHeader, dwChannelID) == 4, "channel header record");
static_assert(offsetof(ChannelHeader, dwHWID) == 8, "channel header record");
static_assert(offsetof(ChannelHeader, szName) == 12, "channel header record");
static_assert(offsetof(ChannelHeader, szComment) == 269, "channel header record");
static_assert(offsetof(ChannelHeader, dwReferenceCount) == 784, "channel header record");
static_assert(offsetof(ChannelHeader, wGroupID) == 788, "channel header record");
static_assert(offsetof(ChannelHeader, szDecoratedName) == 790, "channel header record");
static_assert(offsetof(ChannelHeader, lGain) == 1048, "channel header record");
static_assert(offsetof(ChannelHeader, lPosX) == 1056, "channel header record");
static_assert(offsetof(ChannelHeader, lExtendX) == 1068, "channel header record");
static_assert(offsetof(ChannelHeader, lDiameter) == 1076, "channel header record");
static_assert(offsetof(ChannelHeader, lDisplayX) == 1080, "channel header record");
static_assert(offsetof(ChannelHeader, lDisplayExtendX) == 1088, "channel header record");
static_assert(offsetof(ChannelHeader, lLowF) == 1096, "channel header record");
static_assert(offsetof(ChannelHeader, lHighF) == 1100, "channel header record");
static_assert(sizeof(ChannelReference) == 8, "channel reference record");
static_assert(offsetof(ChannelReference, dwChannelID) == 4, "channel reference record");

// A channel is owned by its stream (CZEVAStream::GetChannel).
class ZEVA_API CZEVAChannel {
 public:
  CZEVAChannel();
  virtual ~CZEVAChannel();
  CZEVAChannel(const CZEVAChannel&) = delete;
  CZEVAChannel& operator=(const CZEVAChannel&) = delete;

  virtual int GetHeaderVersion();
  // Channel id and hardware id (the channel's index in the layout); -1 without a header.
  virtual long GetID();
  virtual long GetHWID();
  // The name getters return class-wide buffers that the next call of the same getter
  // (on any channel) overwrites.
  virtual const char* GetName();
  virtual const char* GetDecoratedName();
  virtual const char* GetComment();
  // Group id; 0 in files that do not store it, -1 without a header.
  virtual long GetGroupID();
  virtual long GetReferenceCount();
  // Reference i; -1 for i outside 0 ... GetReferenceCount() - 1.
  virtual long GetRefBufferID(long i);
  virtual long GetRefChannelID(long i);
  // Gain; -1 where the channel header does not store it. The geometry and frequency getters
  // below need a read header and give 0 where the header version does not store them.
  virtual long GetGain() const;
  virtual long GetPosX() const;
  virtual long GetPosY() const;
  virtual long GetPosZ() const;
  virtual long GetExtendX() const;
  virtual long GetExtendY() const;
  virtual long GetDiameter() const;
  virtual long GetDisplayX() const;
  virtual long GetDisplayY() const;
  virtual long GetDisplayExtendX() const;
  virtual long GetDisplayExtendY() const;
  virtual long GetLowF() const;
  virtual long GetHighF() const;
  // Reads one channel header and its references; V is the file header version.
  // 0 success, 2 failure.
  virtual int ReadHdr(FILE* f, unsigned short V);

  // Bytes written by WriteHdr: the full record and the references.
  int GetHdrSize();
  // Used by merging: WriteHdr writes the full record (returns 0); Clone gives a copy of
  // header version 2.
  long WriteHdr(FILE* f);
  CZEVAChannel* Clone();
  // Replaces the channel id (the stream does so for old files).
  void SetChID(long id);

  ChannelReference** m_ppReferences;  // owned, GetReferenceCount() entries
  ChannelHeader* m_pChannelHdr;       // owned

 private:
  void ReleaseReferences();
  std::size_t m_nReferenceSlots;  // entries of m_ppReferences
};
