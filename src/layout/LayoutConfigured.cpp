// CKXLayout: configured layouts, built from the selected hardware, amplifier and MEA types,
// and the configurations that hold those selections.
#include "layout/KXLayout.h"

#include <cstdio>
#include <string>
#include <utility>

#include "layout/detail/BuiltInChannels.h"
#include "layout/detail/LayoutText.h"

using namespace zeva::detail;

namespace {

// A hardware record applies to the device when its map total is 0 (any), the device's total,
// or that total without its digital channels.
bool MapTotalApplies(int mapTotal, int total, int digital) {
  // With 64 channels of which 1 is digital, records with map total 0, 64 or 63 apply, while one
  // made for 128 channels is skipped.
  return mapTotal == 0 || mapTotal == total || mapTotal == total - digital;
}

}  // namespace

// The selected hardware type of a hardware configuration: its first selection, when that
// names a type of the list.
static const CKXLayout::CType* SelectedHardware(const CKXLayout::CConfiguration& config) {
  // Only the front selection counts; further hardware selections and the offset index are ignored.
  // The returned type still belongs to the list of available types, so callers must not delete it.
  // With nullptr they leave out the hardware step.
  if (config.m_selections.empty() || !config.m_pAvail) return nullptr;
  const int index = config.m_selections.front().m_iTypeIndex;
  if (index < 0 || index >= static_cast<int>(config.m_pAvail->size())) return nullptr;
  return (*config.m_pAvail)[static_cast<std::size_t>(index)];
}

// Runs after a built-in builder, because the digital test below relies on the channel kinds that
// builder has set.
void CKXLayout::ApplyHardwareMapping() {
  const CType* hw = SelectedHardware(m_hw_configuration);
  if (!hw) return;
  for (const CChannelLayout& r : hw->m_Channels) {
    const int h = r.m_iHWID;
    if (h < 0 || h >= m_iTotal) continue;
    if (m_ChannelList[static_cast<std::size_t>(h)].m_SubType == MeaSubTypeDigital) continue;
    if (!MapTotalApplies(r.m_iMapTotal, m_iTotal, m_iDigi)) continue;
    // The map total has done its work in the test above, so the channel gets 0 instead of the
    // record's own value.
    SetMapHWID(static_cast<unsigned short>(h), r.m_iMapHWID, 0);
  }
}

