// The electrode geometry of a recording as a probe description document.
//
// An addition beyond the library's original API (see docs/probe.md): the tool's
// `zeva layout --probe` and Python's `Recording.probe()` both write the document this
// produces, so that they cannot disagree.
#pragma once

#include <string>

#include "ZEVAApi.h"

class CKXLayout;
class CZEVAStream;
class CZEVAStreamFile;

namespace zeva {

// The electrodes of `layout` as a probeinterface JSON document (a probe group that names
// its format family "probeinterface", a format version and one probe: ndim 2, si_units "um",
// one contact per electrode record in hardware id order, with its position, shape and shape
// parameters, contact id and device channel index).
//
// - Positions are the records' x and y, taken as micrometres.
// - A record whose two extents are equal is a circle of half that extent as radius; any other
//   a rectangle of width and height from its extents.
// - Contact ids are the electrode names, or the decorated names when plain names repeat (two
//   arrays carry the same names).
// - The device channel index of a contact is the slot of the channel of `stream` whose
//   hardware id is the contact's; -1 when `stream` is null or has no such channel.
// - Contact annotations carry every contact's hardware id and MEA number.
ZEVA_API std::string probeDocument(const CKXLayout& layout, CZEVAStream* stream);

// The same for an open file: its layout, with device channel indices of the first raw-data
// stream that carries an electrode of the layout (the electrode stream).
ZEVA_API std::string probeDocument(CZEVAStreamFile& file);

// The stream that probeDocument(file) takes the device channel indices from: the index of the
// first raw-data stream with a channel whose hardware id is an electrode of the layout; -1
// when there is none.
ZEVA_API long electrodeStreamOf(CZEVAStreamFile& file);

}  // namespace zeva
