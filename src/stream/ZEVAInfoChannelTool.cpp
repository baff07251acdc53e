#include "stream/ZEVAInfoChannelTool.h"
