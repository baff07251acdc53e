// Index of a recording: a table of chunk positions by time, for jumping close to a time
// without scanning the file, and the sweep table of a triggered recording. Stored as the
// three chunks "IDX1ZEV ", "IDXIDX  " and "IDXSWEEP", either after the data chunks of a data
// file or alone in a separate index file.
#pragma once

#include "ZEVAApi.h"

#include <cstdio>
#include <memory>
#include <vector>

// Ids of the three index chunks: 8 ASCII bytes, blank-padded, no terminator.
constexpr char idINDEX1ZEVHDR[] = "IDX1ZEV ";
constexpr char idINDEX1[] = "IDXIDX  ";
constexpr char idINDEX1SWEEPS[] = "IDXSWEEP";

// One index entry: the from time stamp of a data chunk and the file position of that chunk's
// header (its id), 32 bytes before its payload.
class ZEVA_API CMIndex1Item {
 public:
  CMIndex1Item() {}  // members undefined, like the record they mirror
  CMIndex1Item(unsigned long long time, unsigned long long position) : m_qwTime(time), m_qwPosition(position) {}

  unsigned long long m_qwTime;
  unsigned long long m_qwPosition;
};

// The index of one recording: entries (chunk positions by time, in file order) and the
// sweep table. Each file object holds one (CZEVAStreamFile::GetIndex), filled from the
// file, from the separate index file or by a pass over the data (GetSweepCount).
class ZEVA_API CMIndex1 {
 public:
  // Room reserved for entries at construction.
  static constexpr std::size_t kReservedItems = 4001;
  // Length of the file name field.
  static constexpr std::size_t kFileNameSize = 257;

  using SweepList = std::vector<unsigned long long>;

  CMIndex1();
  ~CMIndex1();
  // Deep copies: both sweep lists (or none where the source has none), the entries and all
  // header fields.
  CMIndex1(CMIndex1& other);
  CMIndex1& operator=(CMIndex1& other);

  // Empties the entries and releases both sweep lists; the header fields stay.
  void Destroy();
  // Appends an entry; entries must come in file order.
  void Add(unsigned long long time, unsigned long long position);
  // The i-th entry; i must be below the entry count.
  CMIndex1Item& GetAt(unsigned int i);
  // 1 when there is at least one entry, else 0.
  int HasIndexes();
  // 1 when the sweep table exists and is not empty, else 0.
  int HasSweeps();

  // Reads the "IDX1ZEV " chunk at the current position into the header fields; 1 on success.
  int ReadHeaders(FILE* pFile);
  // Reads the "IDXIDX  " and "IDXSWEEP" chunks that follow, using the entry and sweep counts
  // of the header; 1 on success.
  int ReadItems(FILE* pFile);
  // 1 when the last entry names a chunk of pDataFile whose from time equals the entry's time
  // (also 1 with no entries).
  int CheckIndex(FILE* pDataFile);
  // Fills the header fields from the index and writes "IDX1ZEV "; 1 when every field was
  // written.
  int WriteHeaders(FILE* pFile, char* path, unsigned int streamCount);
  // Writes "IDXIDX  " and "IDXSWEEP" (empty sweep table when there are no sweep lists);
  // 1 when every field was written.
  int WriteItems(FILE* pFile);
  // Appends another index, shifted by qwTimeOffset in time and placed so that its first entry
  // lands at file position qwPosition. A sweep of `other` that starts exactly where this
  // index's last sweep ends continues that sweep.
  void AddIndex(CMIndex1& other, unsigned long long qwTimeOffset, unsigned long long qwPosition);

  // Sweep start and end time stamps, the same length; none until built or read.
  std::unique_ptr<SweepList> m_pSweepStarts;
  std::unique_ptr<SweepList> m_pSweepEnds;
  // Entries in file order.
  std::vector<CMIndex1Item> m_Items;

  // Header fields, filled when the index is written or read.
  unsigned short m_wVersion;
  char m_szFileName[kFileNameSize];  // NUL-padded, not terminated when the path fills it
  unsigned int m_dwStreamCount;
  unsigned int m_dwItemCount;
  unsigned long long m_qwFirstItemTime;
  unsigned long long m_qwLastItemTime;
  unsigned int m_dwSweepCount;
  unsigned long long m_qwFirstSweepStart;
  unsigned long long m_qwLastSweepEnd;

 private:
  void CopyFrom(const CMIndex1& other);
  unsigned int SweepCount() const;
};
