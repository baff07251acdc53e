#include "stream/MIndex1.h"

CMIndex1::CMIndex1() = default;
CMIndex1::~CMIndex1() = default;
void CMIndex1::Destroy() {}
// The index chunk readers are not built yet: an in-file index is always dropped.
int CMIndex1::ReadHeaders(FILE*) { return 0; }
int CMIndex1::ReadItems(FILE*) { return 0; }
int CMIndex1::CheckIndex(FILE*) { return 0; }
