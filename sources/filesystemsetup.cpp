#include "filesystemsetup.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kArchiveName = "data.nq";

std::atomic<int> g_buildNumber{-1};

boost::filesystem::path ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return boost::filesystem::path(std::string(buffer, static_cast<size_t>(length)));
}

// The shared object that holds the engine's code (the Python module, the C#
// binding's library), or the executable when the engine is linked into it.
boost::filesystem::path EngineModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&DataArchiveCandidates), &info) == 0 || info.dli_fname == nullptr)
    return {};
  boost::system::error_code error;
  const boost::filesystem::path path = boost::filesystem::canonical(info.dli_fname, error);
  return error ? boost::filesystem::path() : path;
}

// The value of "<keyword>: %s": after the keyword and colon, white space is
// skipped and the value runs to the next white space. False without one.
bool ReadKeyword(const std::string& line, const char* keyword, std::string* value) {
  const std::string prefix = std::string(keyword) + ":";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  size_t begin = prefix.size();
  while (begin < line.size() && std::isspace(static_cast<unsigned char>(line[begin]))) ++begin;
  size_t end = begin;
  while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
  if (end == begin) return false;
  *value = line.substr(begin, end - begin);
  return true;
}

// What tells one archive file from another: where it is (absolute), its size
// and when it was last written, and the password it is read with.
struct ArchiveIdentity {
  boost::filesystem::path path;
  uint64_t size = 0;
  std::time_t written = 0;
  std::string password;

  bool operator==(const ArchiveIdentity&) const = default;
};

// The packed archive does not change while the program runs, so the starts
// of one process (every drawing test, a host that starts the engine again)
// share one reader of it and read its directory (some 430 entries, each
// with a header of its own to seek to) once.
// Another file, or the same one rewritten, gets a reader of its own.
NQ::ZipReaderPtr ReadDataArchive(const DataArchiveCandidate& found, const std::string& password) {
  static std::mutex guard;
  static ArchiveIdentity lastIdentity;
  static NQ::ZipReaderPtr lastReader;
  boost::system::error_code error;
  ArchiveIdentity identity{boost::filesystem::absolute(found.path), found.file.GetSize(), 0, password};
  identity.written = boost::filesystem::last_write_time(identity.path, error);
  std::lock_guard<std::mutex> lock(guard);
  if (!error && lastReader && identity == lastIdentity) return lastReader;
  auto reader = std::make_shared<NQ::ZipReader>(found.file, password.c_str());
  if (!reader->IsValid()) return nullptr;
  lastIdentity = error ? ArchiveIdentity{} : identity;
  lastReader = error ? nullptr : reader;
  return reader;
}

}  // namespace

std::vector<boost::filesystem::path> DataArchiveCandidates() {
  std::vector<boost::filesystem::path> candidates;
  const char* named = std::getenv(kDataArchiveVariable);
  if (named != nullptr && *named != '\0') candidates.emplace_back(named);
  candidates.push_back(boost::filesystem::path("..") / kArchiveName);
  candidates.emplace_back(kArchiveName);
  // Beside the program, and where the build puts it for a program two
  // folders down (apps/velquor/velquor).
  const boost::filesystem::path programFolder = ExecutablePath().parent_path();
  candidates.push_back(programFolder / kArchiveName);
  candidates.push_back(programFolder.parent_path().parent_path() / kArchiveName);
  candidates.push_back(programFolder.parent_path() / kArchiveName);
  // Beside a module the engine is loaded from (a host such as
  // /usr/bin/python3 is far from it), and in the folder above it, where the
  // build puts it for python/_pyvelquor.so and lib/libVelquor.so.
  const boost::filesystem::path module = EngineModulePath();
  if (!module.empty() && module != ExecutablePath()) {
    candidates.push_back(module.parent_path() / kArchiveName);
    candidates.push_back(module.parent_path().parent_path() / kArchiveName);
  }
  return candidates;
}

DataArchiveCandidate FindDataArchive() {
  DataArchiveCandidate found;
  for (const boost::filesystem::path& path : DataArchiveCandidates()) {
    found.path = path;
    found.file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    if (found.file.Valid()) break;
  }
  return found;
}

boost::filesystem::path ShippedPythonFolder() {
  if (NQ::FileSystem::IsDirectory("python", NQ::Location::InstallationDir))
    return NQ::FileSystem::GetAbsolutePath("python", NQ::Location::InstallationDir);
  return FindDataArchive().path.parent_path() / "python";
}

void ReadBuildInfo(const std::string& text, BuildInfo& info) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Log(0, "%s", line.c_str());
    std::string value;
    if (ReadKeyword(line, "BUILD", &value)) {
      info.buildNumber = value;
    } else if (ReadKeyword(line, "GIT_DESCRIBE", &value)) {
      info.describe = value;
    }
  }
}

int GetLoadedBuildNumber() { return g_buildNumber.load(); }

void SetLoadedBuildNumber(const std::string& buildNumber) {
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(buildNumber.c_str(), &end, 10);
  const bool numeric = !buildNumber.empty() && *end == '\0' && errno == 0 && number >= 0 &&
                       number <= INT_MAX;
  g_buildNumber = numeric ? static_cast<int>(number) : -1;
}

namespace {

// Warns when the archive VELQUOR_DATA_ARCHIVE names is not the one found:
// the user asked for that file, and another one is used.
void ReportPassedOverNamedArchive(const boost::filesystem::path& found) {
  const char* named = std::getenv(kDataArchiveVariable);
  if (named == nullptr || *named == '\0' || found == named) return;
  boost::system::error_code error;
  const char* reason = boost::filesystem::is_directory(named, error) ? "which is a folder"
                       : !boost::filesystem::exists(named, error)    ? "which does not exist"
                                                                       : "which cannot be opened";
  LOG_WARNING("%s names %s, %s; the data archive is looked for in the usual places", kDataArchiveVariable, named,
              reason);
}

}  // namespace

NQ::ZipReaderPtr MountDataArchive() {
  DataArchiveCandidate zipfile = FindDataArchive();
  ReportPassedOverNamedArchive(zipfile.path);
  if (!zipfile.file.Valid()) {
    std::string places;
    for (const boost::filesystem::path& place : DataArchiveCandidates()) {
      places += (places.empty() ? "" : ", ") + place.string();
    }
    LOG_ERROR("Missing data.nq. Was the build step that packs the resources into data.nq run? "
              "(%s may name the archive; looked at %s)",
              kDataArchiveVariable, places.c_str());
    return nullptr;
  }
  NQ::ZipReaderPtr archive = ReadDataArchive(zipfile, ConfigManager::GetDataArchivePassword());
  if (!archive) {
    LOG_ERROR("The data archive %s could not be read", zipfile.path.string().c_str());
    return nullptr;
  }
  NQ::FileSystem::AddArchive(archive);
  Log(0, "Mounted the data archive %s", zipfile.path.string().c_str());
  return archive;
}

bool LoadPackedSettings() {
  ConfigManager::Init();
  const bool mounted = MountDataArchive() != nullptr;
  ConfigManager::LoadConfig();
  return mounted;
}
