/*
 * Defines the defaulted constructor and destructor; the settings member manages itself.
 */
#include "stream/ZEVAInfoAverage.h"

CZEVAInfoAverage::CZEVAInfoAverage() = default;
CZEVAInfoAverage::~CZEVAInfoAverage() = default;
