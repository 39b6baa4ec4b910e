// Reading presentation files, checking their projects and durations, and
// converting them to format version 5, one at a time in the frame updates
// or all of the libraries' items in a background job.
#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "narration/narrationplayer.h"
#include "narration/narrationservices.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "presentations/presentationmanager.h"
#include "presentations/presentationservices.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr auto kJobPoll = std::chrono::milliseconds(50);
constexpr auto kProjectClosePoll = std::chrono::milliseconds(100);
constexpr uint16_t kCurrentFormat = 5;

// The order follows the narrations in the file: when the damage came
// before it, the narrations read play one after the other.
void PlayNarrationsReadInOrder(PresentationFile& record) {
  if (record.header.GetVersion() < 3 || !record.presentationOrder.empty()) return;
  record.presentationOrder.assign(record.narrations.size(), PresentationFile::NarrationItem);
}

}  // namespace

struct PresentationManager::ReadResult {
  PresentationFile record;
  // Reading stopped on an error: the record holds what came before it.
  bool damaged = false;
};

PresentationFile PresentationManager::ReadPresentationFile(const path& presentationPath,
                                                           NQ::Location::Type location) const {
  return ReadRecord(presentationPath, location).record;
}

PresentationManager::ReadResult PresentationManager::ReadRecord(const path& presentationPath,
                                                                NQ::Location::Type location) const {
  ReadResult result;
  const PresentationLibrary* library = m_core->GetPresentationLibrary();
  const std::string key = library != nullptr ? library->GetEncryptionKey() : std::string();
  try {
    // An empty path (a name the library does not list) would name a folder.
    NQ::FileHandle file = presentationPath.empty()
                              ? NQ::FileHandle()
                              : NQ::FileSystem::OpenFile(presentationPath, NQ::IFile::FILE_READ, location);
    if (!file.Valid()) {
      LOG_ERROR("Failed to open selected vqp file");
      return result;
    }
    PresentationFileHeader header;
    NQSerialisation::DeserialisePresentationHeader(file, header);
    const size_t bodyStart = file.Tell();
    file.Seek(0);
    if (header.IsScrambled()) {
      if (key.empty()) {
        LOG_ERROR("Cannot open encrypted presentation %s without key.", presentationPath.stem().string().c_str());
        return result;
      }
      file = DecryptedCopy(file, bodyStart, key);
    }
    NQSerialisation::ReadPresentationFile(file, result.record);
  } catch (const std::exception& error) {
    LOG_ERROR("Failed to open narration \"%s\" because its file is corrupt: %s",
              presentationPath.filename().string().c_str(), error.what());
    result.damaged = true;
    PlayNarrationsReadInOrder(result.record);
  }
  return result;
}

std::vector<std::string> PresentationManager::CheckProjects(const std::string& fileName) const {
  std::vector<std::string> missing;
  const path file = m_core->GetPresentationLibrary()->GetPathFromFilename(fileName);
  if (file.empty()) return missing;
  const VolumeLibrary* volumes = m_core->GetVolumeLibrary();
  for (const PresentationFile::NarrationProject& project :
       ReadPresentationFile(file, NQ::Location::ProgramData).projects) {
    if (volumes == nullptr || volumes->GetProjectByHash(project.hash).name.empty()) missing.push_back(project.name);
  }
  if (!missing.empty()) m_services->ShowWarning("You are missing projects \nshown in this presentation", kWarningMs);
  return missing;
}

float PresentationManager::GetPresentationDuration(const std::string& fileName) const {
  const path file = m_core->GetPresentationLibrary()->GetPathFromFilename(fileName);
  float sum = 0.0f;
  for (const PresentationFile::Narration& narration : ReadPresentationFile(file, NQ::Location::ProgramData).narrations) {
    sum += NarrationPlayer::GetTrueRecordingDuration(narration.narrationRecording);
  }
  return sum;
}

