// Channel layout of a recording (placeholder until the layout model is built).
#pragma once

#include <cstdio>

enum MeaSourceType {
  MeaSourceGeneric = 0,
  MeaSourceSingle60 = 1,
  MeaSourceDual60 = 2,
  MeaSourceConfigured = 3
};

class CKXLayout {
 public:
  CKXLayout();
  virtual ~CKXLayout();
  // Reads a layout chunk at the current file position.
  bool ReadLayout(FILE* pFile);
  // Builds the layout from the recording's source type and channel counts.
  void InitLayoutIfNeeded(MeaSourceType type, unsigned int total, unsigned int electrodes,
                          unsigned int analogs, unsigned int digitals, bool bSkipBuild);
};
