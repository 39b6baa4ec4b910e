#pragma once
// SupplementalLibrary: the pictures (PNG), card files (".vqc"), videos (MP4)
// and other files a presenter shows beside the volumes, in folders below the
// folder "supplemental" of the ProgramData location. Every file and folder
// is named by its library path (relative to the ProgramData product folder,
// starting "supplemental") and carries an index: its place among the
// entries of its own folder. Indices need not be dense or unique; only
// their order within one folder means anything.
//
// One folder is active (the user's setting "activeSupplementalDirectory",
// relative to "supplemental"); its files, depth first and each folder in
// index order, are the active file list: the slides the supplemental file
// manager steps through. Changes that may alter that list raise a dirty
// flag, which the manager clears once it has taken the new list.
//
// "supplementalLibrary.json" keeps the indices: an array of {"index",
// "path"} in ascending path order ("null" when empty). The file and folder
// lists are rebuilt from it on load by classification (GetFileFormat): a
// path without an extension is a folder. Saving writes "<file>.tmp", moves
// the old file to "<file>.bak", moves the new one in place and drops the
// backup. A file that does not parse is set aside as "<file>.corrupt" (the
// records in memory stay), so the next save cannot bury it.
//
// Paths that hosts hand in (library paths, the active folder, new folders)
// are refused, with a warning and nothing changed, when they are absolute,
// climb with ".." or lie outside "supplemental": a removal or rename must
// never reach outside the library.
//
// Slide-show archives (".vqSlides", supplementallibraryslides.cpp) carry a
// folder to another machine; see ExportSlideShow and ImportSlideShow.
//
// Ownership: Core owns one, reloaded as soon as it is made.
//
// Threads: the caller's, one thread at a time (the hosts' binding calls and
// the render thread's readers do not overlap). m_mutex (not recursive) only
// serialises reading and writing the library file.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class SupplementalLibrary {
 public:
  using path = boost::filesystem::path;

  // Values are part of the hosts' interface.
  enum SupplementalFileFormat : int { Unknown = 0, PNG = 1, VQC = 2, FOLDER = 3, MP4 = 4 };
  using SupplementalFileMap = std::map<SupplementalFileFormat, std::vector<path>>;

  // One element of the library file, as the hosts see it.
  struct SupplementalFileEntry {
    boost::filesystem::path path;
    int32_t index = 0;
  };

  static constexpr const char* kFileName = "supplementalLibrary.json";
  static constexpr const char* kFolder = "supplemental";
  static constexpr const char* kActiveFolderSetting = "activeSupplementalDirectory";
  // Pictures added to the library are scaled down to this longer side.
  static constexpr int kLongestSide = 1080;

  SupplementalLibrary() = default;
  SupplementalLibrary(const SupplementalLibrary&) = delete;
  SupplementalLibrary& operator=(const SupplementalLibrary&) = delete;

  // Loads the library file (made from the disk when it is missing), then
  // selects the active folder of the setting.
  void ReloadLibrary();

  // By the upper-cased extension: ".PNG", ".VQC", ".MP4"; no extension at
  // all is a FOLDER, whatever the path is on disk; anything else Unknown.
  static SupplementalFileFormat GetFileFormat(const path& file);

  // Copies the outside file `source` (absolute) to "supplemental/<prefix>
  // <file name>" (a prefix ending in a separator names a subfolder),
  // replacing a file of that name once the copy is whole: a copy that fails
  // (a full disk) leaves that file as it was and lists nothing (logged with
  // the file and cause). A PNG is stored scaled down to fit kLongestSide;
  // other files are copied as they are. The new entry's index is the count
  // of names in "supplemental" before the copy.
  void AddFile(const path& source, const std::string& prefix);
  // Lists a file the caller has already put below "supplemental".
  void AddPath(const path& libraryPath);
  // Makes the folder `folder` (absolute, below the library root) and lists
  // it; others are refused.
  void AddFolder(const path& folder);

  // Selects `folder` (relative to "supplemental"; empty for all of it),
  // rebuilds the active file list, saves the setting and raises the dirty
  // flag.
  void SetActiveFilesList(const path& folder);
  std::vector<path> GetActiveFilesList() const { return m_activeFiles; }
  path GetActivePath() const { return m_activeDirectory; }
  SupplementalFileMap GetFiles() const { return m_files; }
  std::vector<path> GetFolders() const { return m_folders; }
  std::map<path, int> GetIndexMap() const;
  // A path without an entry gets index 0, which the next save writes.
  int GetIndexByPath(const path& libraryPath);
  // The library path of the first listed file of that name's format whose
  // name is exactly `fileName`; "" when none.
  std::string GetPath(const std::string& fileName) const;
  // Whether a listed file of that name's format has the same stem (case
  // counts, the extension does not).
  bool HasFile(const std::string& fileName) const;
  bool GetIsActiveDirectoryDirty() const { return m_isActiveDirectoryDirty; }
  void SetIsActiveDirectoryDirty(bool dirty) { m_isActiveDirectoryDirty = dirty; }

  // --- Edits and ordering (supplementallibraryedits.cpp) ---
  // Each ends by saving and rebuilding the active file list.

  // Removes a file, or a folder with everything below it, from the records
  // and the disk; its later siblings move up by one.
  void RemoveFile(const path& libraryPath);
  // Renames a file or folder on disk and in the records; a folder keeps its
  // index and takes everything below it along. The new path of a file stays
  // in the old format's list until the next reload. A folder cannot move
  // into itself.
  void RenameFile(const path& oldPath, const path& newPath);
  // After an entry has moved from oldPath to newPath (on disk and in the
  // records), closes the gap in the old folder and gives it position
  // newIndex in the new one, shifting the siblings from there on.
  void MoveFilePath(const path& oldPath, const path& newPath, int newIndex);
  // Moves an entry from position oldIndex to newIndex within its folder,
  // shifting the siblings in between by one. Equal indices change nothing.
  void UpdateIndex(int newIndex, int oldIndex, const path& libraryPath);

  // --- Slide-show archives (supplementallibraryslides.cpp) ---

  // A folder: writes "<destination>.vqSlides" holding its subfolders, its
  // files and "indices.json" with every entry's index, replacing an older
  // archive of that name only once the new one is complete. A file: copied
  // to `destination` itself. False (logged, nothing left behind) when the
  // archive cannot be made.
  bool ExportSlideShow(const path& source, const path& destination);
  // Unpacks the archive into a new folder "supplemental/<archive stem>" (a
  // numbered name when that one is taken: nothing on disk is overwritten)
  // and lists its entries with their indices. Returns the new folder first,
  // then the entries in the archive's index order; empty (logged, nothing
  // changed) when the archive is unreadable or names an entry outside
  // itself.
  std::vector<path> ImportSlideShow(const path& archive);

  void SaveLibrary();

 private:
  static int CountNames(const path& absoluteFolder);
  static path Absolute(const path& libraryPath);
  void InitLibrary();
  // REQUIRES: m_mutex held (or no other user).
  void ScanFolder(const path& absoluteFolder);
  void BuildActiveFilesList(const path& absoluteFolder);
  void CollectFolderContents(const path& absoluteFolder, std::vector<path>& folders, std::vector<path>& files) const;
  void List(const path& libraryPath);
  void ChangedActiveFiles();
  // Lowers by one the index of every listed sibling of `entry` that stands
  // after `removedIndex`.
  void CloseGap(const path& entry, int32_t removedIndex);
  void MoveIndex(const path& from, const path& to);
  bool StoreScaledPicture(const path& source, const path& target);

  SupplementalFileMap m_files;
  std::map<path, int32_t> m_indices;
  std::vector<path> m_activeFiles;
  std::vector<path> m_folders;
  path m_activeDirectory;
  std::mutex m_mutex;
  bool m_isActiveDirectoryDirty = false;
};

// Whether a path a host gave lies inside "supplemental": relative, without
// "..", its first component "supplemental".
bool IsSupplementalLibraryPath(const SupplementalLibrary::path& libraryPath);
