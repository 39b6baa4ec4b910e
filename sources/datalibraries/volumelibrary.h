#pragma once
// VolumeLibrary: the machine's library of projects. One entry per project
// file, keyed by the project's name, with the user's library folders, a
// second list of synced folders and a table from project hashes to entry
// names. Everything lives in "VelquorProjectsLibrary.json" in the
// ProgramData location, so every user of the machine shares it; the
// "mandatory" folder beside it holds projects that join every library.
//
// Entries are handed out as copies: changing one changes nothing until it
// is stored again with PutEntry. Saving writes "<file>.tmp", moves the old
// file to "<file>.bak", moves the new one in place and drops the backup, so
// a crash mid-save leaves one whole file. A file that does not parse is set
// aside as "<file>.corrupt" before anything is saved over it.
//
// Library folders are strings whose levels are joined by a backslash
// ("Neurons\Cells"); the root is "". Folder B lies below folder A when B
// starts with A and a backslash.
//
// Ownership: Core owns one (reloaded as soon as it is made); the presentation
// library may make its own. The host callback is not owned.
//
// Threads: the caller's, with no lock on the entries: the host and the
// engine never change the library at the same time. m_fileMutex only
// serialises reading and writing the file (it is not recursive: Reload
// takes it after InitLibrary and drops it before the mandatory projects
// and the save).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

class CSharpCallback;
class IProgressBar;
namespace NQ {
class ZipWriter;
}

class VolumeLibrary {
 public:
  struct LibraryEntry {
    enum Type : int32_t { DENSE = 0, SPARSE = 1 };

    Type type = DENSE;
    std::string path;
    // The library folder the entry is shown in; "" for the root.
    std::string displayPath;
    std::string notes;
    // The key of the entry.
    std::string name;
    std::string voxelSize;
    std::string thumbnail;
    std::string creationDate;
    std::string dataType;
    // 0: unsigned, 1: signed, 2: not yet determined.
    int32_t isSigned = 2;
    int32_t grade = 0;
    bool mandatory = false;
    // False for a project held remotely.
    bool local = true;

    // "dense", "sparse", or "" for any other value.
    static std::string GetTypeString(Type type);
  };

  static constexpr const char* kFileName = "VelquorProjectsLibrary.json";
  static constexpr const char* kPreviousFileName = "VelquorLibrary.json";
  static constexpr const char* kOldestFileName = "ProjectLibrary.json";
  static constexpr const char* kMandatoryFolder = "mandatory";
  static constexpr const char* kVersion = "1.2";

  // Empty; reads nothing until ReloadLibrary.
  VolumeLibrary();
  // Does not save.
  ~VolumeLibrary();
  VolumeLibrary(const VolumeLibrary&) = delete;
  VolumeLibrary& operator=(const VolumeLibrary&) = delete;

  // Rebuilds the library from its file (making the file from an older one
  // when missing), then adds the mandatory projects and saves. A file that
  // does not parse leaves the library empty, is logged and set aside.
  void ReloadLibrary();
  void SaveLibrary();

  // Stores a copy under entry.name (nothing for an empty name), mapping
  // `hash` to it when not empty; saves when `save`.
  void PutEntry(const LibraryEntry& entry, const std::string& hash = "", bool save = true);
  // A copy, or a default entry when there is none of that name.
  LibraryEntry GetEntry(const std::string& name) const;
  bool HasEntry(const std::string& name) const;
  // The first entry in name order whose path is `path`; a default entry
  // when none is.
  LibraryEntry GetEntryFromPath(const std::string& path) const;
  bool HasProjectFile(const std::string& path) const;
  std::vector<LibraryEntry> GetLibraryEntries() const;
  // Removes the entry and the first hash naming it, saves and reloads (a
  // mandatory project thus comes back). Project files are not touched.
  void DeleteEntry(const std::string& name);
  LibraryEntry GetProjectByHash(const std::string& hash) const;
  // The first hash in byte order mapped to `name`; "" when none is.
  std::string GetHashByProject(const std::string& name) const;
  // The library file's absolute path (made first when missing).
  std::string GetFilePath();

  void SetRemoteProjectOpenedCallback(CSharpCallback* callback) { m_remoteProjectOpenedCallback = callback; }
  // Calls the callback with `name` on this thread, when one is set.
  void TriggerRemoteProjectOpenedCallback(const std::string& name);
  // Asks a running project export or unpacking to stop.
  void CancelProjectExport() { m_cancelExport = true; }
  bool IsExportCancelled() const { return m_cancelExport; }