bool PresentationManager::ConvertPresentationToNewFormat(const std::string& fileName) {
  if (m_state == Playing) return false;
  const path file = m_core->GetPresentationLibrary()->GetPathFromFilename(fileName);
  if (file.empty()) {
    m_presentationIndex = 0;
    m_currentNarrationIndex = 0;
    m_narrationServices->ReloadViewerPodium();
    return m_state == Converting;
  }
  ReadResult read = ReadRecord(file, NQ::Location::ProgramData);
  m_currentPresentation = std::move(read.record);
  // A damaged file written back would lose everything after the damage.
  if ((m_currentPresentation.narrations.empty() && m_currentPresentation.learningModules.empty()) || read.damaged) {
    m_services->ShowWarning("Invalid or Corrupt Narration File", kWarningMs);
    return false;
  }
  m_currentPresentationFilePath = file;
  if (!PassesBuildCheck()) return false;
  // The whole field, so a scrambled presentation counts as new.
  const uint16_t format = m_currentPresentation.header.formatVersion;
  if (format >= kCurrentFormat) {
    LOG_WARNING("Presentation '%s' is already in new format", m_currentPresentation.header.title.c_str());
    return true;
  }
  RebuildNarrationDurations();
  if (format < 3 && m_currentPresentation.presentationOrder.empty()) {
    // Once it carries an order it keeps playing its narrations in order.
    m_currentPresentation.presentationOrder.assign(m_currentPresentation.narrations.size(),
                                                   PresentationFile::NarrationItem);
  }
  if (m_currentPresentation.narrations.empty()) {
    m_currentPresentation.header.formatVersion = kCurrentFormat;
    m_core->GetPresentationLibrary()->UpdatePresentationFile(m_currentPresentation);
    Log(0, "No narrations to convert, so presentation is already converted");
    return true;
  }
  if (!m_services->ConvertPresentationNarration(m_currentPresentation.narrations.front())) return false;
  m_state = Converting;
  m_presentationIndex = 0;
  m_currentNarrationIndex = 0;
  m_narrationServices->ReloadViewerPodium();
  return true;
}

void PresentationManager::UpdateConverting() {
  if (m_services->GetNarrationState() != NarrationPlayer::Idle) return;
  ++m_currentNarrationIndex;
  const auto& narrations = m_currentPresentation.narrations;
  if (static_cast<size_t>(m_currentNarrationIndex) >= narrations.size()) {
    FinishConversion();
    return;
  }
  // A narration whose conversion cannot start leaves the file as it was.
  if (!m_services->ConvertPresentationNarration(narrations[m_currentNarrationIndex])) m_state = Idle;
}

void PresentationManager::FinishConversion() {
  m_currentPresentation.header.formatVersion = kCurrentFormat;
  m_core->GetPresentationLibrary()->UpdatePresentationFile(m_currentPresentation);
  m_state = Idle;
}

void PresentationManager::UpdateCurrentNarration(const PresentationFile::Narration& narration) {
  auto& narrations = m_currentPresentation.narrations;
  const bool inside = m_currentNarrationIndex >= 0 && static_cast<size_t>(m_currentNarrationIndex) < narrations.size();
  if (!inside || narrations[m_currentNarrationIndex].narrationName != narration.narrationName) {
    LOG_ERROR("PresentationIndex out of sync, we shouldn't be here");
    return;
  }
  // The handles are shared; the index and thumbnails are copied.
  narrations[m_currentNarrationIndex] = narration;
}

