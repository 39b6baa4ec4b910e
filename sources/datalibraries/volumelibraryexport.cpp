// Zipped projects: exporting a library project with its side files,
// unpacking one, and listing a project file in the library.
#include <exception>
#include <future>
#include <memory>

#include "datalibraries/iprogressbar.h"
#include "datalibraries/volumelibrary.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfiles.h"
#include "taskmanager/taskmanager.h"

namespace {

using NQ::FileSystem;
using path = boost::filesystem::path;
constexpr NQ::Location::Type kExportWhere = NQ::Location::WorkingDir;
// These are the zip format's own method codes, handed to the writer as they are.
constexpr int kExportStored = 0;
constexpr int kDeflated = 8;
// Each of the three phases (project file, mask, meshes) is a third.
constexpr float kPhaseShare = 0.33333334f;

// A missing file gives an invalid handle rather than an error, so callers deal with optional side
// files by testing Valid() alone.
NQ::FileHandle OpenForReading(const path& file) {
  if (!FileSystem::IsFile(file, kExportWhere)) return NQ::FileHandle();
  return FileSystem::OpenFile(file, NQ::IFile::FILE_READ, kExportWhere);
}

// Hands progress and the closing of the bar to the main thread.
class MainThreadProgress {
 public:
  explicit MainThreadProgress(IProgressBar* bar) : m_bar(bar) {}

  void Update(float fraction) const {
    if (m_bar == nullptr) return;
    // The lambda takes the bare pointer, not this object, which may be gone by the time the main
    // thread runs it.
    IProgressBar* bar = m_bar;
    TaskManager::GetInstance().RunOnMainThread([bar, fraction] { bar->UpdateProgressBar(fraction); });
  }
  void Close() const {
    if (m_bar == nullptr) return;
    IProgressBar* bar = m_bar;
    TaskManager::GetInstance().RunOnMainThread([bar] { bar->CloseProgressBar(); });
  }

 private:
  IProgressBar* m_bar;
};

// What the export task holds of its own: the writer, the open project
// file, where the archive goes, and a copy of the entry.
struct ExportJob {
  std::shared_ptr<NQ::ZipWriter> writer;
  // Opened before the job is queued, so a project that cannot be read is reported to the caller at
  // once.
  NQ::FileHandle project;
  VolumeLibrary::LibraryEntry entry;
  path partial;
  path destination;
  MainThreadProgress progress;
  // Points at the library's own cancel flag, so the library must outlive the job.
  const std::atomic<bool>* cancel;

  // True when the file is in the archive or there is none to add.
  bool AddSideFile(const path& file, const char* message, int method, float base) const {
    const NQ::FileHandle source = OpenForReading(file);
    if (!source.Valid()) return true;
    Log(0, "%s", message);
    return writer->AddFileInParts(file.filename().string(), source, method, false, PhaseProgress(base), cancel);
  }
  std::function<void(float)> PhaseProgress(float base) const {
    // Maps a phase's own 0 to 1 onto its third of the bar: half of the mesh phase gives 0.5 *
    // 0.333 + 0.66, about 0.83. The progress object is copied in, so the returned function does
    // not depend on the job.
    return [progress = progress, base](float fraction) { progress.Update(fraction * kPhaseShare + base); };
  }

  void Run() const {
    const path projectPath(entry.path);
    // Side file names are made by appending to this stem. For "scan.v2.vqg" it is "scan.v2" and
    // the mask is "scan.v2.vqk"; replacing the extension of the stem instead would lose ".v2".
    const path stem = projectPath.parent_path() / projectPath.stem();
    Log(0, "Zipping Project File");
    bool whole = writer->AddFileInParts(projectPath.filename().string(), project, kExportStored, false,
                                        PhaseProgress(0.0f), cancel);
    if (!*cancel) {
      const NQ::FileHandle metadata = OpenForReading(stem.string() + ".vqm");
      if (metadata.Valid()) {
        Log(0, "Zipping VQM File");
        // The call stands to the left of && so that it runs even after an earlier entry failed,
        // while a false "whole" stays false. This call takes no cancel flag, hence the test before
        // it.
        whole = writer->AddFile(path(stem.string() + ".vqm").filename().string(), metadata, kExportStored) && whole;
      }
    }
    if (!*cancel) whole = AddSideFile(stem.string() + ".vqk", "Zipping VQK File", kDeflated, 0.33f) && whole;
    if (!*cancel) {
      // An undetermined sign (2) takes this branch too. A project without a ".meshz" file still
      // counts as whole, because AddSideFile answers true when there is nothing to add.
      if (entry.isSigned != 0) {
        whole = AddSideFile(stem.string() + ".meshz", "Zipping MESHZ File", kExportStored, 0.66f) && whole;
      } else {
        VolumeLibrary::AddMeshesToZipFile(*writer, entry.path, true, PhaseProgress(0.66f), cancel);
      }
    }
    // The archive is settled before the bar closes, so a closing bar means the destination already
    // has its final content.
    Finish(whole);
    progress.Close();
  }

