// Stimulator settings of a recording (placeholder until the stimulator block is built).
#pragma once

#include <cstdio>

class CMMeaQ5StimulatorProperty {
 public:
  CMMeaQ5StimulatorProperty();
  virtual ~CMMeaQ5StimulatorProperty();
  // Reads the stimulator block at the current file position.
  bool ReadProperty(FILE* pFile);
};
