#pragma once
// The folders a remote command may name. Paths from a peer are resolved
// (symbolic links followed, "." and ".." taken out) and taken only inside
// one of the allowed folders: the setting "remoteAllowedFolders" (folders
// separated by ";"), or when it is empty the user's documents folder and
// the engine's own data folder, where its projects live.
//
// A file a command reads or writes for a peer is opened with OpenConfined:
// the check alone cannot hold, since a link may sit at the last component
// (left unresolved when it dangles) or replace a component between the
// check and the open.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqfile.h"
#include "nqframework/nqfilesystem/nqheldpath.h"

namespace RemotePaths {

std::vector<boost::filesystem::path> AllowedFolders();
// The resolved path when it lies inside one of `allowed` (resolved too);
// empty otherwise, or for an empty or relative path.
std::optional<boost::filesystem::path> Confine(const std::string& path,
                                               const std::vector<boost::filesystem::path>& allowed);
inline std::optional<boost::filesystem::path> Confine(const std::string& path) {
  return Confine(path, AllowedFolders());
}
// The file at `path` when Confine takes it, opened below the allowed folder
// that holds it without following a symbolic link at any component below
// that folder; an invalid handle otherwise.
NQ::FileHandle OpenConfined(const std::string& path, NQ::IFile::MODE mode,
                            const std::vector<boost::filesystem::path>& allowed);
inline NQ::FileHandle OpenConfined(const std::string& path, NQ::IFile::MODE mode) {
  return OpenConfined(path, mode, AllowedFolders());
}
// What WriteConfined did: refused the path (not confined, its folder not
// there, a link or a folder at the file's place), failed to write (why in
// `failure`), or wrote the file.
struct ConfinedWrite {
  bool refused = false;
  std::string failure;
  bool Written() const { return !refused && failure.empty(); }
};
// Writes `bytes` to the file at `path` when Confine takes it: into a new
// file beside it, opened as OpenConfined opens, synced and then renamed over
// it, so a write that fails (a full disk) leaves the file that was there as
// it was, and nothing beside it.
ConfinedWrite WriteConfined(const std::string& path, std::string_view bytes,
                            const std::vector<boost::filesystem::path>& allowed);
inline ConfinedWrite WriteConfined(const std::string& path, std::string_view bytes) {
  return WriteConfined(path, bytes, AllowedFolders());
}
// The folder at `path` when Confine takes it, opened and held below the
// allowed folder that holds it in the same way (its missing levels made
// first when `createMissing`); an invalid one otherwise. What is then done
// below it goes through the held folder, never by name from the top.
NQ::HeldPath OpenConfinedFolder(const std::string& path, bool createMissing,
                                const std::vector<boost::filesystem::path>& allowed);
inline NQ::HeldPath OpenConfinedFolder(const std::string& path, bool createMissing) {
  return OpenConfinedFolder(path, createMissing, AllowedFolders());
}

}  // namespace RemotePaths
