// Settings of the averager: trigger stream, time window (owned) and the window count.
#pragma once

#include "ZEVAApi.h"

#include <memory>
#include <string>

#include "settings/MCloneObject.h"
#include "settings/MTimeWindowProperty.h"

class ZEVA_API CMEvokedProperty : public CMCloneObject {
 public:
  CMEvokedProperty();
  ~CMEvokedProperty() override;
  CMEvokedProperty& operator=(const CMEvokedProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block after the tag into *pProperty. dwLength is the number of bytes after the
  // tag (0xFFFFFFFF: no bound). Returns 1 on success, 0 when the block ends early.
  static int ReadEvokedFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion,
                                  CMEvokedProperty* pProperty);
  // The same, bounded by the end of the block.
  static int ReadEvokedFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                         CMEvokedProperty* pProperty);

  CMTimeWindowProperty* GetTimeWindow() const { return m_pTimeWindow.get(); }
  unsigned short GetMaxTimeWindowCount() const { return m_wMaxTimeWindowCount; }
  const std::string& GetTriggerBufferID() const { return m_strTriggerBufferID; }

  std::unique_ptr<CMTimeWindowProperty> m_pTimeWindow;
  unsigned short m_wMaxTimeWindowCount;
  int m_iUnnamed;
  std::string m_strTriggerBufferID;
};
