#pragma once
// The one place where the engine turns a relative name into a file.
// Resources come from the mounted archives first, then from the resource
// search paths; user data lives in the "Velquor" folder inside the system
// folder of a Location (systemfolders.h); WorkingDir takes paths unchanged.
// Files and folders outside the archives are reached through the current
// storage (nqstorage.h); the platform questions (locks, times, permissions,
// cloud placeholders) ask the disk itself.
//
// Threads: any. The search paths and archives are added during start-up,
// before other threads use the file system, and taken out when the run that
// added them ends, after its other threads have stopped; in between they are
// only read, so they carry no lock. Each archive locks itself and each disk
// file opened is private to its handle.
//
// Missing files are not errors: handles come back invalid (or empty for an
// unresolved resource), questions answer false. Nothing here logs except
// DumpSystemPaths. MkDir, Copy of a folder whose destination parent is
// missing, and OpenFile in a user location whose folder cannot be made raise
// boost::filesystem::filesystem_error.
#include <ctime>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqlocation.h"
#include "nqframework/nqfilesystem/nqzipreader.h"

namespace NQ {

class FileSystem {
 public:
  using path = boost::filesystem::path;

  // The process-wide search paths and archives, created on first use.
  static FileSystem& GetInstance();

  // Both lists are searched in the order added.
  static void AddResourcesSearchPath(const path& folder);
  static void AddArchive(ZipReaderPtr archive);
  // Take out the entry added last that equals `folder`, or that is
  // `archive` itself; nothing when there is none. What one run of the
  // engine mounted goes with it.
  static void RemoveResourcesSearchPath(const path& folder);
  static void RemoveArchive(const ZipReaderPtr& archive);

  // Both lists as they are, and a return to lists saved so: what was added
  // since is dropped. Tests leave the process's mounts as they found them.
  struct Mounts {
    std::vector<path> searchPaths;
    std::vector<ZipReaderPtr> archives;
  };
  static Mounts GetMounts();
  static void RestoreMounts(Mounts mounts);

  // Resources: the first archive holding the entry gives an in-memory copy
  // (the mode plays no part); else the first search path S where S / name
  // exists gives a disk file (even when that open fails); else the empty
  // handle. WorkingDir: a disk file on the path. Other locations: the
  // engine folder and every missing parent folder are created, the file is
  // opened, and a name without an extension is made a folder as well; an
  // absolute name is opened where it points (so are Delete and Rename's).
  static FileHandle OpenFile(const path& name, IFile::MODE mode = IFile::FILE_READ,
                             Location::Type location = Location::Resources);
  static FileHandle OpenFile(const std::string& name, IFile::MODE mode = IFile::FILE_READ,
                             Location::Type location = Location::Resources);
  static FileHandle OpenFile(const char* name, IFile::MODE mode = IFile::FILE_READ,
                             Location::Type location = Location::Resources);
  // Resources, else WorkingDir, else LocalAppData.
  static FileHandle OpenFileAuto(const path& name, IFile::MODE mode = IFile::FILE_READ);
  // A disk file at `inside` below `folder`, opened without following a
  // symbolic link at any component of `inside` (Storage::OpenBeneath): for
  // paths a peer names, which must stay inside the folder.
  static FileHandle OpenFileBeneath(const path& folder, const path& inside, IFile::MODE mode);

  // An absolute path comes back unchanged. Resources: the name itself when
  // an archive has it, else S / name for the first search path holding it,
  // else empty. WorkingDir: the absolute form when it exists, else empty.
  // Other locations: system folder / "Velquor" / name, existing or not.
  static path GetAbsolutePath(const path& name, Location::Type location = Location::Resources);
  static bool IsFile(const path& name, Location::Type location = Location::Resources);
  static bool IsDirectory(const path& name, Location::Type location = Location::Resources);
  // IsFile and a size above zero (an archive entry's own size for a
  // resource found only in an archive).
  static bool IsNonEmptyFile(const path& name, Location::Type location = Location::Resources);
  // True when the file's data is on this machine: every file this platform
  // can open and query is; false when it cannot be opened or queried.
  static bool IsLocal(const path& name, Location::Type location = Location::Resources);
  // True when another open file holds an advisory lock on the file (writers
  // that share files take one); false for a missing file.
  static bool IsBeingWritten(const path& file);
  // The last-write time of the resource (the archive file's own time for an
  // archive entry), else of the path itself; unchanged outputs when nothing
  // exists. All three outputs receive the same value.
  static void GetTimes(const path& name, time_t& created, time_t& accessed, time_t& written);

  // Writes never go to Resources: these do nothing there and report false.
  static bool MkDir(const path& folder);
  static bool Delete(const path& name, Location::Type location);
  static bool Rename(const path& from, const path& to, Location::Type location);
  // A file is copied whole; a folder is copied with everything in it. A
  // file that cannot be copied whole (its destination folder cannot be made
  // either) is left out without a word, and a file already at its
  // destination stays as it was. True when every file is there whole;
  // false when one was left out or the source is neither file nor folder.
  static bool Copy(const path& source, Location::Type sourceLocation, const path& destination,
                   Location::Type destinationLocation = Location::WorkingDir);
  // Read and write for everybody (and search for folders); failures ignored.
  static void GrantAllUsersFilePermission(const path& file);

  // Lists folder/pattern: a disk folder (skipping files being written), else
  // an archive folder's files, else the folder under a search path. With
  // `sort`, oldest first by creation time. False when no folder was found.
  static bool GetFileList(const std::string& pattern, std::vector<std::string>& names,
                          bool sort = false);
  // True only when folder/first was created strictly before folder/second.
  static bool IsCreatedBefore(const path& folder, const std::string& first,
                              const std::string& second);

  // Local time and UTC as "YYYY-MM-DD_hh-mm-ss".
  static std::string GenDateTimeSecStr();
  static std::string GenDateTimeSecStrGMT();
  // Paths are UTF-8 on this platform, which is also the native narrow form.
  static std::string GetNativePathString(const path& name);
  // The parent folder and a separator; a lone separator without a parent.
  static std::string GetNativeParentPathString(const path& name);
  static path GetPathFromBytes(const char* utf8);
  // Logs the system folders of the user-data locations at level 0.
  static void DumpSystemPaths();
  // The system folder of a location (without "Velquor"); "." when there is
  // none.
  static path GetSystemPath(Location::Type location);

 private:
  FileSystem() = default;

  static path EngineFolder(Location::Type location);
  static path Resolve(const path& name, Location::Type location);
  static FileHandle OpenInUserFolder(const path& name, IFile::MODE mode, Location::Type location);
  static bool ArchiveHas(const path& name);
  template <class ArchiveTest, class DiskTest>
  static bool Answers(const path& name, Location::Type location, ArchiveTest inArchive,
                      DiskTest onDisk);
  static bool ListFolder(const path& folder, const std::string& pattern, bool skipBusy,
                         std::vector<std::string>& names);

  std::vector<path> m_searchPaths;
  std::vector<ZipReaderPtr> m_archives;
};

}  // namespace NQ
