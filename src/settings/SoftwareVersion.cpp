// The two version values are defined with the file reader that sets them
// (stream/ZEVAStreamFile.cpp); this unit only checks that both declarations agree.
#include "settings/SoftwareVersion.h"
#include "stream/ZEVAStreamFile.h"
