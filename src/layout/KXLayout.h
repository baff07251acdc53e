// Channel layout of a recording: what each hardware channel carries, its names, its MEA, its
// place on the array and on screen, its amplifier and gain. A layout comes from the data
// file's layout chunk, from the built-in layouts, or from layout types loaded from folders of
// layout definition files and selected in the three configurations.
#pragma once

#include "ZEVAApi.h"

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

enum MeaSubType : int {
  MeaSubTypeUndefined = -1,
  MeaSubTypeElectrode = 0,
  MeaSubTypeAnalog = 1,
  MeaSubTypeDigital = 2
};

enum MeaSourceType : int { MeaSourceGeneric = 0, MeaSourceSingle60 = 1, MeaSourceDual60 = 2, MeaSourceConfigured = 3 };

// Id of the layout chunk (two trailing blanks).
extern ZEVA_API const char idLAYOUTHDR[9];

// Reads one line of at most size - 1 characters into buffer (without the newline) and
// NUL-terminates it. Returns a pointer to the terminator written.
ZEVA_API char* fgetline(FILE* pFile, char* buffer, int size);

// The layout of one recording: one record per hardware channel (m_ChannelList, the first
// m_iTotal of them in use), indexed by hardware id. Every file object owns one, filled while
// the file opens (CZEVAStreamFile::GetLayout); MEALayout is a separate instance for callers.
// Queries never change the layout.
class ZEVA_API CKXLayout {
 public:
  // Longest name a record holds; the name fields have one more byte for the terminator.
  static constexpr int MaxNameLength = 256;
  // Largest number of channels a layout holds.
  static constexpr int MaxChannels = 261;

#pragma pack(push, 1)
  // One channel. The memory image is the file image of the layout chunk (1368 bytes,
  // little-endian), so every byte of it is a named field.
  class ZEVA_API CChannelLayout {
   public:
    CChannelLayout();

    void SetLayoutChannel(const char* name, const char* decoratedName, const char* altName, int meaNumber,
                          const char* meaName, int electrodeType, int posX, int posY, int posZ, int extendX,
                          int extendY, int extendZ, int displayX, int displayY, int displayExtendX, int displayExtendY);
    void SetChannelName(const char* name, const char* decoratedName, const char* altName);
    void SetHardwareChannel(unsigned short hwid, const char* amplifierName, MeaSubType subType, int gain,
                            int lowerFrequency, int upperFrequency);
    void SetMapHWID(int mapHWID, int mapTotal);

    // Stored record size of a layout chunk version: 844 (1), 1360 (2), 1368 (others).
    static int getSize(int version);
    // Reads the stored record of the version over the start of this record. False for a
    // version other than 1 to 3 or a short read; the record is then unchanged.
    bool ReadLayout(FILE* pFile, int version);
    // Writes the 1368-byte record image.
    void WriteLayout(FILE* pFile);

    std::string BuildNameString(int meaNumber) const;

    // Completes a record read from an older chunk version: a version 1 record gets its third
    // name from its name, a version 1 or 2 record its mapped hardware id from its own.
    void CompleteOlderVersion(int version);

    int m_iHWID;
    MeaSubType m_SubType;
    int m_iGain;
    int m_iLowerFrequency;
    int m_iUpperFrequency;
    char m_szName[257];
    char m_szDecoratedName[257];
    char m_Padding1[2];
    int m_iMeaNumber;
    char m_szMeaName[257];
    char m_Padding2[3];
    int m_iElectrodeType;
    int m_iPosX;
    int m_iPosY;
    int m_iPosZ;
    int m_iExtendX;
    int m_iExtendY;
    int m_iExtendZ;
    int m_iDisplayX;
    int m_iDisplayY;
    int m_iDisplayExtendX;
    int m_iDisplayExtendY;
    char m_szAltName[257];
    char m_szAmplifierName[257];
    char m_Padding3[2];
    int m_iMapHWID;
    int m_iMapTotal;
  };
#pragma pack(pop)

  // A layout type read from a layout definition file.
  class ZEVA_API CType {
   public:
    virtual ~CType();
    // Reads the file; the number of records read, or -1 when it is no file of this kind.
    virtual int ReadLayout(const char* path) = 0;

    std::string m_name;
    std::vector<int> m_offsets;
    std::vector<CChannelLayout> m_Channels;
  };

