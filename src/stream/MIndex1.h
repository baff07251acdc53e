// Index of a recording: chunk positions by time and the sweep table (placeholder until the
// index chunks are built).
#pragma once

#include <cstdio>

class CMIndex1 {
 public:
  CMIndex1();
  ~CMIndex1();
  void Destroy();
  int ReadHeaders(FILE* pFile);
  int ReadItems(FILE* pFile);
  int CheckIndex(FILE* pDataFile);
};
