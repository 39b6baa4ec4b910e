#pragma once
// NarrationLibrary: the machine's narrations (".vqn") and learning modules
// (".vqa") below the folder "narration" of the ProgramData location, with
// the user's folders of them. Every file and folder is named by its library
// path (relative to the ProgramData product folder, starting "narration")
// and carries an index: its place among the entries of its own folder.
// Indices need not be dense or unique; only their order within one folder
// means anything.
//
// The indices are what "narrationLibrary.json" keeps: an array of
// {"index", "path"} in ascending path order ("null" when empty). The file
// and folder lists are rebuilt from it on load by extension: ".vqn"/".vqa"
// in any case make a file, anything else a folder. Saving writes
// "<file>.tmp", moves the old file to "<file>.bak", moves the new one in
// place and drops the backup. A file that does not parse is set aside as
// "<file>.corrupt" (the records in memory stay), so the next save cannot
// bury it.
//
// Names given for new narrations become file names only after sanitising:
// separators and control characters turn into '_' and a name of dots only
// gets a leading '_', so no name can leave the "narration" folder.
//
// Ownership: Core owns one, reloaded as soon as it is made. The three host
// callbacks are not owned; the host keeps each alive while it is set.
//
// Threads: the caller's, one thread at a time. m_mutex (not recursive) only
// serialises reading and writing the library file.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/narrationfile.h"

class CSharpCallback;

class NarrationLibrary {
 public:
  using path = boost::filesystem::path;

  static constexpr const char* kFileName = "narrationLibrary.json";
  static constexpr const char* kFolder = "narration";
  // The version GetNarrationFormatVersion answers for a file it cannot read.
  static constexpr uint16_t kUnknownVersion = 0x7FFF;

  NarrationLibrary() = default;

  // Loads the library file, making it from the disk when it is missing.
  void ReloadLibrary();

  std::vector<path> GetFiles() const { return m_files; }
  std::vector<path> GetFolders() const { return m_folders; }
  // The stem of every file, in order (a narration and a learning module may
  // share one).
  std::vector<std::string> GetFileNames() const;
  // A path without an entry gets index 0, which the next save writes.
  int GetIndexByPath(const path& libraryPath);
  // The first file whose last component is `fileName` (extension included,
  // case-sensitive); empty when none.
  path GetPathFromFilename(const std::string& fileName) const;
  bool HasFile(const std::string& fileName) const;
  bool HasCollision(const std::string& fileName) const;
  // Moves an entry from position oldIndex to newIndex within its folder,
  // shifting the siblings in between by one.
  void UpdateIndex(int newIndex, int oldIndex, const path& libraryPath);

  void SetNarrationSavedCallback(CSharpCallback* callback) { m_narrationSavedCallback = callback; }
  void SetNarrationStrSavedCallback(CSharpCallback* callback) { m_narrationStrSavedCallback = callback; }
  void SetNarrationVRDeleteCallback(CSharpCallback* callback) { m_narrationVRDeleteCallback = callback; }
  // Tells the host that its lists are stale after the VR tool deleted one.
  void NarrationDeletedFromVR();

  // --- Files and folders (narrationlibraryfiles.cpp) ---

  // Writes a new narration "narration/<name>.vqn" (the name sanitised and
  // numbered past collisions: Tour, Tour2, Tour3...), puts it first in its
  // folder and tells the host. `name` receives the name used. An empty
  // name throws (NarrationFileName) before anything is written or listed.
  path CreateNarrationFile(int minBuildNumber, std::string& name, NQ::FileHandle recording, int durationSeconds,
                           std::vector<std::string> projectNames, std::vector<std::string> supplementaryFilePaths,
                           NQ::FileHandle preview, NQ::FileHandle audioTrack,
                           std::map<double, NarrationFile::NarrationIndexEntry> index,
                           std::map<double, Raster> seekThumbnails);
  path CreateNarrationFile(NarrationFile record, const std::string& name);
  // Replaces the listed narration "<name>.vqn" with the record; the old file
  // stays until the new one is complete. Nothing when none is listed.
  void UpdateNarrationFile(NarrationFile record, const std::string& name);
  // Copies an outside file into "narration/<prefix><file name>", and the
  // other way a library file to `destination`, each through a temporary
  // file beside its target: a copy that cannot be made whole (a missing
  // source, a full disk) is logged with the paths and cause, lists nothing
  // and leaves a file at the target as it was. The export answers whether
  // the copy is there.
  void ImportFile(const path& source, const std::string& prefix);
  bool ExportNarration(const path& libraryPath, const path& destination);
  void AddLearningModuleFile(const path& libraryPath);
  // `folder` is absolute, below the library root; others are refused.
  void CreateFolder(const path& folder);
  // False (and nothing deleted) for a path without an index.
  bool RemoveFile(const path& libraryPath);
  // Renames a narration or a folder with its contents, the records
  // following. False (logged, files and records as they were) for a path
  // outside the library, a new name already on disk, a folder into itself
  // or a rename the disk refuses.
  bool RenameFile(const path& oldPath, const path& newPath);
  void MoveFilePath(const path& oldPath, const path& newPath, int newIndex);
  uint16_t GetNarrationFormatVersion(const path& libraryPath);
  bool DoOldFormatNarrationsExist();
  Raster GetThumbnailImage(const path& libraryPath) const;
  void SetThumbnailImage(const path& libraryPath, Raster image);

  void SaveLibrary();

  // --- Projects (narrationlibraryprojects.cpp) ---

  // Follows a project of the volume library renamed from `oldName` to
  // `newName`: every narration and learning module that names it is
  // rewritten naming `newName` (its own format version kept), so that it
  // opens the project again. False when a file could not follow (logged
  // with the file, both names and the cause): one that cannot be read or
  // written, or one holding more than this build can write back (a newer
  // format). Such a file stays as it was.
  bool RenameProject(const std::string& oldName, const std::string& newName);

 private:
  void InitLibrary();
  void ScanFolder(const path& folder);
  void CollectFolderContents(const path& folder, std::vector<path>& folders, std::vector<path>& files) const;
  path ChooseNewPath(std::string& name) const;
  void ListNewNarration(const path& libraryPath);

  std::vector<path> m_files;
  std::vector<path> m_folders;
  std::map<path, int32_t> m_indices;
  CSharpCallback* m_narrationSavedCallback = nullptr;
  CSharpCallback* m_narrationStrSavedCallback = nullptr;
  CSharpCallback* m_narrationVRDeleteCallback = nullptr;
  std::mutex m_mutex;
};

// `name` made safe to be a file name in one folder.
std::string SanitisedFileName(const std::string& name);
// The same for the name a narration is written under. An empty one, which
// would become "_", a file nobody named, throws std::runtime_error "The
// narration was not written: no name was given".
std::string NarrationFileName(const std::string& name);