  // An MEA type: which electrode sits where on the array.
  class ZEVA_API CMea : public CType {
   public:
    int ReadLayout(const char* path) override;
  };

  // An amplifier type: the channels an amplifier serves, with kind, gain and band.
  class ZEVA_API CAmplifier : public CType {
   public:
    int ReadLayout(const char* path) override;
  };

  // A hardware type: the channels of a recording device, their names and channel mapping.
  // One object reads one file only.
  class ZEVA_API CHardware : public CType {
   public:
    int ReadLayout(const char* path) override;
    // The "StdMeaLayouts: " value of the file (3 when it has none).
    int GetStdMeaLayouts() const;
    // A copy of the "LayoutConfig: " pairs of the file.
    std::map<int, int> GetLayoutConfig() const;

    std::map<int, int> m_LayoutConfig;
    int m_StdMeaLayouts = 3;

   private:
    bool m_bRead = false;  // a hardware type reads one file only
  };

  // A list of available layout types; owns the types it points to.
  class ZEVA_API CAvailTypes : public std::vector<CType*> {
   public:
    CAvailTypes() = default;
    virtual ~CAvailTypes();
    // Appends the types read from the ".txt" files of a folder.
    virtual void LoadAvail(const std::string& folder) = 0;

    // Types are addressed by their index in the list (the order the folder listing gave).
    // Out-of-range indexes give empty texts, 0 offsets and -1 indexes; nothing asserts.
    void GetAvailTypes(std::vector<std::string>& names);
    // Index of the first type of that name; -1 when none has it.
    int GetAvailTypeIndex(const char* name) const;
    std::string GetAvailType(int index) const;
    int GetNumberOfAvailOffsets(int index) const;
    void GetAvailOffsets(int index, std::vector<std::string>& offsets) const;
    int GetAvailOffsetAsInt(int index, int offsetIndex) const;
    std::string GetAvailOffsetAsString(int index, int offsetIndex) const;
    // Index of the first offset equal to `offset` in type `index`; -1 when none is.
    int GetAvailOffsetIndex(int index, int offset) const;
    // The next two answer for hardware types only (the list of CAvailHard).
    int GetStdMeaLayout(int index) const;
    std::map<int, int> GetHwLayoutConfig(int index) const;

   protected:
    // Copies are deep: every type is copied, so that no type has two owners.
    CAvailTypes(const CAvailTypes& other);
    CAvailTypes& operator=(const CAvailTypes& other);
    // Reads every ".txt" file of the folder with a new type from make().
    template <typename T>
    void LoadFolder(const std::string& folder);

   private:
    void DeleteAll();
    const CType* TypeAt(int index) const;
  };

  // The three lists, one per kind of layout definition file.
  class ZEVA_API CAvailMeas : public CAvailTypes {
   public:
    void LoadAvail(const std::string& folder) override;
  };
  class ZEVA_API CAvailAmpl : public CAvailTypes {
   public:
    void LoadAvail(const std::string& folder) override;
  };
  class ZEVA_API CAvailHard : public CAvailTypes {
   public:
    void LoadAvail(const std::string& folder) override;
  };

  // One selected type: its index in the available types and the index of the chosen
  // offset in that type's offsets.
  class ZEVA_API CLayoutSelection {
   public:
    CLayoutSelection(int typeIndex, int offsetIndex) : m_iTypeIndex(typeIndex), m_iOffsetIndex(offsetIndex) {}
    int m_iTypeIndex;
    int m_iOffsetIndex;
  };

  // Selected layout types with their offsets, bound to one list of available types.
  class ZEVA_API CConfiguration {
   public:
    explicit CConfiguration(CAvailTypes* pAvail) : m_pAvail(pAvail) {}

    CAvailTypes* GetAvail() { return m_pAvail; }
    const CAvailTypes* GetAvail() const { return m_pAvail; }
    void AddNewType(int typeIndex, int offsetIndex);
    void RemoveType(int position);
    void RemoveAll();
    // Swaps the selection at `position` with the one `step` places on, when both exist.
    void MoveType(int position, int step);
    void ChangeType(int position, int typeIndex);
    void ChangeTypeOffset(int position, int offsetIndex);
    int GetNumberOfLayouts() const;
    int GetSelectedTypeIndex(int position);
    int GetSelectedOffsetIndex(int position) const;
    std::string GetSelectedType(int position) const;
    int GetSelectedOffsetAsInt(int position);
    std::string GetSelectedOffsetAsString(int position) const;
    // One text per selection with an offset: "<type name> @ <offset>".
    void GetSelectedTypes(std::vector<std::string>& texts);