void PresentationManager::ConvertAllPresentationsToNewFormat() {
  if (m_jobRunning.load()) {
    LOG_WARNING("The presentations are being converted already");
    return;
  }
  if (m_state != Idle || m_services->GetNarrationState() != NarrationPlayer::Idle) {
    m_services->StopNarration();
    StopPlaying(false);
  }
  KeepThreadStateCopies();
  // The libraries are read here, on the frame thread that changes them.
  std::vector<std::string> presentations;
  for (const PresentationLibrary::PresentationEntry& entry : m_core->GetPresentationLibrary()->GetEntries()) {
    presentations.push_back(entry.fileName);
  }
  const std::vector<std::string> narrations = m_core->GetNarrationLibrary()->GetFileNames();
  m_jobRunning.store(true);
  TaskManager::GetInstance().AddTask([this, presentations, narrations] {
    try {
      const int total = static_cast<int>(presentations.size() + narrations.size());
      SetConversionProgress(0, total);
      if (ConvertAllPresentations(presentations, total) && WaitUntil(&PresentationManager::IsIdleForJob)) {
        ConvertAllNarrations(narrations, static_cast<int>(presentations.size()), total);
      }
    } catch (const std::exception& error) {
      // Memory the job cannot have ends it as a cancel would: a job left
      // marked running would refuse every later one and keep the
      // destructor waiting for ever.
      LOG_ERROR("The conversion of the presentations stopped: %s", error.what());
    }
    m_conversionPercentage.store(100.0f);
    m_jobRunning.store(false);
  });
}

bool PresentationManager::ConvertAllPresentations(const std::vector<std::string>& names, int total) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (!WaitUntil(&PresentationManager::IsIdleForJob)) return false;
    if (!BeginJobItem(static_cast<int>(i) + 1, total, names[i])) return false;
    if (!RunOnMainThreadAndWait([this, name = names[i]] { ConvertPresentationToNewFormat(name); })) return false;
  }
  return true;
}

bool PresentationManager::ConvertAllNarrations(const std::vector<std::string>& names, int first, int total) {
  for (size_t j = 0; j < names.size(); ++j) {
    if (!WaitUntil(&PresentationManager::IsPlayerIdleForJob)) return false;
    if (!BeginJobItem(first + static_cast<int>(j) + 1, total, names[j] + ".vqn")) return false;
    if (!RunOnMainThreadAndWait([this, name = names[j]] { m_services->ConvertNarration(name); })) return false;
  }
  return WaitUntil(&PresentationManager::IsPlayerIdleForJob);
}

// Worker side: false when the job is to stop (a cancel, or the manager
// going away).
bool PresentationManager::BeginJobItem(int number, int total, const std::string& name) {
  if (m_cancelConversion.load()) {
    m_cancelConversion.store(false);
    return false;
  }
  SetConversionProgress(number, total);
  SetConversionName(name);
  if (!CloseProjectsForJob()) return false;
  m_conversionPercentage.store(static_cast<float>(number - 1) * 100.0f / static_cast<float>(total));
  return true;
}

bool PresentationManager::CloseProjectsForJob() {
  while (m_hasProjectCopy.load()) {
    if (!RunOnMainThreadAndWait([this] { m_services->CloseProjectsToDemoMenu(); })) return false;
    if (m_hasProjectCopy.load()) std::this_thread::sleep_for(kProjectClosePoll);
  }
  return true;
}

bool PresentationManager::WaitUntil(bool (PresentationManager::*condition)() const) const {
  while (!(this->*condition)()) {
    if (m_closing.load()) return false;
    std::this_thread::sleep_for(kJobPoll);
  }
  return !m_closing.load();
}

// The job runs on the frame thread, then refreshes the copies the worker
// reads, so the worker never sees a state from before its own start. A job
// the task manager drops unrun breaks the promise and ends the wait.
bool PresentationManager::RunOnMainThreadAndWait(std::function<void()> job) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  TaskManager::GetInstance().RunOnMainThread([this, alive = m_alive, done, job = std::move(job)] {
    if (alive->load()) {
      job();
      KeepThreadStateCopies();
    }
    done->set_value();
  });
  while (ran.wait_for(kJobPoll) != std::future_status::ready) {
    if (m_closing.load()) return false;
  }
  try {
    ran.get();
  } catch (const std::future_error&) {
    return false;
  }
  return !m_closing.load();
}
