#pragma once
// Path rules the user libraries share for the library paths hosts hand in
// and for moving records along with a renamed folder. Pure; any thread.
#include <algorithm>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace LibraryPaths {

// Relative and without "." or ".." components: it cannot leave the folder
// it is taken against.
bool IsContained(const boost::filesystem::path& relative);
// One component that names an entry of a folder ("", "." and ".." do not).
bool IsPlainName(const std::string& name);
// Whether `entry` is `folder` or lies below it, component by component.
bool IsAtOrBelow(const boost::filesystem::path& entry, const boost::filesystem::path& folder);
// `entry`, which lies at or below `from`, as it lies below `to`.
boost::filesystem::path Reparented(const boost::filesystem::path& entry, const boost::filesystem::path& from,
                                   const boost::filesystem::path& to);

// Removes the first element equal to `item`, when there is one.
template <class Item>
void EraseFirst(std::vector<Item>& list, const Item& item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

}  // namespace LibraryPaths
