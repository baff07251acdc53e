// zeva: reads the data files of a multichannel electrophysiology recording application.
// Including this header gives every public class of the library.
#pragma once

#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/MIndex1.h"
#include "stream/typedefs.h"
#include "stream/ZEVATimeStamp.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"
