// Rounds a value to one significant digit, away from zero (3.2768 gives 4, 870 gives 900).
#pragma once

#include "ZEVAApi.h"

ZEVA_API float FloatRound(float x);
