#pragma once
// The base addresses of the maker's web services, as the settings give
// them. Any thread.
#include <string>

namespace WebUtils {

// The https address in the string setting `name`, with exactly one
// trailing "/" when `trailingSlash`, else none. Empty (logged) when the
// setting is not an https address: nothing is sent in the clear.
std::string HttpsBaseSetting(const std::string& name, bool trailingSlash);

}  // namespace WebUtils
