// Stimulator settings of recordings made with the stimulator-equipped device: three stimuli
// with their triggers, the device's ranges and resolutions, switches and the list-mode table.
#pragma once

#include "ZEVAApi.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Stimulus mode; the two modes differ in their default amplitudes.
enum EnMeaQ5StimulusMode : int { MeaQ5StimulusMode0 = 0, MeaQ5StimulusMode1 = 1 };
enum EnMeaQ5RepeatMode : int { MeaQ5RepeatMode0 = 0, MeaQ5RepeatMode1 = 1 };
enum EnTriggerType : int { TriggerType0 = 0, TriggerType1 = 1 };

// Number of stimuli of the device.
constexpr int NumberOfMeaQ5Stimuli = 3;

// Id of the stimulator block (two trailing blanks).
extern ZEVA_API const char idMEAQ5STIMULATORHDR[9];

// The stimulator settings of one recording. Every file object owns one, read while the file
// opens when its header flags a stimulator block (otherwise it holds the defaults);
// MeaQ5StimulatorProperty is a separate process-wide instance for callers. Stimuli are
// addressed by index 0 to 2.
class ZEVA_API CMMeaQ5StimulatorProperty {
 public:
  // One stimulus: a pre value, two pulse phases (amplitudes A1, A2, durations T1, T2), the
  // inter-pulse interval, pulse repetitions, the inter-burst interval and burst repetitions.
  class ZEVA_API CStimulus {
   public:
    int m_iPre = 0;
    int m_iA1 = 0;
    int m_iT1 = 0;
    int m_iA2 = 0;
    int m_iT2 = 0;
    int m_iIPI = 0;
    int m_iPulseRepeat = 0;
    int m_iIBI = 0;
    int m_iBurstRepeat = 0;
    EnMeaQ5RepeatMode m_RepeatMode = MeaQ5RepeatMode1;
  };

  // The trigger of a stimulus: its type and its source (-2 by default).
  class ZEVA_API CStimulusTrigger {
   public:
    CStimulusTrigger() = default;
    CStimulusTrigger(EnTriggerType type, int source) : m_Type(type), m_iSource(source) {}
    bool operator==(const CStimulusTrigger& other) const {
      return m_Type == other.m_Type && m_iSource == other.m_iSource;
    }
    EnTriggerType m_Type = TriggerType0;
    int m_iSource = -2;
  };

  // Group key (at most 8 characters) to the group's pairs.
  using ListModeGroups = std::map<std::string, std::map<unsigned short, unsigned short>>;
  using ListModeEntries = std::vector<std::pair<std::string, ListModeGroups>>;

  CMMeaQ5StimulatorProperty();
  virtual ~CMMeaQ5StimulatorProperty();
  // Copies every setting, the list-mode table and the ASCII-file settings included.
  CMMeaQ5StimulatorProperty(const CMMeaQ5StimulatorProperty&) = default;
  CMMeaQ5StimulatorProperty& operator=(const CMMeaQ5StimulatorProperty&) = default;

  // Sets the mode and the defaults of the device settings and stimuli; with reset also the
  // repeat modes, triggers, switches and ASCII-file settings. A mode other than 1 gets the
  // amplitudes of mode 0.
  void SetModeAndDefaults(EnMeaQ5StimulusMode mode, bool reset);
  EnMeaQ5StimulusMode GetMode() const { return m_Mode; }

  // Reads the stimulator block at the current file position. False for a wrong id, a
  // version below 1, a stimulus count other than 3 or a short block; the object then holds
  // the defaults of mode 0.
  bool ReadProperty(FILE* pFile);

  int GetPre(int stimulus) const { return At(stimulus).m_iPre; }
  int GetA1(int stimulus) const { return At(stimulus).m_iA1; }
  int GetT1(int stimulus) const { return At(stimulus).m_iT1; }
  int GetA2(int stimulus) const { return At(stimulus).m_iA2; }
  int GetT2(int stimulus) const { return At(stimulus).m_iT2; }
  int GetIPI(int stimulus) const { return At(stimulus).m_iIPI; }
  int GetPulseRepeat(int stimulus) const { return At(stimulus).m_iPulseRepeat; }
  int GetIBI(int stimulus) const { return At(stimulus).m_iIBI; }
  int GetBurstRepeat(int stimulus) const { return At(stimulus).m_iBurstRepeat; }
  EnMeaQ5RepeatMode GetRepeatMode(int stimulus) const { return At(stimulus).m_RepeatMode; }
  EnTriggerType GetTriggerType(int stimulus) const { return TriggerAt(stimulus).m_Type; }
  int GetTriggerSource(int stimulus) const { return TriggerAt(stimulus).m_iSource; }

