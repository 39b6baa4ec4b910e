/*
 * Lists a folder's entry names in a fixed order, so that two listings can be compared directly.
 */
#include "support/foldernames.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

namespace testing_support {

std::vector<std::string> SortedFolderNames(const boost::filesystem::path& folder) {
  std::vector<std::string> names;
  boost::system::error_code error;
  // The error code overloads do not throw: a missing folder ends the loop at once.
  for (boost::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
