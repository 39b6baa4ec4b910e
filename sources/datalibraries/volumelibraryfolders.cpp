// The library folders and the renaming of projects with their side files.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "datalibraries/volumelibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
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

std::string MaskFileName(const std::string& stem, const std::string& experiment) {
  return experiment == "default" ? stem + ".vqk" : stem + "_" + experiment + ".vqk";
}

// An old and a new name in the project's folder.
using Move = std::pair<std::string, std::string>;

// Each experiment's mask and mask backup, read from the project before it
// moves; none (logged) when its database cannot be read.
std::vector<Move> MaskMoves(const std::string& projectPath, const std::string& oldStem, const std::string& newName) {
  std::vector<std::string> experiments;
  try {
    experiments = ProjectIO::OpenProject(projectPath).GetDBAccessor().GetDirectories();
  } catch (const std::exception& error) {
    Log(1, "The masks of %s were not renamed: %s", projectPath.c_str(), error.what());
    return {};
  }
  std::vector<Move> moves;
  for (const std::string& experiment : experiments) {
    const std::string from = MaskFileName(oldStem, experiment);
    const std::string to = MaskFileName(newName, experiment);
    moves.emplace_back(from, to);
    moves.emplace_back(from.substr(0, from.size() - 4) + ".mib", to.substr(0, to.size() - 4) + ".mib");
  }
  return moves;
}

// The project file first, then its side files, its mesh and metadata
// folders (or the renamed project would rebuild its database from the pack
// and leave the old one behind) and its masks.
std::vector<Move> ProjectMoves(const boost::filesystem::path& oldPath, const std::string& newName) {
  const std::string oldStem = oldPath.stem().string();
  std::vector<Move> moves{{oldPath.filename().string(), newName + ".vqg"}};
  for (const char* extension : {".vqm", ".bak", ".meshz"}) moves.emplace_back(oldStem + extension, newName + extension);
  for (const char* suffix : {"_meshes", "_metadata"}) moves.emplace_back(oldStem + suffix, newName + suffix);
  for (Move& mask : MaskMoves(oldPath.string(), oldStem, newName)) moves.push_back(std::move(mask));
  return moves;
}

bool IsThere(const std::string& name) {
  return FileSystem::IsFile(name, NQ::Location::WorkingDir) || FileSystem::IsDirectory(name, NQ::Location::WorkingDir);
}

// Renames in `folder` each move whose old name is there (a project need
// not have every side file). A project's files stay together under one
// name: when a new name is taken (a rename would replace that file) or a
// rename fails, the ones made are undone and the answer is false, logged
// with the file.
bool RenameTogether(const std::string& folder, const std::vector<Move>& moves) {
  std::vector<Move> present;
  for (const Move& move : moves) {
    if (!IsThere(folder + move.first)) continue;
    if (IsThere(folder + move.second)) {
      LOG_WARNING("The project was not renamed: %s%s already exists", folder.c_str(), move.second.c_str());
      return false;
    }
    present.push_back(move);
  }
  for (size_t done = 0; done < present.size(); ++done) {
    const Move& move = present[done];
    if (FileSystem::Rename(folder + move.first, folder + move.second, NQ::Location::WorkingDir)) continue;
    LOG_WARNING("The project was not renamed: %s%s could not be renamed to %s: %s", folder.c_str(),
                move.first.c_str(), move.second.c_str(), NQ::Storage::LastFailureText().c_str());
    while (done-- > 0) {
      FileSystem::Rename(folder + present[done].second, folder + present[done].first, NQ::Location::WorkingDir);
    }
    return false;
  }
  return true;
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
  if (newPath != oldEntry.path && !RenameTogether(folder, ProjectMoves(oldPath, newName))) return "";
  m_entries.erase(old);
  m_entries[newName] = renamed;
  for (auto& [hash, name] : m_hashes) {
    if (name == oldStem) {
      name = newName;
      break;
    }
  }
  SaveLibrary();
  if (m_renameListener && newName != oldEntry.name) m_renameListener(oldEntry.name, newName);
  return newPath;
}