  // The archive replaces the destination only once it is complete: every
  // entry in it and the export not cancelled.
  void Finish(bool whole) const {
    // Closed on every path, before the rename or the delete acts on the file. The result counts as
    // well: an archive that did not close properly must not replace the destination.
    const bool closed = writer->Close();
    // Tested before success, so a cancel that arrives after the last entry was written still
    // discards the archive.
    if (*cancel) {
      Log(0, "The project export to %s was cancelled; the file there stays as it was", destination.string().c_str());
    } else if (whole && closed && FileSystem::Rename(partial, destination, kExportWhere)) {
      return;
    } else {
      LOG_ERROR("The project archive %s could not be written", destination.string().c_str());
    }
    FileSystem::Delete(partial, kExportWhere);
  }
};

// The one project file of `folder` (".vqg" first, then ".ims"); "" when
// there is none or more than one.
std::string FindProjectFile(const path& folder) {
  // Each pattern must match exactly one file to be accepted. Two ".vqg" files and one ".ims" give
  // the ".ims"; two of each give "".
  for (const char* pattern : {"*.vqg", "*.ims"}) {
    std::vector<std::string> names;
    FileSystem::GetFileList((folder / pattern).string(), names);
    if (names.size() == 1) return (folder / names.front()).string();
  }
  return std::string();
}

// A folder that cannot be listed, such as one not made yet, counts as empty, and unpacking goes
// ahead.
bool HoldsAnything(const path& folder) {
  std::vector<std::string> names;
  return FileSystem::GetFileList((folder / "*").string(), names) && !names.empty();
}

}  // namespace

bool VolumeLibrary::ExportProject(const std::string& name, const std::string& destination,
                                  IProgressBar* progressBar) {
  // Cleared here and not in the task, so a cancel raised between queueing and the task's start is
  // kept.
  m_cancelExport = false;
  if (!HasEntry(name)) {
    NotificationMessage("Cannot export because file entry does not exist");
    return false;
  }
  const LibraryEntry entry = GetEntry(name);
  if (!ProjectIO::IsAProjectFile(entry.path)) {
    NotificationMessage("Cannot export because entry does not contain a project file");
    return false;
  }
  const path partial = destination + ".part";
  NQ::FileHandle output;
  // Ruled out before anything is opened: an empty destination would create a file named just
  // ".part", and a folder could not be replaced by the finished archive.
  if (!destination.empty() && !FileSystem::IsDirectory(destination, kExportWhere)) {
    output = FileSystem::OpenFile(partial, NQ::IFile::FILE_WRITE, kExportWhere);
  }
  if (!output.Valid()) {
    NotificationMessage("Cannot export because destination file is invalid");
    return false;
  }
  const NQ::FileHandle project = OpenForReading(entry.path);
  if (!project.Valid()) {
    // Nothing was written yet: the destination stays as it was.
    output.Close();
    // The output is closed before this because Windows can refuse to delete an open file.
    FileSystem::Delete(partial, kExportWhere);
    NotificationMessage("Cannot export because project file is invalid");
    return false;
  }
  // The braces fill ExportJob by position, so the order here must follow the order of its fields.
  // The entry is copied, so later changes to the library do not reach the running export.
  auto job = std::make_shared<ExportJob>(ExportJob{std::make_shared<NQ::ZipWriter>(output), project, entry, partial,
                                                   path(destination), MainThreadProgress(progressBar),
                                                   &m_cancelExport});
  // The lambda shares ownership of the job, which keeps the writer and the open project alive
  // after this method has returned.
  TaskManager::GetInstance().AddTaskToFront(new TaskManager::Task([job] { job->Run(); }));
  if (progressBar != nullptr) progressBar->OpenProgressBar("Exporting Project: " + name);
  return true;
}

