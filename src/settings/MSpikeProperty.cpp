/*
 * Holds spike detection settings as common values plus a map of owned channels, and decodes them
 * from two stored forms. Up to header version 4 the block is read by CMMEATriggerProperty and its
 * trigger records are converted into channels; later versions read the common values here and let
 * each CMSpikeChInfo read itself and its units. Groups have no storage of their own: a group
 * exists only as the id its channels carry, with 0 for none. The group and unit methods therefore
 * work by walking the channel map.
 */
#include "settings/MSpikeProperty.h"

#include <algorithm>

#include "settings/MMEATriggerProperty.h"
#include "settings/detail/SettingsRead.h"

using zeva::detail::ByteCursor;

CMSpikeProperty::CMSpikeProperty()
    : m_SortMethod(SpikeSortMethod(0)),
      m_DetectMethod(SpikeDetectMethod(0)),
      m_CutOutType(SpikeCutOutType(0)),
      m_fStdDevFactor(-3.0f),
      m_iPreTrigger_us(1000),
      m_iPostTrigger_us(2000),
      m_iDeadTime_us(2000) {}

CMSpikeProperty::CMSpikeProperty(const CMSpikeProperty& src) : CMSpikeProperty() { *this = src; }
CMSpikeProperty::~CMSpikeProperty() = default;

CMSpikeProperty& CMSpikeProperty::operator=(const CMSpikeProperty& src) {
  if (this == &src) return *this;
  m_SortMethod = src.m_SortMethod;
  m_DetectMethod = src.m_DetectMethod;
  m_CutOutType = src.m_CutOutType;
  m_fStdDevFactor = src.m_fStdDevFactor;
  m_iPreTrigger_us = src.m_iPreTrigger_us;
  m_iPostTrigger_us = src.m_iPostTrigger_us;
  m_iDeadTime_us = src.m_iDeadTime_us;
  m_strInputBufferID = src.m_strInputBufferID;
  // Channels missing from the source go first, and the rest are assigned in place, so pointers to
  // channels that both sides share remain valid.
  for (auto it = m_mapChannels.begin(); it != m_mapChannels.end();) {
    if (src.m_mapChannels.count(it->first) == 0) it = m_mapChannels.erase(it);
    else ++it;
  }
  for (const auto& ch : src.m_mapChannels) {
    std::unique_ptr<CMSpikeChInfo>& mine = m_mapChannels[ch.first];
    if (!mine) mine.reset(new CMSpikeChInfo);
    *mine = *ch.second;
  }
  return *this;
}

CMSpikeChInfo* CMSpikeProperty::GetSpikeChInfo(unsigned short wChannelHWID) const {
  auto it = m_mapChannels.find(wChannelHWID);
  return it == m_mapChannels.end() ? nullptr : it->second.get();
}

CMSpikeUnitInfo* CMSpikeProperty::GetSpikeUnitInfo(unsigned short wChannelHWID, unsigned short wUnitID) const {
  CMSpikeChInfo* ch = GetSpikeChInfo(wChannelHWID);
  return ch ? ch->GetSpikeUnitInfo(wUnitID) : nullptr;
}

// Adds the channel if its id is new, unlike SetSpikeUnitInfo(), which needs both channel and unit
// to exist. ChInfo is copied and stays with the caller.
void CMSpikeProperty::SetSpikeChInfo(CMSpikeChInfo& ChInfo) {
  std::unique_ptr<CMSpikeChInfo>& mine = m_mapChannels[ChInfo.GetChannelHWID()];
  if (!mine) mine.reset(new CMSpikeChInfo);
  *mine = ChInfo;
}

bool CMSpikeProperty::SetSpikeUnitInfo(CMSpikeUnitInfo& Unit) {
  CMSpikeChInfo* ch = GetSpikeChInfo(Unit.GetChannelHWID());
  return ch ? ch->SetSpikeUnitInfo(Unit) : false;
}

int CMSpikeProperty::AddChannelToGroup(unsigned short wChannelHWID, unsigned short wGroupID) {
  CMSpikeChInfo* ch = GetSpikeChInfo(wChannelHWID);
  if (!ch) return 0;
  ch->SetChGroupID(wGroupID);
  return 1;
}

