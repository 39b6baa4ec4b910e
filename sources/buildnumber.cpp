#include "buildnumber.h"

#include "filesystemsetup.h"

int GetBuildNumber() { return GetLoadedBuildNumber(); }
