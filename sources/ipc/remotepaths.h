#pragma once
// The folders a remote command may name. Paths from a peer are resolved
// (symbolic links followed, "." and ".." taken out) and taken only inside
// one of the allowed folders: the setting "remoteAllowedFolders" (folders
// separated by ";"), or when it is empty the user's documents folder and
// the engine's own data folder, where its projects live.
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace RemotePaths {

std::vector<boost::filesystem::path> AllowedFolders();
// The resolved path when it lies inside one of `allowed` (resolved too);
// empty otherwise, or for an empty or relative path.
std::optional<boost::filesystem::path> Confine(const std::string& path,
                                               const std::vector<boost::filesystem::path>& allowed);
inline std::optional<boost::filesystem::path> Confine(const std::string& path) {
  return Confine(path, AllowedFolders());
}

}  // namespace RemotePaths