  void SetPre(int stimulus, int v) { At(stimulus).m_iPre = v; }
  void SetA1(int stimulus, int v) { At(stimulus).m_iA1 = v; }
  void SetT1(int stimulus, int v) { At(stimulus).m_iT1 = v; }
  void SetA2(int stimulus, int v) { At(stimulus).m_iA2 = v; }
  void SetT2(int stimulus, int v) { At(stimulus).m_iT2 = v; }
  void SetIPI(int stimulus, int v) { At(stimulus).m_iIPI = v; }
  void SetPulseRepeat(int stimulus, int v) { At(stimulus).m_iPulseRepeat = v; }
  void SetIBI(int stimulus, int v) { At(stimulus).m_iIBI = v; }
  void SetBurstRepeat(int stimulus, int v) { At(stimulus).m_iBurstRepeat = v; }
  void SetRepeatMode(int stimulus, EnMeaQ5RepeatMode v) { At(stimulus).m_RepeatMode = v; }
  void SetTriggerType(int stimulus, EnTriggerType v) { TriggerAt(stimulus).m_Type = v; }
  void SetTriggerSource(int stimulus, int v) { TriggerAt(stimulus).m_iSource = v; }

  // Points into this object; copies *trigger on setting.
  const CStimulusTrigger* GetStimulusTrigger(int stimulus) const { return &TriggerAt(stimulus); }
  void SetStimulusTrigger(int stimulus, const CStimulusTrigger* trigger);

  int GetVoltageRangeInMicroVolt() const { return m_iVoltageRange; }
  void SetVoltageRangeInMicroVolt(int v) { m_iVoltageRange = v; }
  int GetVoltageResolutionInMicroVolt() const { return m_iVoltageResolution; }
  void SetVoltageResolutionInMicroVolt(int v) { m_iVoltageResolution = v; }
  int GetCurrentRangeInNanoAmp() const { return m_iCurrentRange; }
  void SetCurrentRangeInNanoAmp(int v) { m_iCurrentRange = v; }
  int GetCurrentResolutionInNanoAmp() const { return m_iCurrentResolution; }
  void SetCurrentResolutionInNanoAmp(int v) { m_iCurrentResolution = v; }
  unsigned int GetDacResolution() const { return m_uDacResolution; }
  void SetDacResolution(unsigned int v) { m_uDacResolution = v; }
  int GetDacOffset() const { return m_iDacOffset; }
  void SetDacOffset(int v) { m_iDacOffset = v; }
  int GetChannelNumber() const { return m_iChannelNumber; }
  void SetChannelNumber(int v) { m_iChannelNumber = v; }
  int GetSyncNumber() const { return m_iSyncNumber; }
  void SetSyncNumber(int v) { m_iSyncNumber = v; }
  int GetTriggerNumber() const { return m_iTriggerNumber; }
  void SetTriggerNumber(int v) { m_iTriggerNumber = v; }

  bool GetBlanking() const { return m_bBlanking; }
  void SetBlanking(bool v) { m_bBlanking = v; }
  bool GetAPS() const { return m_bAPS; }
  void SetAPS(bool v) { m_bAPS = v; }
  bool GetDedicatedStimulationElectrodes() const { return m_bDedicatedStimulationElectrodes; }
  void SetDedicatedStimulationElectrodes(bool v) { m_bDedicatedStimulationElectrodes = v; }
  bool GetListMode() const { return m_bListMode; }
  void SetListMode(bool v) { m_bListMode = v; }
  bool GetUseAsciiFile() const { return m_bUseAsciiFile; }
  void SetUseAsciiFile(bool v) { m_bUseAsciiFile = v; }
  std::string GetAsciiPathFileName() const { return m_AsciiPathFileName; }
  void SetAsciiPathFileName(const std::string& path) { m_AsciiPathFileName = path; }

  ListModeEntries& GetListModeEntries() { return m_ListModeEntries; }

  // The process-wide instance MeaQ5StimulatorProperty.
  static CMMeaQ5StimulatorProperty* GetMeaQ5StimulatorProperty();
  static CMMeaQ5StimulatorProperty MeaQ5StimulatorProperty;

  bool m_bListMode = false;
  ListModeEntries m_ListModeEntries;
  CStimulus m_Stimulus[NumberOfMeaQ5Stimuli];
  CStimulusTrigger m_Trigger[NumberOfMeaQ5Stimuli];
  int m_iVoltageRange = 12000000;
  int m_iVoltageResolution = 500;
  int m_iCurrentRange = 1500000;
  int m_iCurrentResolution = 50;
  unsigned int m_uDacResolution = 16;
  int m_iDacOffset = 0;
  int m_iChannelNumber = 6;
  int m_iSyncNumber = 6;
  int m_iTriggerNumber = 6;
  EnMeaQ5StimulusMode m_Mode = MeaQ5StimulusMode0;
  bool m_bBlanking = true;
  bool m_bAPS = true;
  bool m_bUseAsciiFile = false;
  std::string m_AsciiPathFileName;
  bool m_bDedicatedStimulationElectrodes = true;

 private:
  // Stimulus indices run from 0 to 2; another index is a caller error.
  CStimulus& At(int stimulus);
  const CStimulus& At(int stimulus) const;
  CStimulusTrigger& TriggerAt(int stimulus);
  const CStimulusTrigger& TriggerAt(int stimulus) const;
  bool ReadBlock(FILE* pFile);
};
