#pragma once
#include "velquorexport.h"

// Exported C function for hosts that look for it by name. Always -1: the
// engine's own build number is read from the packed data archive at start-up.
VQ_EXPORT int GetBuildNumber();
