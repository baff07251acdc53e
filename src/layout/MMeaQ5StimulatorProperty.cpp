#include "layout/MMeaQ5StimulatorProperty.h"

CMMeaQ5StimulatorProperty::CMMeaQ5StimulatorProperty() = default;
CMMeaQ5StimulatorProperty::~CMMeaQ5StimulatorProperty() = default;

// The stimulator block reader is not built yet: a file that carries one cannot be opened.
bool CMMeaQ5StimulatorProperty::ReadProperty(FILE*) { return false; }
