/*
 * Compares and rewrites library paths component by component, and walks folders on disk.
 * ScanFolder starts ScanInto, which lists a folder, records each entry and calls itself for the
 * folders that Enters lets through. The walk works with absolute paths and reports library paths,
 * with ToLibraryPath as the bridge. `walked` is shared by the whole recursion and holds the
 * resolved folders from the start down to the current one.
 */
#include "datalibraries/librarypaths.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace LibraryPaths {

using boost::filesystem::path;
using NQ::FileSystem;

namespace {

constexpr NQ::Location::Type kLibraryPathsWhere = NQ::Location::ProgramData;

// Where a folder really is, links resolved; empty when that cannot be told.
path Resolved(const path& absolute) {
  boost::system::error_code error;
  path resolved = boost::filesystem::canonical(absolute, error);
  return error ? path() : resolved;
}

// Whether the walk enters `absolute`, a folder met below the folders in
// `walked` (each resolved). A link that leads back to one of them would
// make the walk go round for ever, so such a folder is only listed.
bool Enters(const path& absolute, LinkedFolders linked, const std::vector<path>& walked) {
  if (!IsLinkedFolder(absolute)) return true;
  if (linked == LinkedFolders::ListOnly) return false;
  const path resolved = Resolved(absolute);
  // A link that cannot be resolved is not entered either, since nothing could show that it does
  // not lead back.
  return !resolved.empty() && std::find(walked.begin(), walked.end(), resolved) == walked.end();
}

void ScanInto(const path& absoluteFolder, LinkedFolders linked, std::vector<path>& walked,
              std::vector<ScannedEntry>& found) {
  walked.push_back(Resolved(absoluteFolder));
  const path libraryFolder = ToLibraryPath(absoluteFolder);
  int32_t position = 0;
  for (const std::string& name : ListFolderNames(absoluteFolder)) {
    const path entry = libraryFolder / name;
    const bool isFolder = FileSystem::IsDirectory(entry, kLibraryPathsWhere);
    // Files and folders share one count, and each level of the recursion starts its own at 0.
    found.push_back({entry, position++, isFolder});
    if (isFolder && Enters(absoluteFolder / name, linked, walked)) ScanInto(absoluteFolder / name, linked, walked, found);
  }
  // Popping keeps `walked` to the folders the walk is inside. A link to a finished sibling is thus
  // entered and its contents are listed again under the link's path.
  walked.pop_back();
}

}  // namespace

bool IsContained(const path& relative) {
  // The test is by text alone: "a/../b" is refused although it would stay inside, and so is "a/",
  // whose last component is "." or empty.
  if (relative.empty() || relative.has_root_path()) return false;
  return std::all_of(relative.begin(), relative.end(), [](const path& part) { return IsPlainName(part.string()); });
}

bool IsPlainName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool IsAtOrBelow(const path& entry, const path& folder) {
  auto part = entry.begin();
  // Whole components are compared, so "lib/ab" is not below "lib/a". An empty `folder` has no
  // component to fail on and holds every entry.
  for (const path& level : folder) {
    if (part == entry.end() || *part != level) return false;
    ++part;
  }
  return true;
}

path Reparented(const path& entry, const path& from, const path& to) {
  path moved = to;
  auto part = entry.begin();
  // Components are counted off, not compared, so the caller must know that `entry` is below
  // `from`. With "a/b/c", from "a" to "x/y", one is skipped and "x/y/b/c" results; an entry equal
  // to `from` gives `to`.
  for (auto level = from.begin(); level != from.end() && part != entry.end(); ++level) ++part;
  for (; part != entry.end(); ++part) moved /= *part;
  return moved;
}

bool IsOnDisk(const path& libraryPath) {
  return FileSystem::IsFile(libraryPath, NQ::Location::ProgramData) ||
         FileSystem::IsDirectory(libraryPath, NQ::Location::ProgramData);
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
  path root = FileSystem::GetAbsolutePath("", kLibraryPathsWhere).lexically_normal();
  // A root with a trailing separator ends in a "." component.
  if (root.filename() == ".") root = root.parent_path();
  // Purely lexical, without touching the disk. A path outside the root comes out with leading ".."
  // components, which IsContained refuses.
  return absolute.lexically_normal().lexically_relative(root);
}

void MoveIndex(std::map<path, int32_t>& indices, const path& libraryPath, const path& absoluteParent,
               int32_t newIndex, int32_t oldIndex) {
  indices[libraryPath] = newIndex;
  const path parent = libraryPath.parent_path();
  for (const std::string& name : ListFolderNames(absoluteParent)) {
    const path sibling = parent / name;
    if (sibling == libraryPath) continue;
    int32_t& index = indices[sibling];
    // With A0 B1 C2 D3, moving D from 3 to 1 raises B to 2 and C to 3. Moving A from 0 to 2 takes
    // the other branch and lowers B to 0 and C to 1. Equal places shift nothing.
    if (newIndex <= index && index < oldIndex) {
      ++index;
    } else if (oldIndex < index && index <= newIndex) {
      --index;
    }
  }
}

std::vector<ScannedEntry> ScanFolder(const path& absoluteFolder, LinkedFolders linked) {
  std::vector<ScannedEntry> found;
  std::vector<path> walked;
  ScanInto(absoluteFolder, linked, walked, found);
  return found;
}

}  // namespace LibraryPaths