// Works in layers on the records InitLayoutIfNeeded has just reset: hardware type, amplifier
// types, MEA types, then names for analog and digital channels. The order matters, since an
// amplifier replaces what the hardware type set for the same channel, and the final naming depends
// on the kinds both have left behind.
void CKXLayout::BuildConfigured() {
  const int total = m_iTotal;
  // Indexes the list without a check, so each caller tests the range of h first in the same
  // condition.
  auto isDigital = [this](int h) { return m_ChannelList[static_cast<std::size_t>(h)].m_SubType == MeaSubTypeDigital; };
  // For a total of 0 this wraps to 65535; both uses are therefore guarded by total > 0.
  const unsigned short last = static_cast<unsigned short>(total - 1);
  // The last channel is marked digital before any type is applied, so that isDigital keeps
  // hardware and amplifier records off it.
  if (m_iDigi != 0 && total > 0) setBuiltInHardware(*this, last, MeaSubTypeDigital);

  // Hardware type.
  if (const CType* hw = SelectedHardware(m_hw_configuration)) {
    if (m_iDigi != 0 && total > 0) SetHardwareChannel(last, MeaSubTypeDigital, hw->m_name.c_str(), 1, 0, 50000000);
    for (const CChannelLayout& r : hw->m_Channels) {
      const int h = r.m_iHWID;
      if (h < 0 || h >= total || isDigital(h) || !MapTotalApplies(r.m_iMapTotal, total, m_iDigi)) continue;
      // The hardware type's name serves as amplifier name, and it stays on channels that no
      // selected amplifier covers.
      SetHardwareChannel(static_cast<unsigned short>(h), r.m_SubType, hw->m_name.c_str(), r.m_iGain,
                         r.m_iLowerFrequency, r.m_iUpperFrequency);
      SetMapHWID(static_cast<unsigned short>(h), r.m_iMapHWID, 0);
    }
  }

  // The offset of a selection, when its type and offset indices are valid.
  auto selectionOffset = [](const CConfiguration& config, std::size_t j, const CType*& type, int& offset) {
    // The type is handed out before the offset is checked, so it may be set even when the result
    // is false.
    if (!config.m_pAvail || j >= config.m_selections.size()) return false;
    const CLayoutSelection& s = config.m_selections[j];
    if (s.m_iTypeIndex < 0 || s.m_iTypeIndex >= static_cast<int>(config.m_pAvail->size())) return false;
    type = (*config.m_pAvail)[static_cast<std::size_t>(s.m_iTypeIndex)];
    if (s.m_iOffsetIndex < 0 || s.m_iOffsetIndex >= static_cast<int>(type->m_offsets.size())) return false;
    offset = type->m_offsets[static_cast<std::size_t>(s.m_iOffsetIndex)];
    return true;
  };

  // Amplifier types.
  for (std::size_t j = 0; j < m_ampl_configuration.m_selections.size(); ++j) {
    const CType* amp = nullptr;
    int offset = 0;
    if (!selectionOffset(m_ampl_configuration, j, amp, offset)) continue;
    for (const CChannelLayout& r : amp->m_Channels) {
      // Added in 64 bits, so that large values from a file cannot overflow. Record id 5 at offset
      // 64 lands on channel 69.
      const long long h = static_cast<long long>(r.m_iHWID) + offset;
      if (h < 0 || h >= total || isDigital(static_cast<int>(h))) continue;
      // Where two amplifiers cover the same channel, the one selected later wins.
      SetHardwareChannel(static_cast<unsigned short>(h), r.m_SubType, amp->m_name.c_str(), r.m_iGain,
                         r.m_iLowerFrequency, r.m_iUpperFrequency);
    }
  }

  // MEA types, placed at the offset of the amplifier selected in the same position when there is one.
  const std::size_t meaCount = m_mea_configuration.m_selections.size();
  for (std::size_t j = 0; j < meaCount; ++j) {
    const CType* mea = nullptr;
    int offset = 0;
    const CLayoutSelection& s = m_mea_configuration.m_selections[j];
    // The MEA type must be valid in either case, but its own offset index is needed only when no
    // amplifier supplies the offset.
    if (!m_mea_configuration.m_pAvail || s.m_iTypeIndex < 0 ||
        s.m_iTypeIndex >= static_cast<int>(m_mea_configuration.m_pAvail->size()))
      continue;
    mea = (*m_mea_configuration.m_pAvail)[static_cast<std::size_t>(s.m_iTypeIndex)];
    const CType* amp = nullptr;
    int ampOffset = 0;
    // Pairing goes by position: MEA selection 1 takes the offset of amplifier selection 1, and its
    // own offset is then ignored. Without a valid offset from either, the MEA is skipped.
    if (selectionOffset(m_ampl_configuration, j, amp, ampOffset)) {
      offset = ampOffset;
    } else if (!selectionOffset(m_mea_configuration, j, mea, offset)) {
      continue;
    }
    // A single MEA gets no letter; several get A, B, C by position, starting again at A with the
    // 27th. A skipped selection still uses up its letter and MEA number.
    const std::string suffix = meaCount == 1 ? std::string() : std::string(1, static_cast<char>('A' + j % 26));
    for (const CChannelLayout& r : mea->m_Channels) {
      const long long h = static_cast<long long>(r.m_iHWID) + offset;
      // Digital channels are not excluded here; the naming pass below labels them again, as it
      // does analog ones.
      if (h < 0 || h >= total) continue;
      const std::string decorated = FieldText(r.m_szDecoratedName) + suffix;
      SetLayoutChannel(static_cast<unsigned short>(h), r.m_szName, decorated.c_str(), r.m_szName, static_cast<int>(j),
                       mea->m_name.c_str(), r.m_iElectrodeType, r.m_iPosX, r.m_iPosY, r.m_iPosZ, r.m_iExtendX,
                       r.m_iExtendY, r.m_iExtendZ, r.m_iDisplayX, r.m_iDisplayY, r.m_iDisplayExtendX,
                       r.m_iDisplayExtendY);
    }
  }

  // Analog and digital channels are named and placed in hardware id order.
  int analog = 0;
  // Counted ahead of the naming loop, because the column count depends on the final number of
  // analog channels.
  for (const CChannelLayout& r : m_ChannelList)
    if (r.m_SubType == MeaSubTypeAnalog) ++analog;
  m_iAnalog = analog;
  // With 8 columns the 18th analog channel (n = 17) sits in column 1, row 2; with 16 columns, in
  // column 1, row 1.
  const int columns = m_iAnalog > 127 ? 16 : 8;
  int n = 0, d = 0;
  for (int id = 0; id < total; ++id) {
    const int subType = m_ChannelList[static_cast<std::size_t>(id)].m_SubType;
    char name[16];
    if (subType == MeaSubTypeAnalog) {
      std::snprintf(name, sizeof name, "A%d", n + 1);
      setBuiltInLabel(*this, static_cast<unsigned short>(id), name, name, 0, "",
                      numberedPlace(n % columns, n / columns));
      ++n;
    } else if (subType == MeaSubTypeDigital) {
      std::snprintf(name, sizeof name, "D%d", d + 1);
      setBuiltInLabel(*this, static_cast<unsigned short>(id), name, name, 0, "", ChannelPlace());
      ++d;
    }
  }
  // The counts follow the channels found, so that they add up to the total.
  m_iDigi = d;
  // Whatever is neither analog nor digital counts as an electrode, even a channel of undefined
  // kind: 64 channels with 3 analog and 1 digital give 60.
  m_iElec = total - m_iAnalog - d;
}

