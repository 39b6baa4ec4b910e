#pragma once
// The request service's connection settings as the user's settings
// describe them: the product's user agent, a CA bundle for test servers,
// the debugging trace, the reply cap and the pace every transfer must keep
// (a grace and a minimum rate). What the application starts its request
// service with, and any host that runs the service without it (the
// command line's downloads). Any thread; reads the settings store.
#include "online/connectionsettings.h"

namespace WebUtils {

ConnectionSettings ConnectionSettingsFromConfig();

}  // namespace WebUtils
