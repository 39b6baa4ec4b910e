#pragma once
// PresentationLibrary: the machine's presentations (".vqp") in the folder
// "presentation" of the ProgramData location, the user's folders inside it
// and the index file "presentationLibrary.json" beside it. The index keeps
// every presentation's file name, folder and a cached thumbnail (base64
// PNG), so a host can show the library without opening any presentation.
//
// Index file: {"Folders": [...], "Presentations": [{"FileName",
// "ParentPath", "Thumbnail"}], "Version": "2.0"}; a version of 1 or less
// (the earlier layout) loads every entry at the top level and no folders.
// A missing index is rebuilt from the names in the presentation folder. A
// file that does not parse is set aside as "<file>.corrupt" and the library
// starts empty; saving goes through "<file>.tmp" and "<file>.bak".
//
// File names are the entries' keys (exact, case-sensitive, first match).
// Folders and names come from the host: a folder that is absolute or climbs
// with ".." is refused, so nothing reaches outside "presentation".
//
// Encrypted bodies (bit 15 of the header's version): everything after the
// header is sealed with the encryption key (presentationcipher.h). The key
// is held in memory only and never written.
//
// Ownership: Core owns one. Threads: no lock; callers use it from one
// thread at a time.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/presentationfile.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

class PresentationLibrary {
 public:
  using path = boost::filesystem::path;

  static constexpr const char* kFileName = "presentationLibrary.json";
  static constexpr const char* kFolder = "presentation";

  struct PresentationEntry {
    // With its extension, without folder.
    std::string fileName;
    // Base64 PNG of the preview; empty when nothing is cached.
    std::string thumbnailString;
    // Relative to the presentation folder; empty for the top level.
    path parentPath;
  };

  void ReloadLibrary();
  void SaveLibrary();

  std::vector<PresentationEntry> GetEntries() const { return m_entries; }
  std::vector<path> GetFolders() const { return m_folders; }
  bool HasFile(const std::string& fileName) const;
  // True for the empty path (the top level).
  bool HasFolder(const path& folder) const;
  // "presentation/<parent>/<name>" of the first entry of that name; empty
  // when none.
  path GetPathFromFilename(const std::string& fileName) const;

  void CreateFolder(const path& folder);
  // Removes the folder with everything at or below it, on disk and in the
  // records.
  void RemoveFolder(const path& folder);
  // Renames the last level of `folder` to `newName`, on disk and in every
  // folder and entry at or below it. False (logged, files and records as
  // they were) for an unsafe name, a name a folder already has in the
  // records or on disk, or a rename the disk refuses.
  bool RenameFolder(const path& folder, const path& newName);
  // Moves a listed folder under `newParent` (never into its own subtree), or
  // a listed presentation into the folder `newParent`, making that folder
  // when it is not listed. The move is a rename on disk: when it fails (a
  // folder without write rights) the files and records stay where they
  // were and the cause is logged with the path.
  void ChangeFolderLocation(const path& folder, const path& newParent);
  void ChangeFileLocation(const std::string& fileName, const path& newParent);
  // Deletes the presentation and its entry; a file the disk will not delete
  // keeps its entry (logged with the cause).
  void RemoveFile(const path& presentationPath);

  // The whole record of a listed presentation, its body unscrambled with
  // the key (the header keeps the scrambled bit). An empty record when the
  // name is not listed, the file cannot be opened, or it is scrambled and
  // there is no key; the record as far as it could be read when the file
  // is damaged (logged).
  PresentationFile GetPresentationFile(const std::string& fileName) const;
  // As stored on disk (a scrambled body stays scrambled); empty when none.
  NQ::FileHandle GetPresentationFileHandle(const std::string& fileName) const;
  // The cached thumbnail, else the preview inside the file; empty when
  // neither can be had.
  Raster GetThumbnailImage(path presentationPath) const;

  // --- Import, export and scrambling (presentationlibraryfiles.cpp) ---

