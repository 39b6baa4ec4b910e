#include "classroomsync/classroomfilesync.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "classroomsync/filechecksum.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "misc/filehelpers/sha256.h"
#include "online/classroomfilelist.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfiles.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = boost::filesystem;

constexpr const char* kClassroomSecretHeader = "vqr-client-secret";
constexpr const char* kClassroomSecretSetting = "classroomClientSecret";
constexpr const char* kClassroomBackendSetting = "backendBaseUrl";
constexpr int kFileListTimeoutSeconds = 100;
constexpr auto kClassroomCheckWait = std::chrono::milliseconds(100);
constexpr auto kClassroomReplyWait = std::chrono::milliseconds(10);
constexpr size_t kProjectHashLength = 64;

// Local copies are checked against the published extension exactly, byte
// for byte ("X.VQG" is no project).
bool IsClassroomProjectPart(const std::string& extension) {
  return extension == ".vqg" || extension == ".vqm" || extension == ".vqk" || extension == ".meshz";
}

Json::Value RequestClassroomJson(const std::string& url, int timeoutSeconds) {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(url);
  request.SetHeader(kClassroomSecretHeader, ConfigManager::GetStringVariable(kClassroomSecretSetting));
  if (timeoutSeconds > 0) request.SetTimeout(timeoutSeconds);
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  if (!response || response->GetStatusCode() != 200) return Json::Value();
  return response->GetJson();
}

std::string ClassroomFileSha256(const std::string& path) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  return sha256(file, file.GetSize());
}

// Where a download is written before it takes the place of `destination`:
// beside it, and of this process alone, so that a download that fails
// never costs the copy already there.
std::string PartialBeside(const std::string& destination) {
  return destination + "." + std::to_string(::getpid()) + ".part";
}

// Whether the downloaded `file` holds the bytes the list's checksum names.
// A file listed without a checksum has none to be held to.
bool IsAsPublished(const ClassroomPublishedFile& published, const std::string& file) {
  if (!published.hasChecksum) return true;
  const NQ::FileHandle handle = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  return handle.Valid() && ClassroomChecksum::OfFile(handle) == published.checksum;
}

// The folder downloads go to, made for this user alone when missing.
void MakeClassroomFolder() {
  const fs::path folder = NQ::FileSystem::GetAbsolutePath(VolumeLibrary::kMandatoryFolder, NQ::Location::ProgramData);
  if (NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) return;
  try {
    NQ::FileSystem::MkDir(folder);
    fs::permissions(folder, fs::owner_all);
  } catch (const fs::filesystem_error& error) {
    LOG_ERROR("Failed to create the folder %s: %s", folder.string().c_str(), error.what());
  }
}

}  // namespace

// What one run shares with its check tasks.
struct ClassroomFileSync::Run {
  // Guards the decrement of pending together with the done count; the run
  // polls pending without it.
  std::mutex progressMutex;
  std::atomic<int32_t> pending{0};

  std::mutex listMutex;
  std::string downloadRequest;                    // guarded by listMutex
  std::vector<ClassroomPublishedFile> downloads;  // guarded by listMutex
};

// Held by every task of one run (and of the runs that restart it); the last
// one to go, run or dropped unrun, marks the run ended.
struct ClassroomFileSync::RunMark {
  explicit RunMark(ClassroomFileSync* owner) : sync(owner) {}
  ~RunMark() { sync->EndOfRun(); }
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;
  ClassroomFileSync* sync;
};

ClassroomFileSync::ClassroomFileSync(Core* core) : m_core(core) {}

ClassroomFileSync::~ClassroomFileSync() { Stop(); }

void ClassroomFileSync::Stop() {
  m_closing = true;
  std::unique_lock<std::mutex> lock(m_runMutex);
  m_runEnded.wait(lock, [this] { return !m_running; });
}

float ClassroomFileSync::DownloadPercentage(int done, int total, int filePercent) {
  if (total <= 0) return 0.0f;
  return static_cast<float>((done - 1) * 100 + filePercent) / static_cast<float>(total);
}

std::string ClassroomFileSync::GetDownloadName() const {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  return m_downloadName;
}

void ClassroomFileSync::SetDownloadName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_nameMutex);
  m_downloadName = name;
}

bool ClassroomFileSync::IsSyncing() const {
  std::lock_guard<std::mutex> lock(m_runMutex);
  return m_running;
}

void ClassroomFileSync::EndOfRun() {
  std::lock_guard<std::mutex> lock(m_runMutex);
  m_running = false;
  m_runEnded.notify_all();
}

void ClassroomFileSync::ResetProgress() {
  m_cancel = false;
  m_percentage = 0.0f;
  m_doneCount = 0;
  m_totalCount = 0;
}

void ClassroomFileSync::SyncEducationFiles() {
  {
    std::lock_guard<std::mutex> lock(m_runMutex);
    if (m_closing) return;
    if (m_running) {
      // Two runs would write the same destination files at once.
      LOG_WARNING("A classroom sync is already running; the new one is refused");
      return;
    }
    m_running = true;
  }
  if (!m_checkPool) m_checkPool = std::make_unique<TaskManager>();
  ResetProgress();
  const std::string teacherIds = m_core != nullptr ? m_core->GetTeacherIdentifiers() : std::string();
  QueueRun(std::make_shared<RunMark>(this), teacherIds, 0);
}

