// The operations of SupplementalLibrary that remove, rename, move and
// reorder entries, keeping the records in step with the folders on disk and
// the indices of each folder in order.
#include <exception>

#include "datalibraries/librarypaths.h"
#include "datalibraries/supplementallibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using path = SupplementalLibrary::path;
using LibraryPaths::ListFolderNames;
constexpr NQ::Location::Type kSupplementalEditsWhere = NQ::Location::ProgramData;

// Library paths come from the hosts: one outside "supplemental" must not
// reach a delete or a rename.
bool RefusedSupplementalPath(const path& libraryPath, const char* operation) {
  if (IsSupplementalLibraryPath(libraryPath)) return false;
  LOG_WARNING("%s refused a path outside the supplemental library: %s", operation, libraryPath.string().c_str());
  return true;
}

}  // namespace

void SupplementalLibrary::CloseGap(const path& entry, int32_t removedIndex) {
  const path parent = entry.parent_path();
  for (const std::string& name : ListFolderNames(Absolute(parent))) {
    if (name == entry.filename().string()) continue;
    int32_t& index = m_indices[parent / name];
    if (index > removedIndex) --index;
  }
}

void SupplementalLibrary::MoveIndex(const path& from, const path& to) {
  const auto entry = m_indices.find(from);
  if (entry == m_indices.end()) return;
  const int32_t index = entry->second;
  m_indices.erase(entry);
  m_indices[to] = index;
}

void SupplementalLibrary::RemoveFile(const path& libraryPath) {
  if (RefusedSupplementalPath(libraryPath, "RemoveFile")) return;
  // An entry without an index has no place among its siblings: nobody moves.
  const auto entry = m_indices.find(libraryPath);
  if (entry != m_indices.end()) {
    const int32_t removed = entry->second;
    m_indices.erase(entry);
    CloseGap(libraryPath, removed);
  }
  if (FileSystem::IsDirectory(libraryPath, kSupplementalEditsWhere)) {
    LibraryPaths::EraseFirst(m_folders, libraryPath);
    std::vector<path> folders;
    std::vector<path> files;
    CollectFolderContents(Absolute(libraryPath), folders, files);
    for (const path& folder : folders) {
      LibraryPaths::EraseFirst(m_folders, folder);
      m_indices.erase(folder);
    }
    for (const path& file : files) {
      LibraryPaths::EraseFirst(m_files[GetFileFormat(file)], file);
      m_indices.erase(file);
    }
  } else {
    LibraryPaths::EraseFirst(m_files[GetFileFormat(libraryPath)], libraryPath);
    LibraryPaths::EraseFirst(m_activeFiles, libraryPath);
  }
  FileSystem::Delete(libraryPath, kSupplementalEditsWhere);
  ChangedActiveFiles();
}

void SupplementalLibrary::RenameFile(const path& oldPath, const path& newPath) {
  if (RefusedSupplementalPath(oldPath, "RenameFile") || RefusedSupplementalPath(newPath, "RenameFile")) return;
  // The file system's rename replaces a file in the way: the user's file
  // there would be lost.
  if (LibraryPaths::IsOnDisk(newPath)) {
    LOG_WARNING("%s cannot be renamed to %s: that name is taken", oldPath.string().c_str(), newPath.string().c_str());
    return;
  }
  const bool isFolder = FileSystem::IsDirectory(oldPath, kSupplementalEditsWhere);
  if (isFolder && LibraryPaths::IsAtOrBelow(newPath, oldPath)) {
    LOG_WARNING("The supplemental folder %s cannot move into itself (%s)", oldPath.string().c_str(),
                newPath.string().c_str());
    return;
  }
  std::vector<path> folders;
  std::vector<path> files;
  if (isFolder) CollectFolderContents(Absolute(oldPath), folders, files);
  // The records follow only a rename that happened; an entry that is on
  // disk nowhere is renamed in the records alone.
  if (LibraryPaths::IsOnDisk(oldPath) && !FileSystem::Rename(oldPath, newPath, kSupplementalEditsWhere)) {
    LOG_WARNING("%s could not be renamed to %s", oldPath.string().c_str(), newPath.string().c_str());
    return;
  }
  if (isFolder) {
    for (const path& folder : folders) {
      const path moved = LibraryPaths::Reparented(folder, oldPath, newPath);
      MoveIndex(folder, moved);
      if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
        LibraryPaths::EraseFirst(m_folders, folder);
        m_folders.push_back(moved);
      }
    }
    for (const path& file : files) {
      const path moved = LibraryPaths::Reparented(file, oldPath, newPath);
      std::vector<path>& listed = m_files[GetFileFormat(file)];
      LibraryPaths::EraseFirst(listed, file);
      MoveIndex(file, moved);
      listed.push_back(moved);
    }
    MoveIndex(oldPath, newPath);
    LibraryPaths::EraseFirst(m_folders, oldPath);
    m_folders.push_back(newPath);
  } else {
    // The new name stays in the old format's list until the next reload
    // classifies it again.
    std::vector<path>& listed = m_files[GetFileFormat(oldPath)];
    LibraryPaths::EraseFirst(listed, oldPath);
    listed.push_back(newPath);
    MoveIndex(oldPath, newPath);
  }
  ChangedActiveFiles();
}

void SupplementalLibrary::MoveFilePath(const path& oldPath, const path& newPath, int newIndex) {
  if (RefusedSupplementalPath(oldPath, "MoveFilePath") || RefusedSupplementalPath(newPath, "MoveFilePath")) return;
  const auto entry = m_indices.find(newPath);
  if (entry != m_indices.end()) CloseGap(oldPath, entry->second);
  const path newParent = newPath.parent_path();
  for (const std::string& name : ListFolderNames(Absolute(newParent))) {
    const auto sibling = m_indices.find(newParent / name);
    if (sibling == m_indices.end() || sibling->first == newPath) continue;
    if (sibling->second >= newIndex) ++sibling->second;
  }
  m_indices[newPath] = newIndex;
  ChangedActiveFiles();
}

void SupplementalLibrary::UpdateIndex(int newIndex, int oldIndex, const path& libraryPath) {
  if (newIndex == oldIndex) return;
  if (RefusedSupplementalPath(libraryPath, "UpdateIndex")) return;
  LibraryPaths::MoveIndex(m_indices, libraryPath, Absolute(libraryPath.parent_path()), newIndex, oldIndex);
  ChangedActiveFiles();
}
