// How the layouts that the library builds itself (the built-in layouts and the analog and
// digital channels of a configured one) describe a channel. Not installed.
#pragma once

#include "layout/KXLayout.h"

namespace zeva {
namespace detail {

// Where a channel is drawn: its position and its display point. Extents are always
// 1000 x 1000 x 1000, display extents 100 x 100.
struct ChannelPlace {
  int x = 0, y = 0;
  int displayX = 0, displayY = 0;
};

// Cell (col, row) of the electrode grid: 1000 apart, 100 apart on the display.
inline ChannelPlace gridPlace(int col, int row) { return {col * 1000, row * 1000, col * 100, row * 100}; }

// An analog input placed by its column and row numbers themselves, 100 apart on the display.
inline ChannelPlace numberedPlace(int col, int row) { return {col, row, col * 100, row * 100}; }

// The hardware of a channel without an amplifier type: gain 1000 for electrodes and 1 for
// the other channels, frequencies 0 to 50000000.
inline void setBuiltInHardware(CKXLayout& layout, unsigned short id, MeaSubType kind) {
  layout.SetHardwareChannel(id, kind, "", kind == MeaSubTypeElectrode ? 1000 : 1, 0, 50000000);
}

// The names and place of a channel: the alternative name is the name, electrode type 1.
inline void setBuiltInLabel(CKXLayout& layout, unsigned short id, const char* name, const char* decoratedName,
                            int meaNumber, const char* meaName, const ChannelPlace& p) {
  layout.SetLayoutChannel(id, name, decoratedName, name, meaNumber, meaName, 1, p.x, p.y, 0, 1000, 1000, 1000,
                          p.displayX, p.displayY, 100, 100);
}

// Both, for a channel that has one name (no decoration) and belongs to MEA 0.
inline void setBuiltInChannel(CKXLayout& layout, unsigned short id, MeaSubType kind, const char* name,
                              const char* meaName, const ChannelPlace& p) {
  setBuiltInHardware(layout, id, kind);
  setBuiltInLabel(layout, id, name, name, 0, meaName, p);
}

}  // namespace detail
}  // namespace zeva