void ClassroomFileSync::CancelDownload() { m_cancel = true; }

void ClassroomFileSync::QueueRun(const std::shared_ptr<RunMark>& mark, const std::string& teacherIds,
                                 int restarts) {
  TaskManager::GetInstance().AddTask([this, mark, teacherIds, restarts] { RunSync(mark, teacherIds, restarts); });
}

Json::Value ClassroomFileSync::RequestAdminFiles(const std::string& teacherIds) {
  const std::string base = ConfigManager::GetStringVariable(kClassroomBackendSetting);
  return RequestClassroomJson(JoinUrl(base, "getAdminFiles") + WebUtils::EscapedUrl(teacherIds),
                              kFileListTimeoutSeconds);
}

Json::Value ClassroomFileSync::RequestAdminFileDownloadUrls(const std::string& downloadRequest) {
  std::string escaped;
  WebUtils::EscapeUrl(downloadRequest, escaped);
  const std::string base = ConfigManager::GetStringVariable(kClassroomBackendSetting);
  return RequestClassroomJson(JoinUrl(base, "getAdminFileDownloadURLs") + escaped, 0);
}

void ClassroomFileSync::RunSync(const std::shared_ptr<RunMark>& mark, const std::string& teacherIds, int restarts) {
  if (m_closing) return;
  SetDownloadName(kStatusGettingHashes);
  Run run;
  VerifyFiles(run, RequestAdminFiles(teacherIds));
  if (run.downloads.empty() || Cancelled()) {
    m_percentage = 100.0f;
    return;
  }
  run.downloadRequest.pop_back();  // the final ","
  const std::vector<std::string> addresses =
      ClassroomFileList::ReadAddresses(RequestAdminFileDownloadUrls(run.downloadRequest), run.downloads.size());
  m_totalCount = static_cast<int32_t>(run.downloads.size());
  if (addresses.empty()) return;
  MakeClassroomFolder();
  const bool mayRestart = restarts < ConfigManager::GetIntVariable(kMaxRestartsSetting);
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (Cancelled()) {
      m_percentage = 100.0f;
      return;
    }
    if (DownloadOne(run, i, addresses[i], mayRestart) != kExpired) continue;
    if (!mayRestart) {
      m_percentage = 100.0f;
      return;
    }
    ResetProgress();
    QueueRun(mark, teacherIds, restarts + 1);
    return;
  }
  if (VolumeLibrary* library = m_core != nullptr ? m_core->GetVolumeLibrary() : nullptr) library->ReloadLibrary();
  m_percentage = 100.0f;
}

void ClassroomFileSync::VerifyFiles(Run& run, const Json::Value& files) {
  const std::vector<ClassroomPublishedFile> published = ClassroomFileList::ReadPublished(files);
  SetDownloadName(kStatusVerifying);
  run.pending = static_cast<int32_t>(published.size());
  m_totalCount = static_cast<int32_t>(published.size());
  m_doneCount = 0;
  m_verifying = true;
  for (const ClassroomPublishedFile& file : published) {
    m_checkPool->AddTask([this, &run, file] { CheckFile(run, file); });
  }
  while (run.pending.load() > 0) std::this_thread::sleep_for(kClassroomCheckWait);
  m_verifying = false;
}

void ClassroomFileSync::CheckFile(Run& run, const ClassroomPublishedFile& file) {
  if (Cancelled()) {
    FinishCheck(run);
    return;
  }
  const NQ::FileHandle local = OpenLocalCopy(file.extension, file.fileName, file.stem);
  // A checksum that is not text matches nothing: the file is downloaded.
  const bool same = local.Valid() && file.hasChecksum && ClassroomChecksum::OfFile(local) == file.checksum;
  if (!same) {
    std::lock_guard<std::mutex> lock(run.listMutex);
    run.downloadRequest += file.RequestEntry() + ",";
    run.downloads.push_back(file);
  }
  FinishCheck(run);
}

