#include "settings/AnalyzerParams.h"
