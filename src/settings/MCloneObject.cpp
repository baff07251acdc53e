/*
 * The base has no state, so Clone() just makes a new object.
 */
#include "settings/MCloneObject.h"

CMCloneObject::CMCloneObject() = default;
CMCloneObject::~CMCloneObject() = default;
CMCloneObject* CMCloneObject::Clone() { return new CMCloneObject; }
