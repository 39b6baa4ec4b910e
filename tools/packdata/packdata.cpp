// Packs the engine's resource tree into the data archive the engine mounts at
// start-up:
//   packdata <archive> <resource folder> [file | name=file ...]
// Every folder and file below the resource folder is stored under its path
// relative to the folder (folders first); each further file is stored under
// its own name, or under `name` (a path in the archive whose folder the
// resource tree has) when given as name=file. Entries are
// deflated and scrambled with the archive password of the settings' built-in
// constants, in name order so that equal inputs give equal archives.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"

namespace fs = boost::filesystem;

namespace {

constexpr int kDeflate = 8;

// The folders below `folder` as archive names ending in a slash, sorted, so
// that a parent comes before its children: the reader files each entry under
// a folder entry it has already seen.
std::vector<std::string> ListFolders(const fs::path& folder) {
  std::vector<std::string> folders;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (fs::is_directory(it->path()))
      folders.push_back(fs::relative(it->path(), folder).generic_string() + "/");
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// (name in the archive, file on disk), sorted by name.
std::vector<std::pair<std::string, fs::path>> ListFiles(const fs::path& folder,
                                                        const std::vector<std::string>& extra) {
  std::vector<std::pair<std::string, fs::path>> entries;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    if (fs::is_regular_file(it->path()))
      entries.emplace_back(fs::relative(it->path(), folder).generic_string(), it->path());
  }
  for (const std::string& argument : extra) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos)
      entries.emplace_back(fs::path(argument).filename().string(), argument);
    else
      entries.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <archive> <resource folder> [file | name=file ...]\n", argv[0]);
    return 2;
  }
  const fs::path archive = argv[1];
  const std::vector<std::string> extra(argv + 3, argv + argc);
  const fs::path temp = archive.string() + ".part";
  const std::string password = ConfigManager::GetDataArchivePassword();
  bool ok = true;
  {
    NQ::FileHandle out(new NQ::DiskFile(temp, NQ::IFile::FILE_WRITE), temp);
    if (!out.Valid()) {
      std::fprintf(stderr, "packdata: cannot write %s\n", temp.c_str());
      return 1;
    }
    NQ::ZipWriter writer(out, password.c_str());
    for (const std::string& name : ListFolders(argv[2])) {
      if (!writer.AddDirectory(name.c_str(), true)) {
        std::fprintf(stderr, "packdata: cannot add %s\n", name.c_str());
        ok = false;
      }
    }
    for (const auto& [name, path] : ListFiles(argv[2], extra)) {
      NQ::FileHandle source(new NQ::DiskFile(path, NQ::IFile::FILE_READ), path);
      if (!source.Valid() || !writer.AddFile(name, source, kDeflate, true)) {
        std::fprintf(stderr, "packdata: cannot add %s\n", path.c_str());
        ok = false;
      }
    }
    ok = writer.Close() && ok;
  }
  boost::system::error_code error;
  if (ok) fs::rename(temp, archive, error);
  if (!ok || error) {
    fs::remove(temp, error);
    std::fprintf(stderr, "packdata: %s was not written\n", archive.c_str());
    return 1;
  }
  return 0;
}