// ---------------------------------------------------------------------------------------
// Configurations

void CKXLayout::CConfiguration::AddNewType(int typeIndex, int offsetIndex) {
  // Indexes are stored unchecked; they are tested when the selection is used.
  m_selections.emplace_back(typeIndex, offsetIndex);
}

void CKXLayout::CConfiguration::RemoveType(int position) {
  // Later selections move up one place, which changes which amplifier and MEA selections pair up
  // in BuildConfigured.
  if (Valid(position)) m_selections.erase(m_selections.begin() + position);
}

void CKXLayout::CConfiguration::RemoveAll() { m_selections.clear(); }

void CKXLayout::CConfiguration::MoveType(int position, int step) {
  // The step may be negative. This is a swap, not a shift: moving position 0 by 2 in A, B, C gives
  // C, B, A.
  const long long other = static_cast<long long>(position) + step;
  if (Valid(position) && other >= 0 && other < static_cast<long long>(m_selections.size()))
    std::swap(m_selections[static_cast<std::size_t>(position)], m_selections[static_cast<std::size_t>(other)]);
}

void CKXLayout::CConfiguration::ChangeType(int position, int typeIndex) {
  // The offset index stays as it was and from now on refers to the offsets of the new type.
  if (Valid(position)) m_selections[static_cast<std::size_t>(position)].m_iTypeIndex = typeIndex;
}

void CKXLayout::CConfiguration::ChangeTypeOffset(int position, int offsetIndex) {
  if (Valid(position)) m_selections[static_cast<std::size_t>(position)].m_iOffsetIndex = offsetIndex;
}

int CKXLayout::CConfiguration::GetNumberOfLayouts() const { return static_cast<int>(m_selections.size()); }

int CKXLayout::CConfiguration::GetSelectedTypeIndex(int position) {
  return Valid(position) ? m_selections[static_cast<std::size_t>(position)].m_iTypeIndex : -1;
}

int CKXLayout::CConfiguration::GetSelectedOffsetIndex(int position) const {
  return Valid(position) ? m_selections[static_cast<std::size_t>(position)].m_iOffsetIndex : -1;
}

std::string CKXLayout::CConfiguration::GetSelectedType(int position) const {
  if (!Valid(position) || !m_pAvail) return std::string();
  return m_pAvail->GetAvailType(m_selections[static_cast<std::size_t>(position)].m_iTypeIndex);
}

int CKXLayout::CConfiguration::GetSelectedOffsetAsInt(int position) {
  // 0 can also be a real offset, so this result alone does not reveal an invalid position.
  if (!Valid(position) || !m_pAvail) return 0;
  const CLayoutSelection& s = m_selections[static_cast<std::size_t>(position)];
  return m_pAvail->GetAvailOffsetAsInt(s.m_iTypeIndex, s.m_iOffsetIndex);
}

std::string CKXLayout::CConfiguration::GetSelectedOffsetAsString(int position) const {
  if (!Valid(position) || !m_pAvail) return std::string();
  const CLayoutSelection& s = m_selections[static_cast<std::size_t>(position)];
  return m_pAvail->GetAvailOffsetAsString(s.m_iTypeIndex, s.m_iOffsetIndex);
}

void CKXLayout::CConfiguration::GetSelectedTypes(std::vector<std::string>& texts) {
  texts.clear();
  // Selections with a negative offset index are left out, so a text's index can differ from its
  // selection's position: if the middle one of three has -1, text 1 belongs to selection 2.
  for (int i = 0; i < GetNumberOfLayouts(); ++i)
    if (m_selections[static_cast<std::size_t>(i)].m_iOffsetIndex >= 0)
      texts.push_back(GetSelectedType(i) + " @ " + GetSelectedOffsetAsString(i));
}
