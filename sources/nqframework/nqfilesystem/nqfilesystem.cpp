/*
 * Turns a name and a Location into a disk path or an open file, and builds the copy, listing, time
 * and folder operations on that. Resource lookups walk two process-wide lists, the archives and
 * then the search folders, and the first hit wins; names in other locations are mapped to a disk
 * path by Resolve. GetFileList differs in trying its folder as a plain disk path before either
 * list. Files are found and changed through Storage::Current(), while locks, birth times and
 * permissions are asked of the operating system.
 */
#include "nqframework/nqfilesystem/nqfilesystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/systemfolders.h"
#include "nqframework/nqbase/nqlog.h"
#include "misc/textencodings.h"
#include "misc/wildcards.h"

namespace NQ {

namespace {

namespace fs = boost::filesystem;

constexpr const char* kEngineFolderName = "Velquor";

bool IsRegularFile(const fs::path& name) { return Storage::Current().IsFile(name); }

bool IsFolder(const fs::path& name) { return Storage::Current().IsFolder(name); }

bool Exists(const fs::path& name) { return Storage::Current().Exists(name); }

// The throwing form the folder-creating operations promise.
void CreateFolders(const fs::path& folder) {
  if (!Storage::Current().CreateFolders(folder)) {
    throw fs::filesystem_error(Storage::LastError(), folder,
                               boost::system::errc::make_error_code(boost::system::errc::io_error));
  }
}

// The birth time of a file, where the file system records one.
std::optional<std::pair<int64_t, uint32_t>> CreationTime(const fs::path& file) {
  struct statx info {};
  // Success of the call is not enough: the kernel leaves STATX_BTIME out of the returned mask when
  // the file system keeps no birth time, and the field then means nothing.
  if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
    return std::nullopt;
  return std::make_pair(static_cast<int64_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec);
}

// Another open file description holds a lock: flock (whole-file locks of
// any process, this one included) or a POSIX record lock of another process.
bool HoldsLock(int descriptor) {
  // The test is an attempt to take the lock without waiting, so a failure counts as held. When it
  // succeeds, this descriptor owns the lock for a moment and has to give it back before going on.
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) return true;
  flock(descriptor, LOCK_UN);
  // The zeroed start and length make the query cover the whole file, since length 0 reaches to its
  // end. Asking as a writer conflicts with read and write locks alike; with no conflict the kernel
  // sets l_type to F_UNLCK.
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  return fcntl(descriptor, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

// std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
// 2024-01. The fields are zero-padded from the largest unit to the smallest, which makes the texts
// sort by time.
std::string FormatDateTimeSec(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u_%02u-%02u-%02u",
                static_cast<unsigned>(time.tm_year + 1900), static_cast<unsigned>(time.tm_mon + 1),
                static_cast<unsigned>(time.tm_mday), static_cast<unsigned>(time.tm_hour),
                static_cast<unsigned>(time.tm_min), static_cast<unsigned>(time.tm_sec));
  return text;
}

// Erases the last element equal to `value`, so that nested mounts of the
// same entry come out in the reverse order they went in.
template <typename T>
void EraseLast(std::vector<T>& entries, const T& value) {
  const auto found = std::find(entries.rbegin(), entries.rend(), value);
  // A reverse iterator's base() lies one element behind the one it refers to, hence the step
  // before converting. In {A, B, A}, searching for A stops at index 2; found.base() would be index
  // 3, the end, while next(found).base() is index 2.
  if (found != entries.rend()) entries.erase(std::next(found).base());
}

}  // namespace

FileSystem& FileSystem::GetInstance() {
  static FileSystem instance;
  return instance;
}

void FileSystem::AddResourcesSearchPath(const path& folder) {
  GetInstance().m_searchPaths.push_back(folder);
}

void FileSystem::AddArchive(ZipReaderPtr archive) {
  // A null archive is dropped here because the lookups follow the stored pointers without testing
  // them.
  if (archive) GetInstance().m_archives.push_back(std::move(archive));
}

void FileSystem::RemoveResourcesSearchPath(const path& folder) {
  EraseLast(GetInstance().m_searchPaths, folder);
}

void FileSystem::RemoveArchive(const ZipReaderPtr& archive) {
  EraseLast(GetInstance().m_archives, archive);
}

FileSystem::Mounts FileSystem::GetMounts() {
  return Mounts{GetInstance().m_searchPaths, GetInstance().m_archives};
}

void FileSystem::RestoreMounts(Mounts mounts) {
  GetInstance().m_searchPaths = std::move(mounts.searchPaths);
  GetInstance().m_archives = std::move(mounts.archives);
}

FileSystem::path FileSystem::GetSystemPath(Location::Type location) {
  const path folder = QuerySystemFolder(location);
  // With "." standing in for an unknown system folder, EngineFolder still yields a usable relative
  // path, "./Velquor", rather than one that starts at the engine folder's bare name.
  return folder.empty() ? path(".") : folder;
}

FileSystem::path FileSystem::EngineFolder(Location::Type location) {
  return GetSystemPath(location) / kEngineFolderName;
}

// The disk path of a name in a location other than Resources; an absolute
// name is that path already, as GetAbsolutePath answers.
FileSystem::path FileSystem::Resolve(const path& name, Location::Type location) {
  // Callers deal with Resources before coming here; that location has no single folder, and its
  // name would otherwise be placed below an engine folder.
  return location == Location::WorkingDir || name.is_absolute() ? name : EngineFolder(location) / name;
}

bool FileSystem::ArchiveHas(const path& name) {
  for (const ZipReaderPtr& archive : GetInstance().m_archives)
    if (archive->FileExists(name) || archive->DirExists(name)) return true;
  return false;
}

FileHandle FileSystem::OpenFile(const path& name, IFile::MODE mode, Location::Type location) {
  // The handle carries the path even when the open failed, so callers have to ask Valid() rather
  // than look at the path.
  if (location == Location::WorkingDir) return FileHandle(new DiskFile(name, mode), name);
  if (location != Location::Resources) return OpenInUserFolder(name, mode, location);
  const FileSystem& instance = GetInstance();
  for (const ZipReaderPtr& archive : instance.m_archives) {
    FileHandle entry = archive->OpenFile(name);
    // An archive that cannot supply the entry does not end the search; the next one is tried, and
    // after the last the search folders.
    if (entry.Valid()) return entry;
  }
  for (const path& folder : instance.m_searchPaths) {
    const path full = folder / name;
    // Existence decides, not a successful open, so an earlier folder hides the same name in later
    // ones. It also means a write mode creates nothing new under Resources: a name that is nowhere
    // yet ends in the empty handle.
    if (Exists(full)) return FileHandle(new DiskFile(full, mode), full);
  }
  return FileHandle();
}

FileHandle FileSystem::OpenFile(const std::string& name, IFile::MODE mode, Location::Type location) {
  return OpenFile(path(name), mode, location);
}

FileHandle FileSystem::OpenFile(const char* name, IFile::MODE mode, Location::Type location) {
  return OpenFile(path(name ? name : ""), mode, location);
}

// A name without an extension names a folder: opening it makes sure the
// folder exists (the file open itself fails on it).
FileHandle FileSystem::OpenInUserFolder(const path& name, IFile::MODE mode,
                                        Location::Type location) {
  // This runs whatever the mode, so even a read of a missing file leaves the engine folder and the
  // name's parent folders behind. For an absolute name the engine folder plays no part and only
  // the parent is made.
  if (!name.is_absolute()) CreateFolders(EngineFolder(location));
  const path full = Resolve(name, location);
  CreateFolders(full.parent_path());
  FileHandle file(new DiskFile(full, mode), full);
  if (!name.has_extension() && !name.empty()) CreateFolders(full);
  return file;
}

FileHandle FileSystem::OpenFileBeneath(const path& folder, const path& inside, IFile::MODE mode) {
  auto* file = new DiskFile();
  // The result of the open is not passed on here; the caller learns of a failure from the handle's
  // Valid(). The joined path below is only the handle's label, as the open itself takes the two
  // parts separately.
  file->OpenBeneath(folder, inside, mode);
  return FileHandle(file, folder / inside);
}

FileHandle FileSystem::OpenFileAuto(const path& name, IFile::MODE mode) {
  FileHandle file = OpenFile(name, mode, Location::Resources);
  // A new file opened for writing gets here, because Resources only finds names that exist. The
  // last attempt makes folders on its way and throws when it cannot, so a failed lookup may end in
  // an exception rather than an invalid handle.
  if (!file.Valid()) file = OpenFile(name, mode, Location::WorkingDir);
  if (!file.Valid()) file = OpenFile(name, mode, Location::LocalAppData);
  return file;
}

FileSystem::path FileSystem::GetAbsolutePath(const path& name, Location::Type location) {
  if (name.is_absolute()) return name;
  if (location == Location::WorkingDir) {
    return IsRegularFile(name) || IsFolder(name) ? fs::absolute(name) : path();
  }
  if (location != Location::Resources) return EngineFolder(location) / name;
  // An entry has no disk path of its own, so the relative name is returned as given. Copy depends
  // on this: it passes the result to GetFileList, which looks up archive folders by that same
  // name.
  if (ArchiveHas(name)) return name;
  for (const path& folder : GetInstance().m_searchPaths) {
    // The result is only as absolute as the search folder: one added as "data" gives "data/" and
    // the name.
    const path full = folder / name;
    if (IsRegularFile(full) || IsFolder(full)) return full;
  }
  return path();
}

// Resources: some archive answers `inArchive`, else some search path S has
// S / name answering `onDisk`. Other locations: the resolved path answers
// `onDisk`.
template <class ArchiveTest, class DiskTest>
bool FileSystem::Answers(const path& name, Location::Type location, ArchiveTest inArchive,
                         DiskTest onDisk) {
  if (location != Location::Resources) return onDisk(Resolve(name, location));
  for (const ZipReaderPtr& archive : GetInstance().m_archives)
    if (inArchive(*archive, name)) return true;
  for (const path& folder : GetInstance().m_searchPaths)
    if (onDisk(folder / name)) return true;
  return false;
}

bool FileSystem::IsFile(const path& name, Location::Type location) {
  return Answers(
      name, location, [](const ZipReader& archive, const path& file) { return archive.FileExists(file); },
      IsRegularFile);
}

bool FileSystem::IsDirectory(const path& name, Location::Type location) {
  return Answers(
      name, location, [](const ZipReader& archive, const path& folder) { return archive.DirExists(folder); },
      IsFolder);
}

bool FileSystem::IsNonEmptyFile(const path& name, Location::Type location) {
  if (!IsFile(name, location)) return false;
  if (location == Location::Resources) {
    // The first archive with the entry settles the answer, so an empty entry there gives false
    // even if a search folder holds a longer file of that name.
    for (const ZipReaderPtr& archive : GetInstance().m_archives)
      if (const ZipFileEntry* entry = archive->GetEntry(name)) return entry->uncompressedSize != 0;
  }
  return Storage::Current().Stat(GetAbsolutePath(name, location)).size != 0;
}

bool FileSystem::IsLocal(const path& name, Location::Type location) {
  // A resource that was not found resolves to an empty path, which open refuses, so it answers
  // false without a separate test.
  const int descriptor = open(GetAbsolutePath(name, location).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  const bool queried = fstat(descriptor, &info) == 0;
  close(descriptor);
  return queried;
}

bool FileSystem::IsBeingWritten(const path& file) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool locked = HoldsLock(descriptor);
  close(descriptor);
  return locked;
}

void FileSystem::GetTimes(const path& name, time_t& created, time_t& accessed, time_t& written) {
  path source;
  for (const ZipReaderPtr& archive : GetInstance().m_archives) {
    if (archive->FileExists(name) || archive->DirExists(name)) {
      source = archive->GetFilePath();
      break;
    }
  }
  // The test of source in the loop condition does two jobs: it skips the folders when an archive
  // has matched, and it stops at the first folder that holds the name.
  for (auto folder = GetInstance().m_searchPaths.begin();
       source.empty() && folder != GetInstance().m_searchPaths.end(); ++folder) {
    if (Exists(*folder / name)) source = *folder / name;
  }
  if (source.empty() && Exists(name)) source = name;
  if (source.empty()) return;
  boost::system::error_code error;
  const time_t time = fs::last_write_time(source, error);
  if (error) return;
  created = accessed = written = time;
}

bool FileSystem::MkDir(const path& folder) {
  // canonical throws for a parent that does not exist, so that case raises an error instead of
  // returning false. A folder that is already there returns false. Making the name absolute first
  // gives a bare name such as "saves" the working folder as its parent.
  const path parent = fs::canonical(fs::absolute(folder).parent_path());
  return fs::exists(parent) && !Exists(folder) && Storage::Current().CreateFolder(folder);
}

bool FileSystem::Delete(const path& name, Location::Type location) {
  if (location == Location::Resources) return false;
  const path target = Resolve(name, location);
  return Exists(target) && Storage::Current().RemoveAll(target);
}

bool FileSystem::Rename(const path& from, const path& to, Location::Type location) {
  if (location == Location::Resources) return false;
  const path source = Resolve(from, location);
  // Both names are resolved in the same location, so a move between locations needs an absolute
  // path for one of them.
  return Exists(source) && Storage::Current().Rename(source, Resolve(to, location));
}

bool FileSystem::Copy(const path& source, Location::Type sourceLocation, const path& destination,
                      Location::Type destinationLocation) {
  if (destinationLocation == Location::Resources) return false;
  if (IsFile(source, sourceLocation)) {
    FileHandle input = OpenFile(source, IFile::FILE_READ, sourceLocation);
    std::vector<char> bytes(input.GetSize());
    const size_t position = input.Tell();
    input.Seek(0);
    // An empty file skips the read, which has no buffer to fill, and is still written out as an
    // empty file. A failed read returns before anything at the destination has been touched.
    if (!bytes.empty() && !input.Read(bytes.data(), bytes.size())) return false;
    input.Seek(position);
    // Written beside its name first, a copy that fails leaves a file
    // already there whole.
    const path target = Resolve(destination, destinationLocation);
    Storage& storage = Storage::Current();
    // The folder has to exist before the write, and a failure to make it skips the write. A target
    // "saves/a.dat" is first written as "saves/a.dat.copying".
    return storage.CreateFolders(target.parent_path()) &&
           storage.WriteBesideAndReplace(target.string() + ".copying", target,
                                         std::string_view(bytes.data(), bytes.size()));
  }
  if (!IsDirectory(source, sourceLocation)) return false;
  // The destination folder need not exist yet, so it is resolved without the
  // existence test of GetAbsolutePath; a user location's engine folder is
  // made as OpenFile would make it.
  const bool userLocation = destinationLocation != Location::WorkingDir;
  if (userLocation && !destination.is_absolute()) CreateFolders(EngineFolder(destinationLocation));
  const path target = userLocation ? GetAbsolutePath(destination, destinationLocation)
                                   : fs::absolute(destination);
  // As in MkDir, canonical throws when the destination's parent is missing, which happens before
  // any of the folder's contents are copied.
  if (fs::exists(fs::canonical(fs::absolute(target).parent_path()))) CreateFolders(target);
  std::vector<std::string> names;
  GetFileList(GetAbsolutePath(source, sourceLocation).string() + "/*", names);
  bool whole = true;
  for (const std::string& name : names) {
    // The recursive call stands left of && so that it runs even when an earlier entry failed; the
    // other way round, the first failure would leave out the rest. Subfolders come back through
    // this same function.
    whole = Copy(source / name, sourceLocation, destination / name, destinationLocation) && whole;
  }
  return whole;
}

void FileSystem::GrantAllUsersFilePermission(const path& file) {
  boost::system::error_code error;
  const fs::perms everyone = fs::owner_read | fs::owner_write | fs::group_read | fs::group_write |
                             fs::others_read | fs::others_write;
  const fs::perms search = IsFolder(file) ? fs::owner_exe | fs::group_exe | fs::others_exe
                                          : fs::no_perms;
  // add_perms makes this an addition to the bits already set: a file at 0600 becomes 0666 and a
  // folder at 0700 becomes 0777, while a file that is executable stays so.
  fs::permissions(file, everyone | search | fs::add_perms, error);
}

bool FileSystem::ListFolder(const path& folder, const std::string& pattern, bool skipBusy,
                            std::vector<std::string>& names) {
  std::vector<std::string> entries;
  Storage::Current().List(folder, entries);
  for (const std::string& name : entries) {
    // The pattern is tested first because the lock test opens the file, which is spared for names
    // that would be dropped anyway.
    if (WildCmp(name.c_str(), pattern.c_str()) && !(skipBusy && IsBeingWritten(folder / name)))
      names.push_back(name);
  }
  // True even when no name matched: the answer means the folder was listed, and GetFileList then
  // looks no further.
  return true;
}

bool FileSystem::GetFileList(const std::string& pattern, std::vector<std::string>& names,
                             bool sort) {
  const path full(pattern);
  const path folder = pattern.empty() ? path() : full.parent_path();
  const std::string wildcard = pattern.empty() ? "*" : full.filename().string();
  std::vector<std::string> kept;
  // The first place that has the folder supplies the whole list; results from several places are
  // not merged, and a folder without matches still ends the search.
  bool found = !folder.empty() && IsFolder(folder) && ListFolder(folder, wildcard, true, kept);
  for (auto archive = GetInstance().m_archives.begin();
       !found && archive != GetInstance().m_archives.end(); ++archive) {
    const ZipReader::Directory* node = (*archive)->GetDirectory(folder);
    if (!node) continue;
    for (const auto& entry : node->m_files)
      if (WildCmp(entry.first.c_str(), wildcard.c_str())) kept.push_back(entry.first);
    found = true;
  }
  for (auto search = GetInstance().m_searchPaths.begin();
       !found && search != GetInstance().m_searchPaths.end(); ++search) {
    if (IsFolder(*search / folder)) found = ListFolder(*search / folder, wildcard, false, kept);
  }
  if (!found) return false;
  if (sort) {
    // Times that cannot be read sort first and keep their order among
    // themselves, so the comparison stays a strict weak ordering.
    std::vector<std::pair<std::pair<int64_t, uint32_t>, std::string>> keyed;
    // Each time is read once, before sorting, instead of in every comparison. The names are moved
    // out of kept here and moved back in their new order below.
    for (std::string& name : kept)
      keyed.emplace_back(CreationTime(folder / name).value_or(std::make_pair(int64_t{0}, 0u)),
                         std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) kept[i] = std::move(keyed[i].second);
  }
  // Names are appended, so what the caller already had in the list stays in front and takes no
  // part in the sort. A false return leaves the list untouched.
  names.insert(names.end(), kept.begin(), kept.end());
  return true;
}

bool FileSystem::IsCreatedBefore(const path& folder, const std::string& first,
                                 const std::string& second) {
  const auto a = CreationTime(folder / first);
  const auto b = CreationTime(folder / second);
  // Seconds are compared first and nanoseconds break the tie. If either time is unknown the answer
  // is false, so false in both directions does not prove that the two are equally old.
  return a && b && *a < *b;
}

std::string FileSystem::GenDateTimeSecStr() {
  const time_t now = time(nullptr);
  std::tm local{};
  // The _r form fills a struct of the caller's own, where plain localtime shares one static result
  // between threads.
  localtime_r(&now, &local);
  return FormatDateTimeSec(local);
}

std::string FileSystem::GenDateTimeSecStrGMT() {
  const time_t now = time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return FormatDateTimeSec(utc);
}

std::string FileSystem::GetNativePathString(const path& name) { return name.string(); }

std::string FileSystem::GetNativeParentPathString(const path& name) {
  return name.has_parent_path() ? name.parent_path().string() + "/" : "/";
}

FileSystem::path FileSystem::GetPathFromBytes(const char* utf8) { return path(utf8 ? utf8 : ""); }

void FileSystem::DumpSystemPaths() {
  const std::string line(74, '-');
  Log(0, "%s", line.c_str());
  const std::pair<const char*, Location::Type> shown[] = {
      {"RoamingAppData", Location::RoamingAppData}, {"LocalAppData", Location::LocalAppData},
      {"UserPictures", Location::UserPictures},     {"UserVideos", Location::UserVideos},
      {"ProgramData", Location::ProgramData},       {"ProgramFiles", Location::ProgramFiles},
      {"Temp", Location::Temp}};
  for (const auto& [label, location] : shown)
    Log(0, "%s: %s", label, GetSystemPath(location).c_str());
  Log(0, "%s", line.c_str());
}

}  // namespace NQ