  // Zipped projects (volumelibraryexport.cpp). An exported archive holds
  // the project file (stored), its ".vqm" metadata (stored), the default
  // experiment's ".vqk" mask (deflated) and its meshes: the ".meshz" store
  // for a project whose isSigned is not 0, else the "_meshes" folder.
  //
  // Queues the export of the named entry to `destination` on the task
  // manager and answers at once: false (with a notification) when there is
  // no such entry, its path is no project file, or the project or the
  // destination cannot be opened. The archive is written beside the
  // destination as "<destination>.part" and renamed over it when complete,
  // so an existing file stays whole until then. Progress goes to
  // `progressBar` (which outlives the export) on the main thread.
  bool ExportProject(const std::string& name, const std::string& destination, IProgressBar* progressBar = nullptr);
  // Packs "<project stem>_meshes/<experiment>/<file>" into `writer`, under
  // the mesh folder's own name when `folderPrefix`. `progress` (may be
  // empty) receives the share of files done; `cancel` (may be null) stops
  // at the next file.
  static void AddMeshesToZipFile(NQ::ZipWriter& writer, const std::string& projectPath, bool folderPrefix,
                                 const std::function<void(float)>& progress, const std::atomic<bool>* cancel);
  // Unpacks a zipped project into `destination` (default: the archive's
  // path without its extension) on the task manager, waits for it, and
  // answers the project file found there (the one ".vqg", else the one
  // ".ims"), or "" when there is none, the archive is invalid or the work
  // was cancelled. Entries naming places outside the destination are
  // refused. A destination that already holds files is not unpacked over:
  // its project file (from an earlier unpacking) is answered as it is.
  std::string UnzipVQGZ(const std::string& archive, const std::string& destination = "",
                        IProgressBar* progressBar = nullptr);
  // Lists the project file under its stem (replacing an entry of that name)
  // and saves; false, logged, with nothing changed, when it is no project
  // file (or none at all).
  bool ImportProject(const boost::filesystem::path& projectFile);
  bool ImportProject(const std::string& projectFile) { return ImportProject(boost::filesystem::path(projectFile)); }

  // Folders (volumelibraryfolders.cpp). `synced` chooses the synced list.
  std::vector<std::string> GetFolders(bool synced = false) const;
  // Moves the folder to the end of the list (dropping the folders below
  // it from the list; their entries keep their folder), adds the mandatory
  // projects and saves when `save`.
  void AddFolder(const std::string& folder, bool synced = false, bool save = true);
  // Drops the folder and those below it; with `deleteEntries` the entries
  // shown there go too, except that mandatory entries of the plain list
  // move to the root. No file on disk is touched.
  void DeleteFolder(const std::string& folder, bool deleteEntries = true, bool synced = false, bool save = true);
  // Renames the folder, those below it and the folders of the entries
  // shown there, then saves; nothing at all when `newFolder` is listed.
  void UpdateFolder(const std::string& oldFolder, const std::string& newFolder, bool synced = false);
  // A new entry (not stored) shown in `folder`, listing the folder first
  // when it is not listed yet.
  LibraryEntry CreateEntryFromPath(const std::string& path, const std::string& name, const std::string& folder = "",
                                   bool synced = false);
  // Renames the project at `projectPath` and its side files (metadata,
  // backup, meshes, each experiment's mask and mask backup) to `newName`,
  // and its entry with them. Returns the new path; "" when no entry has
  // that path, or (logged) when `newName` is not a plain file name, another
  // entry already bears it, a file of the project already exists under the
  // new name or the disk refuses one of the renames: then nothing is
  // renamed (renames made are undone) and the entry stays.
  std::string RenameEntry(const std::string& newName, const std::string& projectPath);
  // Told the old and new names after RenameEntry renamed an entry, for what
  // other services keep under a project's name (its cards).
  using RenameListener = std::function<void(const std::string& oldName, const std::string& newName)>;
  void SetRenameListener(RenameListener listener) { m_renameListener = std::move(listener); }

 private:
  void InitLibrary();
  void AddMandatoryProjects();
  static bool IsBelow(const std::string& folder, const std::string& parent);

  bool m_convertFromOldest = false;
  std::map<std::string, LibraryEntry> m_entries;
  std::map<std::string, std::string> m_hashes;
  std::vector<std::string> m_folders;
  std::vector<std::string> m_syncedFolders;
  std::mutex m_fileMutex;  // guards the library file, not the members
  CSharpCallback* m_remoteProjectOpenedCallback = nullptr;
  RenameListener m_renameListener;
  // Raised by the host, read by the export and unzip tasks.
  std::atomic<bool> m_cancelExport{false};
};
