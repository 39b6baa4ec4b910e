#pragma once
// The settings' defaults built into the library: the text of
// resources/DefaultVarConfig.xml as this build packs it into the data
// archive. The settings read it where no archive is mounted (the command
// line, the Python module, a C# host that only opens projects), so that
// every host starts from the same defaults as the application. Immutable;
// any thread.
#include <string_view>

std::string_view BuiltInDefaultSettings();