    std::vector<CLayoutSelection> m_selections;
    CAvailTypes* m_pAvail;

   private:
    bool Valid(int position) const { return position >= 0 && position < static_cast<int>(m_selections.size()); }
  };

  CKXLayout();
  CKXLayout(const CKXLayout& other);
  CKXLayout& operator=(const CKXLayout& other);
  virtual ~CKXLayout();

  // Reads a layout chunk at the current file position.
  bool ReadLayout(FILE* pFile);
  // Writes the layout chunk (version 3) at the current file position.
  void WriteLayout(FILE* pFile);

  // Setters of the record of hardware id `hwid` (or, for the record form, of the records
  // from `offset` on); the layout builders and the layout file readers use them.
  void SetLayoutChannel(unsigned short hwid, const char* name, const char* decoratedName, const char* altName,
                        int meaNumber, const char* meaName, int electrodeType, int posX, int posY, int posZ,
                        int extendX, int extendY, int extendZ, int displayX, int displayY, int displayExtendX,
                        int displayExtendY);
  void SetLayoutChannel(int offset, const CChannelLayout& record);
  void SetHardwareChannel(unsigned short hwid, MeaSubType subType, const char* amplifierName, int gain,
                          int lowerFrequency, int upperFrequency);
  void SetMapHWID(unsigned short hwid, int mapHWID, int mapTotal);

  // Builds the layout from the recording's source type and channel counts.
  void InitLayoutIfNeeded(MeaSourceType type, unsigned int total, unsigned int electrodes, unsigned int analogs,
                          unsigned int digitals, bool bSkipBuild);

  CConfiguration* GetHwConfig() { return &m_hw_configuration; }
  const CConfiguration* GetHwConfig() const { return &m_hw_configuration; }
  CConfiguration* GetAmplConfig() { return &m_ampl_configuration; }
  const CConfiguration* GetAmplConfig() const { return &m_ampl_configuration; }
  CConfiguration* GetMeaConfig() { return &m_mea_configuration; }
  const CConfiguration* GetMeaConfig() const { return &m_mea_configuration; }

  // Single-channel queries. A hardware id outside the channel list reads as a default record.
  CChannelLayout GetChannelLayout(unsigned short hwid) const;
  std::string GetElectrodeName(unsigned int hwid) const;
  std::string GetDecoratedElectrodeName(unsigned int hwid) const;
  std::string GetElectrodeNameEx(unsigned int hwid, int meaNumber) const;
  std::string GetMeaName(unsigned short hwid) const;
  std::string GetAmplifierName(unsigned short hwid) const;
  // MeaSubTypeUndefined (-1) on an empty layout.
  MeaSubType GetMeaSubType(unsigned short hwid) const;
  // "E", "A", "D" or "U" (undefined).
  std::string GetMeaSubTypeAsString(unsigned short hwid) const;
  // -1: the channel belongs to no MEA (also on an empty layout).
  int GetMeaNumber(unsigned short hwid) const;
  int GetElectrodeType(unsigned short hwid) const;
  int GetGain(unsigned short hwid) const;
  // True when the channel belongs to an MEA (MEA number 0 or more).
  bool IsAvail(unsigned short hwid) const;
  // True when the channel has a gain of 0 or more.
  bool IsConnected(unsigned short hwid) const;
  void GetElectrodeFrequency(unsigned int hwid, int& lower, int& upper) const;
  void GetElectrodePoint(unsigned int hwid, int& x, int& y, int& z) const;
  void GetElectrodeExtends(unsigned int hwid, int& x, int& y, int& z) const;
  void GetElectrodeDisplayPoint(unsigned int hwid, int& x, int& y) const;
  void GetElectrodeDisplayExtend(unsigned int hwid, int& x, int& y) const;
  // Position in percent (0 to 100) of the largest position among the electrodes of that MEA;
  // 0 when that largest position is 0.
  int GetRelativeChannelPosX(int meaNumber, unsigned short hwid) const;
  int GetRelativeChannelPosY(int meaNumber, unsigned short hwid) const;

