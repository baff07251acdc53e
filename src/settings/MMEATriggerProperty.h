// Settings of one threshold trigger detector; a list of them is also the older form of the
// spike detection settings.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MCloneObject.h"

class ZEVA_API CMMEATriggerProperty : public CMCloneObject {
 public:
  CMMEATriggerProperty();
  ~CMMEATriggerProperty() override;
  CMMEATriggerProperty& operator=(const CMMEATriggerProperty& src);
  CMCloneObject* Clone() override;

  // Reads one record into *this. A data file must have been opened in the process.
  bool ReadTriggerFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading nothing at or past pEnd; false when the block ends early.
  bool ReadTriggerFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);
  // Addition to the published API: the same, decoding by the given software version
  // word (that of the file the record comes from) instead of the process-wide one of the
  // file opened last. A stream's GetInfo reads its trigger settings this way.
  bool ReadTriggerFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion, long lSoftwareMajor);

  // Reads the older spike detection block: a record count, the records (into the
  // std::vector<CMMEATriggerProperty*> at pTriggers) and three time values. dwLength bounds
  // the block (0xFFFFFFFF: no bound).
  static bool ReadSpikeFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion, void* pTriggers,
                                  unsigned int* pdwFirst, unsigned int* pdwSecond, unsigned int* pdwThird);
  // The same, bounded by the end of the block.
  static bool ReadSpikeFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                         void* pTriggers, unsigned int* pdwFirst, unsigned int* pdwSecond,
                                         unsigned int* pdwThird);

  int GetDeadTime() const { return m_iDeadTime; }
  int GetWindowStart() const { return m_iWindowStart; }
  int GetWindowEnd() const { return m_iWindowEnd; }
  // In tenths of the level unit.
  int GetLevel() const { return m_iLevel; }
  int GetSlope() const { return m_iSlope; }
  int GetChannel() const { return m_iChannel; }
  // Kind of the input stream: 0 electrode, 1 analog, 2 digital.
  int GetTriggeredStreamId() const { return m_iTriggeredStreamId; }
  bool IsDigitalTrigger() const { return m_bDigitalTrigger; }
  int GetDigitalTriggerValue() const { return m_iDigitalTriggerValue; }
  int GetDigitalTriggerType() const { return m_iDigitalTriggerType; }
  const std::string& GetInputBufferID() const { return m_strInputBufferID; }
  int GetDigitalTriggerMask() const { return m_iDigitalTriggerMask; }
  bool IsParameterTrigger() const { return m_bParameterTrigger; }
  bool TrialSynchronization() const { return m_bTrialSynchronization; }
  const std::string& GetParameter() const { return m_strParameter; }
  const std::string& GetParameterUnit() const { return m_strParameterUnit; }

  // Fields 1 to 14 are one run of 32-bit values in the stored record.
  int m_iDeadTime;                 // 1
  int m_iUnnamed2;                 // 2
  int m_iWindowStart;              // 3
  int m_iWindowEnd;                // 4
  int m_iLevel;                    // 5, tenths of the level unit
  int m_iLevel2;                   // 6
  int m_iSlope;                    // 7
  int m_iChannel;                  // 8
  int m_iTriggeredStreamId;        // 9: 0 electrode, 1 analog, 2 digital
  int m_iUnnamed10;                // 10
  int m_iUnnamed11;                // 11
  int m_iUnnamed12;                // 12
  int m_iUnnamed13;                // 13
  int m_iUnnamed14;                // 14
  bool m_bDigitalTrigger;          // 15
  int m_iDigitalTriggerValue;      // 16
  int m_iDigitalTriggerType;       // 17
  std::string m_strInputBufferID;  // 18
  int m_iDigitalTriggerMask;       // 19
  bool m_bParameterTrigger;        // 20
  int m_iUnnamed21;                // 21
  bool m_bTrialSynchronization;    // 22
  std::string m_strParameter;      // 23
  std::string m_strParameterUnit;  // 24

 private:
  bool read(char** ppData, const char* pEnd, unsigned short wHeaderVersion, bool bCheckVersion, long lSoftwareMajor);
  int* fixedField(int i);
};
