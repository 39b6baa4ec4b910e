#pragma once
// The names of the entries of a folder, sorted: what tests compare to see
// that a failed operation left a folder as it was.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace testing_support {

// None for a folder that is not there.
std::vector<std::string> SortedFolderNames(const boost::filesystem::path& folder);

}  // namespace testing_support
