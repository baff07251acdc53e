// Time window of an analyzer or averager: choice, two times, start and stop trigger, texts.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MCloneObject.h"

class ZEVA_API CMTimeWindowProperty : public CMCloneObject {
 public:
  CMTimeWindowProperty();
  ~CMTimeWindowProperty() override;
  CMTimeWindowProperty(const CMTimeWindowProperty& src);
  CMTimeWindowProperty& operator=(const CMTimeWindowProperty& src);
  CMCloneObject* Clone() override;

  // Restores the constructor's values.
  void Reset();
  // Reads the window (header version 2 on) and its two texts (version 4 on), after emptying
  // both texts.
  bool ReadTimeWindowFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading no byte at or past pEnd; false when the block ends early.
  bool ReadTimeWindowFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);

  int GetWindowChoice() const { return m_iWindowChoice; }
  void SetWindowChoice(int i) { m_iWindowChoice = i; }
  float GetTime1() const { return m_fTime1; }
  void SetTime1(float f) { m_fTime1 = f; }
  float GetTime2() const { return m_fTime2; }
  void SetTime2(float f) { m_fTime2 = f; }
  unsigned short GetStartTriggerID() const { return m_wStartTriggerID; }
  void SetStartTriggerID(unsigned short w) { m_wStartTriggerID = w; }
  unsigned short GetStopTriggerID() const { return m_wStopTriggerID; }
  void SetStopTriggerID(unsigned short w) { m_wStopTriggerID = w; }
  const std::string& GetText1() const { return m_strText1; }
  void SetText1(const std::string& s) { m_strText1 = s; }
  const std::string& GetText2() const { return m_strText2; }
  void SetText2(const std::string& s) { m_strText2 = s; }

  int m_iWindowChoice;
  float m_fTime1;
  float m_fTime2;
  unsigned short m_wStartTriggerID;
  unsigned short m_wStopTriggerID;
  std::string m_strText1;
  std::string m_strText2;
};
