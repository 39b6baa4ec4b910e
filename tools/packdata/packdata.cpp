// Packs the engine's resource tree into the data archive the engine mounts at
// start-up:
//   packdata <archive> <resource folder> [file | folder | name=file ...]
// Every folder and file below the resource folder is stored under its path
// relative to the folder (folders first); each further file is stored under
// its own name, or under `name` (a path in the archive whose folder the
// resource tree has) when given as name=file; each further folder is merged
// in as the resource folder is (the build adds the shader variants it
// generates this way). Entries are
// deflated and scrambled with the archive password of the settings' built-in
// constants, in name order so that equal inputs give equal archives.
#include <algorithm>
#include <cstdio>
#include <set>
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

// The folders below each tree as archive names ending in a slash, sorted, so
// that a parent comes before its children: the reader files each entry under
// a folder entry it has already seen.
// A folder present in several trees is stored once.
std::set<std::string> ListFolders(const std::vector<fs::path>& trees) {
  std::set<std::string> folders;
  for (const fs::path& folder : trees) {
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
      if (fs::is_directory(it->path())) folders.insert(fs::relative(it->path(), folder).generic_string() + "/");
    }
  }
  return folders;
}

// (name in the archive, file on disk), sorted by name.
std::vector<std::pair<std::string, fs::path>> ListFiles(
    const std::vector<fs::path>& trees, const std::vector<std::pair<std::string, fs::path>>& files) {
  std::vector<std::pair<std::string, fs::path>> entries;
  for (const fs::path& folder : trees) {
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
      if (fs::is_regular_file(it->path()))
        entries.emplace_back(fs::relative(it->path(), folder).generic_string(), it->path());
    }
  }
  entries.insert(entries.end(), files.begin(), files.end());
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <archive> <resource folder> [file | folder | name=file ...]\n",
                 argv[0]);
    return 2;
  }
  const fs::path archive = argv[1];
  std::vector<fs::path> trees{argv[2]};
  std::vector<std::pair<std::string, fs::path>> files;
  for (int i = 3; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      files.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    } else if (fs::is_directory(argument)) {
      trees.emplace_back(argument);
    } else {
      files.emplace_back(fs::path(argument).filename().string(), argument);
    }
  }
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
    for (const std::string& name : ListFolders(trees)) {
      if (!writer.AddDirectory(name.c_str(), true)) {
        std::fprintf(stderr, "packdata: cannot add %s\n", name.c_str());
        ok = false;
      }
    }
    for (const auto& [name, path] : ListFiles(trees, files)) {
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