void VolumeLibrary::AddMeshesToZipFile(NQ::ZipWriter& writer, const std::string& projectPath, bool folderPrefix,
                                       const std::function<void(float)>& progress,
                                       const std::atomic<bool>* cancel) {
  const path project(projectPath);
  const path meshFolder = project.parent_path() / (project.stem().string() + "_meshes");
  if (!FileSystem::IsDirectory(meshFolder, kExportWhere)) return;
  Log(0, "Zipping Meshes");
  // For "brain.vqg" the prefix is "brain_meshes/", giving names such as
  // "brain_meshes/default/file". Without it they start at the experiment folder.
  const std::string prefix = folderPrefix ? meshFolder.filename().string() + "/" : std::string();
  if (folderPrefix) writer.AddDirectory(prefix.c_str());
  std::vector<std::string> experiments;
  FileSystem::GetFileList((meshFolder / "*").string(), experiments);
  const size_t experimentCount = experiments.size();
  for (size_t i = 0; i < experimentCount; ++i) {
    const path experiment = meshFolder / experiments[i];
    if (!FileSystem::IsDirectory(experiment, kExportWhere)) continue;
    Log(0, "Zipping Meshes from experiment: %s", experiments[i].c_str());
    const std::string folderName = prefix + experiments[i] + "/";
    writer.AddDirectory(folderName.c_str());
    std::vector<std::string> files;
    FileSystem::GetFileList((experiment / "*").string(), files);
    for (size_t k = 0; k < files.size(); ++k) {
      const NQ::FileHandle file = OpenForReading(experiment / files[k]);
      if (file.Valid()) writer.AddFile(folderName + files[k], file, kExportStored);
      // Tested after each file, so the file in hand is finished first. Returning leaves both
      // loops; an export then throws the partial archive away in Finish.
      if (cancel != nullptr && *cancel) return;
      if (progress) {
        // With 2 experiments, the third of 4 files (k = 2) in the second (i = 1) gives (2/4 + 1) /
        // 2 = 0.75. Plain files beside the experiment folders are skipped but still count in the
        // divisor. An empty experiment never gets here, so there is no division by zero.
        progress((static_cast<float>(k) / static_cast<float>(files.size()) + static_cast<float>(i)) /
                 static_cast<float>(experimentCount));
      }
    }
  }
}

std::string VolumeLibrary::UnzipVQGZ(const std::string& archive, const std::string& destination,
                                     IProgressBar* progressBar) {
  m_cancelExport = false;
  const NQ::FileHandle file = OpenForReading(archive);
  if (!file.Valid()) return std::string();
  auto reader = std::make_shared<NQ::ZipReader>(file);
  if (!reader->IsValid()) return std::string();
  // "brain.vqgz" unpacks into "brain" beside it.
  const path folder = destination.empty() ? path(archive).replace_extension() : path(destination);
  if (HoldsAnything(folder)) {
    LOG_WARNING("%s already holds files: the archive is not unpacked over them", folder.string().c_str());
    return FindProjectFile(folder);
  }
  // The promise goes with the task, also when the pool drops it unrun, so
  // the wait below always ends.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> unpacked = done->get_future();
  // Why the unpacking stopped; empty when every entry went out.
  auto failure = std::make_shared<std::string>();
  const MainThreadProgress progress(progressBar);
  const std::atomic<bool>* cancel = &m_cancelExport;
  TaskManager::GetInstance().AddTaskToFront(new TaskManager::Task([reader, folder, progress, cancel, done, failure] {
    try {
      // Standard exceptions are turned into the failure text, so the task still goes on to close
      // the bar and fulfil the promise the caller is waiting for.
      if (!reader->UnzipTo(folder, [progress](float fraction) { progress.Update(fraction); }, cancel)) {
        *failure = reader->GetExtractionFailure();
      }
    } catch (const std::exception& error) {
      *failure = error.what();
    }
    progress.Close();
    done->set_value();
  }));
  // Leaves the task as the promise's only owner. If this reference stayed, a task dropped unrun
  // would not break the promise, and the wait below would never end.
  done.reset();
  if (progressBar != nullptr) progressBar->OpenProgressBar("Importing " + path(archive).filename().string());
  try {
    // Blocks the calling thread until the task has finished. A promise destroyed unfulfilled
    // surfaces here as a future_error.
    unpacked.get();
  } catch (const std::future_error&) {
    LOG_WARNING("Unpacking %s was dropped before it ran", archive.c_str());
    return std::string();
  }
  // Comes before the failure test so that a cancelled unpacking is not logged as an error.
  if (m_cancelExport) return std::string();
  // The task writes this text before it fulfils the promise, and it is read only after the wait,
  // so it needs no lock.
  if (!failure->empty()) {
    LOG_ERROR("Unpacking %s into %s stopped: %s", archive.c_str(), folder.string().c_str(), failure->c_str());
    return std::string();
  }
  return FindProjectFile(folder);
}

bool VolumeLibrary::ImportProject(const boost::filesystem::path& projectFile) {
  if (!ProjectIO::IsAProjectFile(projectFile)) {
    LOG_ERROR("%s is not added to the volume library: it is no project file", projectFile.string().c_str());
    return false;
  }
  // Built from defaults, so the project is listed in the root folder and takes over no notes or
  // folder from an entry it replaces.
  LibraryEntry entry;
  entry.path = projectFile.string();
  entry.name = projectFile.stem().string();
  // Settles the sign as 0 or 1, never 2; a later export picks the form of the meshes by it.
  entry.isSigned = IsProjectSigned(projectFile) ? 1 : 0;
  if (!entry.name.empty()) PutEntry(entry);
  return true;
}
