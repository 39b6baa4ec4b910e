#include "datalibraries/librarypaths.h"

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace LibraryPaths {

using boost::filesystem::path;
using NQ::FileSystem;

namespace {

constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;

void ScanInto(const path& absoluteFolder, LinkedFolders linked, std::vector<ScannedEntry>& found) {
  const path libraryFolder = ToLibraryPath(absoluteFolder);
  int32_t position = 0;
  for (const std::string& name : ListFolderNames(absoluteFolder)) {
    const path entry = libraryFolder / name;
    const bool isFolder = FileSystem::IsDirectory(entry, kWhere);
    found.push_back({entry, position++, isFolder});
    if (isFolder && (linked == LinkedFolders::Enter || !IsLinkedFolder(absoluteFolder / name))) {
      ScanInto(absoluteFolder / name, linked, found);
    }
  }
}

}  // namespace

bool IsContained(const path& relative) {
  if (relative.empty() || relative.has_root_path()) return false;
  return std::all_of(relative.begin(), relative.end(), [](const path& part) { return IsPlainName(part.string()); });
}

bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool IsAtOrBelow(const path& entry, const path& folder) {
  auto part = entry.begin();
  for (const path& level : folder) {
    if (part == entry.end() || *part != level) return false;
    ++part;
  }
  return true;
}

path Reparented(const path& entry, const path& from, const path& to) {
  path moved = to;
  auto part = entry.begin();
  for (auto level = from.begin(); level != from.end() && part != entry.end(); ++level) ++part;
  for (; part != entry.end(); ++part) moved /= *part;
  return moved;
}

bool IsLinkedFolder(const path& absolute) {
  boost::system::error_code ignored;
  return boost::filesystem::is_symlink(absolute, ignored);
}

std::vector<std::string> ListFolderNames(const path& absoluteFolder) {
  std::vector<std::string> names;
  FileSystem::GetFileList(absoluteFolder.string() + "/*", names);
  return names;
}

path ToLibraryPath(const path& absolute) {
  path root = FileSystem::GetAbsolutePath("", kWhere).lexically_normal();
  // A root with a trailing separator ends in a "." component.
  if (root.filename() == ".") root = root.parent_path();
  return absolute.lexically_normal().lexically_relative(root);
}

std::vector<ScannedEntry> ScanFolder(const path& absoluteFolder, LinkedFolders linked) {
  std::vector<ScannedEntry> found;
  ScanInto(absoluteFolder, linked, found);
  return found;
}

}  // namespace LibraryPaths
