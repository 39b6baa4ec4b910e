/*
 * Ties file access by path to a list of allowed folders. Locate resolves the given path, finds the
 * first allowed folder that contains it and splits it into that folder and the rest. The opening
 * and writing functions pass these two parts on, so the file is opened relative to the allowed
 * folder, while Confine returns just the resolved name. A path that fits no folder gives an empty
 * result or a refusal.
 */
#include "ipc/remotepaths.h"

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqfilesystem/systemfolders.h"
#include "ipc/channel/remotearguments.h"

namespace RemotePaths {
namespace {

// weakly_canonical resolves the part of the path that exists and appends the rest, so a file still
// to be created can be checked too.
std::optional<boost::filesystem::path> Resolve(const boost::filesystem::path& path) {
  boost::system::error_code error;
  boost::filesystem::path resolved = boost::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return resolved.lexically_normal();
}

// Compares whole components, not characters: "/data/ab" is not inside "/data/a", but "/data/a/b"
// is. A folder counts as inside itself.
bool Inside(const boost::filesystem::path& path, const boost::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty() || *f == ".") continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Where a confined path lies: resolved, and as an allowed folder (resolved)
// and the rest.
struct Confinement {
  boost::filesystem::path resolved;
  boost::filesystem::path folder;
  // For "/data/x/../y.tif" under "/data", with no links, this is "y.tif"; it is "." when the path
  // is the allowed folder itself.
  boost::filesystem::path inside;
};

std::optional<Confinement> Locate(const std::string& path, const std::vector<boost::filesystem::path>& allowed) {
  const boost::filesystem::path given(path);
  // A relative path would depend on the process's working directory, so it is refused.
  if (path.empty() || !given.is_absolute()) return std::nullopt;
  const auto resolved = Resolve(given);
  if (!resolved) return std::nullopt;
  // The first match wins, so with nested allowed folders their order decides which becomes the
  // base. One that cannot be resolved is passed over.
  for (const boost::filesystem::path& folder : allowed) {
    const auto resolvedFolder = Resolve(folder);
    if (resolvedFolder && resolvedFolder->is_absolute() && Inside(*resolved, *resolvedFolder))
      return Confinement{*resolved, *resolvedFolder, resolved->lexically_relative(*resolvedFolder)};
  }
  return std::nullopt;
}

}  // namespace

std::vector<boost::filesystem::path> AllowedFolders() {
  std::vector<boost::filesystem::path> folders;
  for (const std::string& folder :
       RemoteArguments::SplitFields(ConfigManager::GetStringVariable("remoteAllowedFolders"), ';')) {
    // Empty entries are dropped, so "/a;;/b" gives two folders. A setting with nothing but
    // separators falls through to the defaults below.
    if (!folder.empty()) folders.emplace_back(folder);
  }
  if (!folders.empty()) return folders;
  for (auto location : {NQ::Location::Documents, NQ::Location::LocalAppData}) {
    boost::filesystem::path folder = NQ::QuerySystemFolder(location);
    if (!folder.empty()) folders.push_back(location == NQ::Location::Documents ? folder : folder / "Velquor");
  }
  // May be empty when neither system folder is known; Locate then finds no match and refuses every
  // path.
  return folders;
}

std::optional<boost::filesystem::path> Confine(const std::string& path,
                                               const std::vector<boost::filesystem::path>& allowed) {
  const auto confinement = Locate(path, allowed);
  if (!confinement) return std::nullopt;
  return confinement->resolved;
}

NQ::FileHandle OpenConfined(const std::string& path, NQ::IFile::MODE mode,
                            const std::vector<boost::filesystem::path>& allowed) {
  const auto confinement = Locate(path, allowed);
  if (!confinement) return NQ::FileHandle();
  return NQ::FileSystem::OpenFileBeneath(confinement->folder, confinement->inside, mode);
}

NQ::HeldPath OpenConfinedFolder(const std::string& path, bool createMissing,
                                const std::vector<boost::filesystem::path>& allowed) {
  const auto confinement = Locate(path, allowed);
  if (!confinement) return NQ::HeldPath();
  // The allowed folder itself is "." below itself.
  const boost::filesystem::path inside = confinement->inside == "." ? boost::filesystem::path() : confinement->inside;
  return NQ::HeldPath::OpenFolder(confinement->folder, inside, createMissing);
}

ConfinedWrite WriteConfined(const std::string& path, std::string_view bytes,
                            const std::vector<boost::filesystem::path>& allowed) {
  const ConfinedWrite refused{true, ""};
  const auto confinement = Locate(path, allowed);
  if (!confinement || confinement->inside == ".") return refused;
  const std::string name = confinement->inside.filename().string();
  const NQ::HeldPath folder = NQ::HeldPath::OpenFolder(confinement->folder, confinement->inside.parent_path(), false);
  // An invalid folder is mapped to kOther, so the one test below refuses it together with targets
  // that exist but are not files.
  const NQ::HeldPath::Kind kind = folder.Valid() ? folder.KindOf(name) : NQ::HeldPath::Kind::kOther;
  if (kind != NQ::HeldPath::Kind::kMissing && kind != NQ::HeldPath::Kind::kFile) return refused;
  NQ::Storage& storage = NQ::Storage::Current();
  // The bytes go to a sibling first, ".a.cfg.writing" for "a.cfg", and take the target's name only
  // after a complete write and sync. Until then an existing file keeps its content.
  const std::string temporary = "." + name + ".writing";
  std::unique_ptr<NQ::StorageFile> file =
      storage.OpenBeneath(folder.Path(), temporary, NQ::Storage::OpenMode::kTruncate);
  bool written = file && file->WriteAt(0, bytes.data(), bytes.size()) && file->Sync();
  // Closes the file before it is renamed or removed.
  file.reset();
  written = written && storage.ReplaceFile(folder.Path() / temporary, folder.Path() / name);
  if (written) return ConfinedWrite{};
  // The failure text is fetched before the clean-up, whose own storage calls could otherwise
  // change it.
  const ConfinedWrite failed{false, NQ::Storage::LastFailureText()};
  folder.RemoveAll(temporary);
  return failed;
}

}  // namespace RemotePaths
