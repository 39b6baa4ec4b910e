#pragma once
// Replacing a file that holds secrets: the folder is made and restricted to
// the user (0700), the bytes go into "<file>.tmp", restricted to the user
// (0600) while still empty, and that is renamed over `file`. The old file
// stays when any step fails (logged with `what`). Any thread; through the
// current storage.
#include <string_view>

#include <boost/filesystem/path.hpp>

namespace WebUtils {

bool ReplaceOwnerOnlyFile(const boost::filesystem::path& file, std::string_view bytes, const char* what);

}  // namespace WebUtils