int CMSpikeProperty::RemoveChannelFromGroup(unsigned short wChannelHWID) {
  CMSpikeChInfo* ch = GetSpikeChInfo(wChannelHWID);
  if (!ch) return 0;
  ch->RemoveChGroupID();
  return 1;
}

bool CMSpikeProperty::RemoveChannelGroup(unsigned short wGroupID) {
  bool any = false;
  for (auto& ch : m_mapChannels) {
    if (ch.second->GetChGroupID() == wGroupID) {
      ch.second->RemoveChGroupID();
      any = true;
    }
  }
  return any;
}

// Ids are appended, and the result tells whether the whole list is non-empty, so pass an empty
// list to learn about this group alone. Group 0 yields the channels without a group.
bool CMSpikeProperty::GetChHWIDsFromGroup(unsigned short wGroupID, std::vector<unsigned short>& arrIDs) const {
  for (const auto& ch : m_mapChannels)
    if (ch.second->GetChGroupID() == wGroupID) arrIDs.push_back(ch.first);
  return !arrIDs.empty();
}

// Each group is listed once, in the order of its lowest channel id: channels 1, 2 and 3 with
// groups 7, 0 and 7 give just 7. Ids already in arrIDs are not repeated.
bool CMSpikeProperty::GetChannelGroupIDs(std::vector<unsigned short>& arrIDs) const {
  for (const auto& ch : m_mapChannels) {
    const unsigned short g = ch.second->GetChGroupID();
    if (g != 0 && std::find(arrIDs.begin(), arrIDs.end(), g) == arrIDs.end()) arrIDs.push_back(g);
  }
  return !arrIDs.empty();
}

// Only the channel with the lowest id is asked. Its answer speaks for the others only while all
// channels have the same units, which changes made to a single channel can end.
bool CMSpikeProperty::GetSpikeUnitIDs(std::vector<unsigned short>& arrIDs) {
  if (m_mapChannels.empty()) return false;
  return m_mapChannels.begin()->second->GetSpikeUnitIDs(arrIDs);
}

// The loop goes on after a refusal, so false means that some channel already had the unit, not
// that the others went without it.
bool CMSpikeProperty::AddSpikeUnits(unsigned short wUnitID) {
  bool all = true;
  for (auto& ch : m_mapChannels)
    if (!ch.second->AddSpikeUnitInfo(wUnitID)) all = false;
  return all;
}

bool CMSpikeProperty::RemoveSpikeUnits(unsigned short wUnitID) {
  for (auto& ch : m_mapChannels) ch.second->RemoveSpikeUnitInfo(wUnitID);
  return true;
}

// Channels lacking the unit are skipped and turn the result false; the remaining ones still get
// the new window.
bool CMSpikeProperty::InitSpikeUnitWnd(unsigned short wUnitID, float fWndTime, float fWndMax, float fWndMin) {
  bool all = true;
  for (auto& ch : m_mapChannels) {
    CMSpikeUnitInfo* u = ch.second->GetSpikeUnitInfo(wUnitID);
    if (!u) {
      all = false;
      continue;
    }
    u->SetWndTime(fWndTime);
    u->SetWndMax(fWndMax);
    u->SetWndMin(fWndMin);
  }
  return all;
}

// Destroys the channels with their units, so pointers obtained from the getters must not be used
// afterwards.
bool CMSpikeProperty::RemoveChannelInfo() {
  const bool any = !m_mapChannels.empty();
  m_mapChannels.clear();
  return any;
}

int CMSpikeProperty::RemoveChannelInfo(unsigned short wChannelHWID) {
  return m_mapChannels.erase(wChannelHWID) ? 1 : 0;
}

bool CMSpikeProperty::ReadSpikeFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return ReadSpikeFormatInfo(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion);
}

namespace {
// A time stored in seconds, as microseconds: (t x 1e6 in single precision) + 0.5, truncated.
int secondsToMicroseconds(float t) {
  // The added half makes truncation round to the nearest value: 0.0000016 s gives 1.6, then 2.1,
  // then 2, where plain truncation would give 1.
  const float us = t * 1000000.0f;
  return zeva::detail::TruncToInt(static_cast<double>(us) + 0.5);
}
}  // namespace