  // Whole-layout queries.
  int GetCount() const;
  void GetElectrodeNames(std::vector<std::string>& names) const;
  void GetDecoratedElectrodeNames(std::vector<std::string>& names) const;
  void GetElectrodeNamesEx(std::vector<std::string>& names, int meaNumber) const;
  // Hardware id of the first channel of that name; false (and 65535) when no channel has it.
  bool GetHWIDFromName(const char* name, unsigned short* pHWID) const;
  // Channels of any kind whose MEA number is `meaNumber`.
  int GetElectrodeChannelCount(int meaNumber) const;
  std::vector<CChannelLayout> GetChannelLayoutsForMea(int meaNumber) const;
  // The MEA numbers of the electrode channels, ascending, without duplicates and without -1.
  // GetNumberOfMEAs counts distinct MEA numbers over channels of every kind.
  std::vector<int> GetMEAIndices() const;
  int GetNumberOfMEAIndices() const;
  int GetNumberOfMEAs() const;
  int GetNumberOfConfigMEAs() const;
  // MEA and amplifier names of the first electrode of an MEA; empty when it has none.
  std::string GetNameOfConfigMEA(int meaNumber) const;
  std::string GetAmplifierNameForMEA(int meaNumber) const;
  std::string GetNameOfConfigAmp(int meaNumber) const;
  // Distinct amplifier names among the electrode channels of `records` (an empty name counts).
  int GetNumberOfAmps(const std::vector<CChannelLayout>& records) const;
  int GetNumberOfAmpsForMEA(int meaNumber) const;
  int GetTotalNumberOfAmps() const;
  int GetNumberOfConfigAmps() const;
  // Channel records of the available amplifier type of that name (the loaded amplifier files).
  int GetNumberOfElectrodeChannels(const std::string& amplifierName) const;
  // Largest x and y (never below 0) over the channels of an MEA and kind; -1 selects every MEA
  // or every kind. GetMaxDisplayExtend gives the right and bottom edges of the displayed group.
  void GetMaxChannelPos(int meaNumber, MeaSubType subType, int& x, int& y) const;
  void GetMaxDisplayExtend(int meaNumber, MeaSubType subType, int& x, int& y) const;

  // The process-wide instance MEALayout; no file object uses it.
  static CKXLayout* GetMEALayout();
  static CKXLayout MEALayout;

  MeaSourceType m_SourceType;
  int m_iTotal;
  int m_iElec;
  int m_iAnalog;
  int m_iDigi;
  std::vector<CChannelLayout> m_ChannelList;
  CAvailHard m_AvailHard;
  CAvailAmpl m_AvailAmpl;
  CAvailMeas m_AvailMeas;
  CConfiguration m_hw_configuration;
  CConfiguration m_ampl_configuration;
  CConfiguration m_mea_configuration;

 private:
  // The record at a hardware id, or nullptr outside the channel list.
  const CChannelLayout* Record(unsigned int hwid) const;
  CChannelLayout* Record(unsigned int hwid);
  // The record at a hardware id, or a default record outside the channel list.
  const CChannelLayout& RecordOrDefault(unsigned int hwid) const;
  // Number of slots the whole-layout queries walk: m_iTotal, bounded by the list.
  std::size_t QueryCount() const;
  const CChannelLayout* FirstElectrodeOfMea(int meaNumber) const;
  void BuildGeneric();
  void BuildSingle60();
  void BuildDual60();
  void BuildConfigured();
  void ApplyHardwareMapping();
};

// The record image of the layout chunk.
static_assert(sizeof(CKXLayout::CChannelLayout) == 1368, "channel record image is 1368 bytes");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iHWID) == 0, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_SubType) == 4, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iGain) == 8, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iLowerFrequency) == 12, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iUpperFrequency) == 16, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_szName) == 20, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_szDecoratedName) == 277, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_Padding1) == 534, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iMeaNumber) == 536, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_szMeaName) == 540, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_Padding2) == 797, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iElectrodeType) == 800, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iPosX) == 804, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iPosY) == 808, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iPosZ) == 812, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iExtendX) == 816, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iExtendY) == 820, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iExtendZ) == 824, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iDisplayX) == 828, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iDisplayY) == 832, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iDisplayExtendX) == 836, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iDisplayExtendY) == 840, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_szAltName) == 844, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_szAmplifierName) == 1101, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_Padding3) == 1358, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iMapHWID) == 1360, "record offset");
static_assert(offsetof(CKXLayout::CChannelLayout, m_iMapTotal) == 1364, "record offset");