NQ::FileHandle ClassroomFileSync::OpenLocalCopy(const std::string& extension, const std::string& fileName,
                                                const std::string& stem) const {
  if (m_core == nullptr) return NQ::FileHandle();
  if (extension == ".vqp") {
    const PresentationLibrary* presentations = m_core->GetPresentationLibrary();
    return presentations != nullptr ? presentations->GetPresentationFileHandle(fileName) : NQ::FileHandle();
  }
  const VolumeLibrary* library = m_core->GetVolumeLibrary();
  if (!IsClassroomProjectPart(extension) || library == nullptr) return NQ::FileHandle();
  fs::path local = library->GetEntry(stem).path;
  if (local.empty()) return NQ::FileHandle();
  local.replace_extension(extension);
  return NQ::FileSystem::OpenFile(local, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
}

void ClassroomFileSync::FinishCheck(Run& run) {
  std::lock_guard<std::mutex> lock(run.progressMutex);
  const int32_t left = --run.pending;
  m_doneCount = m_totalCount.load() - left;
}

ClassroomFileSync::DownloadResult ClassroomFileSync::DownloadOne(Run& run, size_t index, const std::string& address,
                                                                 bool mayRestart) {
  const ClassroomPublishedFile& published = run.downloads[index];
  const std::string& name = published.fileName;
  SetDownloadName(kStatusDownloading + name);
  m_doneCount = static_cast<int32_t>(index + 1);
  const std::string destination =
      NQ::FileSystem::GetAbsolutePath(fs::path(VolumeLibrary::kMandatoryFolder) / name, NQ::Location::ProgramData)
          .string();
  const std::string partial = PartialBeside(destination);
  NQ::FileHandle file = NQ::FileSystem::OpenFile(partial, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("Failed to open destination for download: %s", partial.c_str());
    return kFailed;
  }
  DownloadResult result = Download(address, file, mayRestart);
  // The handle buffers: a full disk shows at its flush.
  const bool stored = file.Flush();
  file.Close();
  if (result == kDownloaded && !stored) {
    LOG_ERROR("The download %s cannot be stored: %s", destination.c_str(), NQ::Storage::LastFailureText().c_str());
    result = kFailed;
  }
  if (result == kDownloaded && !IsAsPublished(published, partial)) {
    LOG_ERROR("The download of %s does not match its published checksum and is not used", name.c_str());
    result = kFailed;
  }
  if (result == kDownloaded && !NQ::FileSystem::Rename(partial, destination, NQ::Location::WorkingDir)) {
    LOG_ERROR("The download could not take the place of %s", destination.c_str());
    result = kFailed;
  }
  if (result != kDownloaded) {
    NQ::FileSystem::Delete(partial, NQ::Location::WorkingDir);
    return result;
  }
  HandleDownloaded(destination, published.extension);
  return kDownloaded;
}

ClassroomFileSync::DownloadResult ClassroomFileSync::Download(const std::string& address,
                                                              const NQ::FileHandle& destination, bool mayRestart) {
  struct Outcome {
    std::atomic<bool> waiting{true};
    std::atomic<int> result{kFailed};
  };
  auto outcome = std::make_shared<Outcome>();
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(address);
  request.SetProgressCallback(
      [this](int percent) { m_percentage = DownloadPercentage(m_doneCount.load(), m_totalCount.load(), percent); });
  // The address's query is its signature: the log gets the address without it.
  const std::string logged = address.substr(0, address.find('?'));
  request.SetCallback([outcome, logged, mayRestart](WebUtils::UrlResponsePtr response) {
    const long status = response->GetStatusCode();
    if (status == 403) {
      if (mayRestart) {
        LOG_ERROR("Presigned URL expired, running sync again");
      } else {
        LOG_ERROR("Presigned URL expired again, the sync has been restarted too often and stops");
      }
      outcome->result = kExpired;
    } else if (status != 200) {
      LOG_ERROR("Error downloading file using presigned URL: %s", logged.c_str());
      outcome->result = kFailed;
    } else {
      outcome->result = kDownloaded;
    }
    outcome->waiting = false;
  });
  WebUtils::Service::GetInstance().AddRequest(request, destination);
  while (outcome->waiting.load()) std::this_thread::sleep_for(kClassroomReplyWait);
  return static_cast<DownloadResult>(outcome->result.load());
}

void ClassroomFileSync::HandleDownloaded(const std::string& destination, const std::string& extension) {
  if (extension == ".vqp") {
    if (PresentationLibrary* presentations = m_core != nullptr ? m_core->GetPresentationLibrary() : nullptr) {
      presentations->ImportFile(destination);
    }
    NQ::FileSystem::Delete(destination, NQ::Location::WorkingDir);
  } else if (extension == ".vqg") {
    RegisterProject(destination);
  }
}

void ClassroomFileSync::RegisterProject(const std::string& destination) {
  VolumeLibrary* library = m_core != nullptr ? m_core->GetVolumeLibrary() : nullptr;
  if (library == nullptr || !ProjectIO::IsAProjectFile(destination)) return;
  VolumeLibrary::LibraryEntry entry;
  entry.path = destination;
  entry.name = fs::path(destination).stem().string();
  entry.isSigned = 0;
  entry.grade = 0;
  entry.mandatory = true;
  entry.local = true;
  std::string hash;
  if (IsProjectSigned(destination)) {
    entry.isSigned = 1;
    try {
      ProjectIO::Project project = ProjectIO::OpenProject(destination);
      entry.creationDate = project.GetProjectCreationTime();
      hash = project.GetProjectHash();
      project.Close();
    } catch (const std::exception& error) {
      LOG_ERROR("Failed to open the downloaded project %s: %s", destination.c_str(), error.what());
    }
  }
  // Projects without a stored hash are known by their file's digest.
  if (hash.empty()) hash = ClassroomFileSha256(destination);
  hash.resize(kProjectHashLength, '\0');
  library->PutEntry(entry, hash, true);
}