// Channels read here are added to the map or replace those with the same id; others stay. Call
// RemoveChannelInfo() first if only the stored channels are wanted.
bool CMSpikeProperty::ReadSpikeFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  if (wHeaderVersion <= 4) {
    // Older form: one trigger record per channel.
    std::vector<CMMEATriggerProperty*> triggers;
    // The zeros are needed: for version 0 the callee reads no values but still tests the second
    // one.
    unsigned int first = 0, second = 0, third = 0;
    const bool ok = CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(ppData, pEnd, wHeaderVersion, &triggers, &first,
                                                                     &second, &third);
    if (!ok) {
      // The list may be partly filled and contain nulls after a failure; deleting null does
      // nothing.
      for (CMMEATriggerProperty* t : triggers) delete t;
      return false;
    }
    // The block's order differs from that of the members: its first value is the dead time, the
    // second the pre-trigger and the third the post-trigger time.
    m_iPreTrigger_us = static_cast<int>(second / 1000000u);
    m_iPostTrigger_us = static_cast<int>(third / 1000000u);
    m_iDeadTime_us = static_cast<int>(first / 1000000u);
    m_DetectMethod = SpikeDetectMethod(0);
    m_SortMethod = SpikeSortMethod(0);
    // The first record's buffer id stands for all channels. Without records the earlier id is
    // kept.
    if (!triggers.empty()) m_strInputBufferID = triggers[0]->GetInputBufferID();
    for (CMMEATriggerProperty* t : triggers) {
      std::unique_ptr<CMSpikeChInfo> ch(new CMSpikeChInfo);
      ch->SetChannelHWID(static_cast<unsigned short>(t->GetChannel()));
      // Levels are integers in tenths of the level unit: -1200 / 10000000 gives -0.00012, the same
      // as the default of CMSpikeChInfo.
      ch->SetThresholdLevel(static_cast<float>(static_cast<float>(t->GetLevel()) / 10000000.0));
      ch->SetThresholdSlope(t->GetSlope());
      // std::move is only a cast, so the id is still read from ch before ownership passes to the
      // map. Of two records for one channel the later wins.
      m_mapChannels[ch->GetChannelHWID()] = std::move(ch);
      delete t;
    }
    return true;
  }

  ByteCursor c(*ppData, pEnd);
  // The common values go into locals first, so a block that ends within them leaves this object
  // unchanged.
  const std::int32_t detect = c.i32();
  const std::int32_t sort = c.i32();
  const std::int32_t cutout = c.i32();
  const float stddev = c.f32();
  int times[3];
  // Versions 5 and 6 store seconds as floats, later ones integers that are taken over as they are.
  // Both are four bytes wide, so only the version tells them apart.
  for (int& t : times) t = wHeaderVersion <= 6 ? secondsToMicroseconds(c.f32()) : c.i32();
  std::string input = zeva::detail::CountedText16(c);
  const unsigned nChannels = c.u16();
  // A channel record takes at least 24 bytes.
  if (!c.ok() || !c.fits(nChannels, 24)) return false;
  m_DetectMethod = SpikeDetectMethod(detect);
  m_SortMethod = SpikeSortMethod(sort);
  m_CutOutType = SpikeCutOutType(cutout);
  m_fStdDevFactor = stddev;
  m_iPreTrigger_us = times[0];
  m_iPostTrigger_us = times[1];
  m_iDeadTime_us = times[2];
  m_strInputBufferID = input;
  char* p = const_cast<char*>(reinterpret_cast<const char*>(c.pos()));
  for (unsigned i = 0; i < nChannels; ++i) {
    std::unique_ptr<CMSpikeChInfo> ch(new CMSpikeChInfo);
    // On failure the common values and the channels read so far remain in the object, while
    // *ppData still points to the start of the block.
    if (!ch->ReadSpikeChFormatInfo(&p, pEnd, wHeaderVersion)) return false;
    m_mapChannels[ch->GetChannelHWID()] = std::move(ch);  // a repeated id replaces the earlier one
  }
  *ppData = p;
  return true;
}
