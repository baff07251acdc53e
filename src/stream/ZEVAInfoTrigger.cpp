/*
 * Defines the defaulted constructor and destructor; the getters are inline and read
 * m_TriggerProperty.
 */
#include "stream/ZEVAInfoTrigger.h"

CZEVAInfoTrigger::CZEVAInfoTrigger() = default;
CZEVAInfoTrigger::~CZEVAInfoTrigger() = default;