  // Writes a new version-5 presentation "presentation/<title>.vqp" (the
  // title sanitised as a file name) at the top level, lists it and answers
  // its path. A presentation of that name listed in a folder is not
  // replaced, nor is a presentation without a title written: then nothing
  // is written (logged) and the path is empty.
  path CreatePresentationFile(const std::string& title, const std::string& author, const std::string& description,
                              int minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
                              const std::vector<PresentationFile::SupplementaryFile>& files,
                              const std::vector<PresentationFile::PresentationItemType>& order,
                              const std::vector<PresentationFile::Narration>& narrations,
                              std::vector<LearningModuleRecord> learningModules);
  // Rewrites the listed presentation named by the record's title. A record
  // whose header carries the scrambled bit is written scrambled with the
  // key, and refused (logged) without one, so a plain body never stands
  // under the bit. The old file stays whole until the new one is complete.
  void UpdatePresentationFile(PresentationFile record);
  // Replaces the preview inside the file (refused for a scrambled one);
  // the cached thumbnail of the entry is left as it is.
  void SetThumbnailImage(const path& presentationPath, Raster image);
  // File kinds by upper-cased extension: 0 ".PNG", 1 ".JPG", 2 ".PDF",
  // 3 ".VQC", 4 ".MP4", 5 anything else.
  static int GetFileFormat(path file);
  // Scrambles the body of a listed presentation with the key. The file is
  // replaced through a temporary file; false (after the log) when it is
  // missing, already scrambled, unreadable or there is no key.
  bool EncryptPresentationFile(const std::string& fileName);
  // The same for any file at its path, without messages for the user; a
  // file that cannot be read or replaced answers false and leaves a log
  // line naming it and the cause.
  bool EncryptPresentationFileByPath(const std::string& filePath);
  // Whether a listed, unscrambled presentation has a version below 5.
  bool DoOldFormatPresentationsExist();
  // Copies a presentation to the top level and lists it unless its name is
  // listed already. A file that does not read whole (ReadThrough), or a copy that
  // cannot be made whole (a full disk), is logged with the file and cause,
  // and lists nothing; a file of that name stays as it was.
  void ImportFile(path source);
  // The same for a name not listed yet; true when it was added.
  bool ImportVQPIfNotImported(path source);
  // A ".vqp" or a ".vqz"/".zip" bundle (unpacked beside it); answers the
  // text for the user, "Presentation could not be added: <cause>" when a
  // presentation of it could not be. For a bundle the cause names each of
  // its presentations and projects that did not join a library ("<file>:
  // <cause>", joined by "; "); the others did.
  std::string ImportPresentation(path source);
  std::string ImportPresentation(const std::string& source) { return ImportPresentation(path(source)); }
  // Copies the presentation as stored to `destination` through a temporary
  // file beside it; a copy that cannot be made whole (a missing folder, a
  // full disk) is logged with both paths and the cause, and leaves a file at
  // `destination` as it was. True when the copy is there; false for that
  // and for a path outside the library (logged).
  bool ExportPresentation(const path& presentationPath, const path& destination);

  void SetEncryptionKey(const std::string& key) { m_encryptionKey = key; }
  std::string GetEncryptionKey() const { return m_encryptionKey; }

  // A readable handle over the presentation with its body unscrambled (a
  // memory copy when scrambled); empty, after the log, when it cannot be
  // read. `shownName` names the file in the messages.
  NQ::FileHandle OpenForReading(const path& presentationPath, const std::string& shownName) const;

 private:
  // ImportFile's work; false with the cause in `failure`.
  bool CopyIntoLibrary(const path& source, std::string& failure);
  // Reads the whole presentation, throwing at a cut or damaged part, so
  // that such a file is refused when it is added rather than listed and
  // failing when opened. A scrambled body is read only with the key; without
  // it only the header can be checked.
  void ReadThrough(NQ::FileHandle file) const;
  void RebuildIndexFile();
  // Replaces the leading `from` of every folder and entry folder at or
  // below it by `to`.
  void ReplaceFolderPrefix(const path& from, const path& to);

  std::vector<PresentationEntry> m_entries;
  std::vector<path> m_folders;
  std::string m_encryptionKey;
};

// Whether `entry` equals `folder` or lies below it.
bool IsAtOrBelow(const boost::filesystem::path& entry, const boost::filesystem::path& folder);
// A folder from a host that stays inside the presentation folder.
bool IsSafeRelativeFolder(const boost::filesystem::path& folder);
// A memory copy of a whole encrypted presentation file whose body (from
// `bodyStart`) is decrypted with `key`, at position 0; the file is left
// at position 0. Throws std::runtime_error when the file reads short, the
// key is wrong or the file was changed.
NQ::FileHandle DecryptedCopy(const NQ::FileHandle& file, size_t bodyStart, const std::string& key);
// Base64 PNG of a thumbnail (RGB8 or RGBA8, flipped so the top row comes
// first); empty for other rasters.
std::string ThumbnailString(const Raster& image);
