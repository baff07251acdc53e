// Polymorphic base of the settings classes: each derived class copies itself through Clone().
#pragma once

#include "ZEVAApi.h"

class ZEVA_API CMCloneObject {
 public:
  CMCloneObject();
  virtual ~CMCloneObject();
  // A new object owned by the caller; derived classes return a copy of themselves.
  virtual CMCloneObject* Clone();
};
