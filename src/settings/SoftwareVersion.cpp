#include "settings/SoftwareVersion.h"

long long lSoftwareVersionMajor = 0;
long long lSoftwareVersionMinor = 0;
