#pragma once
#include "velquorexport.h"

// Exported C function for hosts that look for it by name: the build number
// that the packed data archive's build information gave at the last start-up,
// or -1 before one has been read (or when it is not a number).
VQ_EXPORT int GetBuildNumber();
