// CKXLayout: the built-in layouts of the source types that do not store a layout (generic,
// one 60-electrode MEA, two of them).
#include "layout/KXLayout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "layout/detail/BuiltInChannels.h"

using namespace zeva::detail;

namespace {

// Electrodes of one 60-electrode MEA in hardware id order, then its analog and digital channels.
const char* const MEA64[64] = {"47", "48", "46", "45", "38", "37", "28", "36", "27", "17", "26", "16", "35",
                               "25", "15", "14", "24", "34", "13", "23", "12", "22", "33", "21", "32", "31",
                               "44", "43", "41", "42", "52", "51", "53", "54", "61", "62", "71", "63", "72",
                               "82", "73", "83", "64", "74", "84", "85", "75", "65", "86", "76", "87", "77",
                               "66", "78", "67", "68", "55", "56", "58", "57", "A1", "A2", "A3", "D1"};

// Two such MEAs: the electrodes twice, seven analog channels and one digital channel.
const char* MEA128Name(unsigned int l) {
  static const char* const analog[7] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
  if (l < 60) return MEA64[l];
  if (l < 64) return analog[l - 60];
  if (l < 124) return MEA64[l - 64];
  if (l < 127) return analog[l - 120];
  return "D1";
}

}  // namespace

void CKXLayout::InitLayoutIfNeeded(MeaSourceType type, unsigned int total, unsigned int electrodes,
                                   unsigned int analogs, unsigned int digitals, bool bSkipBuild) {
  m_SourceType = type;
  // A layout holds at most MaxChannels channels; a larger total builds an empty layout rather
  // than a channel list sized by an implausible count.
  if (total > static_cast<unsigned int>(MaxChannels)) {
    m_iTotal = m_iElec = m_iAnalog = m_iDigi = 0;
    m_ChannelList.clear();
    return;
  }
  m_iTotal = static_cast<int>(total);
  m_iElec = static_cast<int>(std::min(electrodes, 0x7fffffffu));
  m_iAnalog = static_cast<int>(std::min(analogs, 0x7fffffffu));
  m_iDigi = static_cast<int>(std::min(digitals, 0x7fffffffu));
  m_ChannelList.assign(total, CChannelLayout());
  if (bSkipBuild) return;

  switch (type) {
    case MeaSourceGeneric: BuildGeneric(); break;
    case MeaSourceSingle60:
      BuildSingle60();
      ApplyHardwareMapping();
      break;
    case MeaSourceDual60:
      BuildDual60();
      ApplyHardwareMapping();
      break;
    case MeaSourceConfigured: BuildConfigured(); break;
    default: break;  // an unknown source type keeps the default records
  }
}

void CKXLayout::BuildGeneric() {
  const long long elec = m_iElec, analog = m_iAnalog;
  for (int m = 0; m < m_iTotal; ++m) {
    const unsigned short id = static_cast<unsigned short>(m);
    if (m < elec + analog) {
      const bool isElectrode = m < elec;
      const long long index = isElectrode ? m : m - elec;
      const int columns = (isElectrode ? elec : analog) > 128 ? 16 : 8;
      const int col = static_cast<int>(index % columns), row = static_cast<int>(index / columns);
      char name[16];
      if (isElectrode) std::snprintf(name, sizeof name, "%02d", m + 1);
      else std::snprintf(name, sizeof name, "A%d", static_cast<int>(index) + 1);
      setBuiltInChannel(*this, id, isElectrode ? MeaSubTypeElectrode : MeaSubTypeAnalog, name, "", gridPlace(col, row));
    } else {
      setBuiltInChannel(*this, id, MeaSubTypeDigital, "D1", "", ChannelPlace());
    }
  }
}

void CKXLayout::BuildSingle60() {
  const int n = std::min(m_iTotal, 64);
  for (int i = 0; i < n; ++i) {
    const unsigned short id = static_cast<unsigned short>(i);
    const char* name = MEA64[i];
    if (i < 60)
      setBuiltInChannel(*this, id, MeaSubTypeElectrode, name, "Mea60", gridPlace(name[0] - '1', name[1] - '1'));
    else if (i < 63) setBuiltInChannel(*this, id, MeaSubTypeAnalog, name, "", numberedPlace(i - 60, 0));
    else setBuiltInChannel(*this, id, MeaSubTypeDigital, "D1", "", ChannelPlace());
  }
}

void CKXLayout::BuildDual60() {
  const int n = std::min(m_iTotal, 128);
  for (int l = 0; l < n; ++l) {
    const unsigned short id = static_cast<unsigned short>(l);
    const std::string name = MEA128Name(static_cast<unsigned int>(l));
    const bool first = l < 60, second = l >= 64 && l < 124;
    if (first || second) {
      // The second MEA lies below the first one, 8 rows down; names end in its letter.
      const std::string suffix = first ? "A" : "B";
      const int mea = first ? 0 : 1, rowOffset = first ? 0 : 8;
      setBuiltInHardware(*this, id, MeaSubTypeElectrode);
      setBuiltInLabel(*this, id, name.c_str(), (name + suffix).c_str(), mea, ("MEA " + suffix).c_str(),
                      gridPlace(name[0] - '1', name[1] - '1' + rowOffset));
    } else if (l < 127) {
      setBuiltInChannel(*this, id, MeaSubTypeAnalog, name.c_str(), "", numberedPlace(l < 64 ? l - 60 : l - 120, 0));
    } else {
      setBuiltInChannel(*this, id, MeaSubTypeDigital, "D1", "", ChannelPlace());
    }
  }
}
