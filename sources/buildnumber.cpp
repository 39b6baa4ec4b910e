#include "buildnumber.h"

int GetBuildNumber() { return -1; }
