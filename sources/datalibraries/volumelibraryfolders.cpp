// The library folders and the renaming of projects with their side files.
#include <algorithm>

#include "datalibraries/volumelibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"

namespace {

using NQ::FileSystem;

bool FolderStartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// `text` with its leading `from` replaced by `to`.
std::string Rebased(const std::string& text, const std::string& from, const std::string& to) {
  return to + text.substr(from.size());
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Renames are skipped quietly when the source is missing: a project need
// not have every side file.
void RenameIn(const std::string& folder, const std::string& from, const std::string& to) {
  FileSystem::Rename(folder + from, folder + to, NQ::Location::WorkingDir);
}

std::string MaskFileName(const std::string& stem, const std::string& experiment) {
  return experiment == "default" ? stem + ".vqk" : stem + "_" + experiment + ".vqk";
}

void RenameMasks(const std::string& folder, const std::string& newPath, const std::string& oldStem,
                 const std::string& newName) {
  std::vector<std::string> experiments;
  try {
    experiments = ProjectIO::OpenProject(newPath).GetDBAccessor().GetDirectories();
  } catch (const std::exception& error) {
    Log(1, "The masks of %s were not renamed: %s", newPath.c_str(), error.what());
    return;
  }
  for (const std::string& experiment : experiments) {
    const std::string from = MaskFileName(oldStem, experiment);
    const std::string to = MaskFileName(newName, experiment);
    RenameIn(folder, from, to);
    RenameIn(folder, from.substr(0, from.size() - 4) + ".mib", to.substr(0, to.size() - 4) + ".mib");
  }
}

}  // namespace

bool VolumeLibrary::IsBelow(const std::string& folder, const std::string& parent) {
  return FolderStartsWith(folder, parent + "\\");
}

std::vector<std::string> VolumeLibrary::GetFolders(bool synced) const { return synced ? m_syncedFolders : m_folders; }

void VolumeLibrary::AddFolder(const std::string& folder, bool synced, bool save) {
  DeleteFolder(folder, false, synced, save);
  (synced ? m_syncedFolders : m_folders).push_back(folder);
  AddMandatoryProjects();
  if (save) SaveLibrary();
}

void VolumeLibrary::DeleteFolder(const std::string& folder, bool deleteEntries, bool synced, bool save) {
  std::vector<std::string>& folders = synced ? m_syncedFolders : m_folders;
  folders.erase(std::remove_if(folders.begin(), folders.end(),
                               [&](const std::string& f) { return f == folder || IsBelow(f, folder); }),
                folders.end());
  if (deleteEntries) {
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
      const std::string& shown = entry->second.displayPath;
      if (shown != folder && !IsBelow(shown, folder)) {
        ++entry;
      } else if (!synced && entry->second.mandatory) {
        entry->second.displayPath.clear();
        ++entry;
      } else {
        entry = m_entries.erase(entry);
      }
    }
  }
  if (save) SaveLibrary();
}

void VolumeLibrary::UpdateFolder(const std::string& oldFolder, const std::string& newFolder, bool synced) {
  std::vector<std::string>& folders = synced ? m_syncedFolders : m_folders;
  if (std::find(folders.begin(), folders.end(), newFolder) != folders.end()) return;
  for (std::string& folder : folders) {
    if (folder == oldFolder || IsBelow(folder, oldFolder)) folder = Rebased(folder, oldFolder, newFolder);
  }
  for (auto& [name, entry] : m_entries) {
    const std::string& shown = entry.displayPath;
    if (shown == oldFolder || IsBelow(shown, oldFolder)) entry.displayPath = Rebased(shown, oldFolder, newFolder);
  }
  SaveLibrary();
}

VolumeLibrary::LibraryEntry VolumeLibrary::CreateEntryFromPath(const std::string& path, const std::string& name,
                                                               const std::string& folder, bool synced) {
  LibraryEntry entry;
  entry.path = path;
  entry.name = name;
  const std::vector<std::string>& folders = synced ? m_syncedFolders : m_folders;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) AddFolder(folder, synced, true);
  entry.displayPath = folder;
  return entry;
}

std::string VolumeLibrary::RenameEntry(const std::string& newName, const std::string& projectPath) {
  const auto old = std::find_if(m_entries.begin(), m_entries.end(),
                                [&](const auto& pair) { return pair.second.path == projectPath; });
  if (old == m_entries.end()) return "";
  const LibraryEntry oldEntry = old->second;
  const boost::filesystem::path oldPath(oldEntry.path);
  const std::string folder = oldPath.has_parent_path() ? oldPath.parent_path().string() + "/" : std::string();
  const std::string oldStem = oldPath.stem().string();
  const bool imaris = oldEntry.path.size() >= 3 && oldEntry.path.compare(oldEntry.path.size() - 3, 3, "ims") == 0;
  const std::string newPath = imaris ? oldEntry.path : folder + newName + ".vqg";

  // A rename never replaces another project or another entry: either would
  // lose the user's data behind it.
  if (!IsPlainFileName(newName)) {
    LOG_WARNING("A project cannot be renamed to \"%s\"", newName.c_str());
    return "";
  }
  if (newName != oldEntry.name && HasEntry(newName)) {
    LOG_WARNING("A project named %s is already in the library", newName.c_str());
    return "";
  }
  if (newPath != oldEntry.path && FileSystem::IsFile(newPath, NQ::Location::WorkingDir)) {
    LOG_WARNING("The project file %s already exists", newPath.c_str());
    return "";
  }

  LibraryEntry renamed = oldEntry;
  renamed.path = newPath;
  renamed.name = newName;
  renamed.mandatory = false;
  if (newPath != oldEntry.path) {
    RenameIn(folder, oldPath.filename().string(), newName + ".vqg");
    for (const char* extension : {".vqm", ".bak", ".meshz"}) RenameIn(folder, oldStem + extension, newName + extension);
    // The metadata database's own folder follows too, or the renamed
    // project would rebuild it from the pack and leave the old one behind.
    for (const char* suffix : {"_meshes", "_metadata"}) RenameIn(folder, oldStem + suffix, newName + suffix);
    RenameMasks(folder, newPath, oldStem, newName);
  }
  m_entries.erase(old);
  m_entries[newName] = renamed;
  for (auto& [hash, name] : m_hashes) {
    if (name == oldStem) {
      name = newName;
      break;
    }
  }
  SaveLibrary();
  return newPath;
}
