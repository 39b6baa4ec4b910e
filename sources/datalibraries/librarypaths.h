#pragma once
// Path rules the user libraries share for the library paths hosts hand in
// and for moving records along with a renamed folder (pure), and the walk
// over a library's folder in the ProgramData location that lists what is
// on disk (reads the file system). Any thread.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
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

// The names in a folder, in directory order; none for a missing folder.
std::vector<std::string> ListFolderNames(const boost::filesystem::path& absoluteFolder);
// The library path (relative to the ProgramData location) of an absolute
// path below it.
boost::filesystem::path ToLibraryPath(const boost::filesystem::path& absolute);

// Whether a file or folder is at the library path (reads the file system).
bool IsOnDisk(const boost::filesystem::path& libraryPath);

// Whether the folder is reached through a link, which may lead back to one
// of its parents.
bool IsLinkedFolder(const boost::filesystem::path& absolute);

// One entry met by ScanFolder: its library path, its place among the names
// of its folder (0 first, in directory order) and whether it is a folder.
struct ScannedEntry {
  boost::filesystem::path libraryPath;
  int32_t position = 0;
  bool isFolder = false;
};
// Whether the walk enters folders reached through a link or only lists
// them.
enum class LinkedFolders { Enter, ListOnly };
// Every entry at any depth below `absoluteFolder`, each folder followed by
// its own contents before its next sibling. A linked folder that leads back
// to a folder the walk is in is listed, never entered.
std::vector<ScannedEntry> ScanFolder(const boost::filesystem::path& absoluteFolder, LinkedFolders linked);

// Gives `libraryPath` the place `newIndex` among the entries of its folder
// (`absoluteParent` on disk) in `indices`, moving the siblings between its
// old and new place by one so that the order stays whole.
void MoveIndex(std::map<boost::filesystem::path, int32_t>& indices, const boost::filesystem::path& libraryPath,
               const boost::filesystem::path& absoluteParent, int32_t newIndex, int32_t oldIndex);

// Removes the first element equal to `item`, when there is one.
template <class Item>
void EraseFirst(std::vector<Item>& list, const Item& item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

}  // namespace LibraryPaths
