#include "layout/KXLayout.h"

CKXLayout::CKXLayout() = default;
CKXLayout::~CKXLayout() = default;

// The layout chunk reader is not built yet: a file that stores a layout cannot be opened.
bool CKXLayout::ReadLayout(FILE*) { return false; }

// The built-in layouts are not built yet: the layout stays empty.
void CKXLayout::InitLayoutIfNeeded(MeaSourceType, unsigned int, unsigned int, unsigned int, unsigned int,
                                   bool) {}
