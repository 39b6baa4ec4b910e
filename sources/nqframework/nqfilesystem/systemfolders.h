#pragma once
// The platform's answer to "which folder stands for this location". The
// Linux form reads the XDG variables, the XDG user-dirs file and HOME, so a
// test redirects every location by setting HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_<NAME>_DIR, TEMP, VELQUOR_PROGRAM_DATA and
// VELQUOR_PROGRAM_FILES. Reads the environment on every call; any thread.
#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqlocation.h"

namespace NQ {

// The folder of `location`, or the empty path when the location has no
// folder (Resources, WorkingDir, values outside the enumeration) or the
// platform cannot name one (no home folder).
boost::filesystem::path QuerySystemFolder(Location::Type location);

}  // namespace NQ
