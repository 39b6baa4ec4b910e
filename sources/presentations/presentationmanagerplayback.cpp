// Starting a show, moving between its items, the timeline (elapsed time,
// seek thumbnails, seeking) and the per-frame advance from item to item.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "narration/narrationplayer.h"
#include "narration/narrationservices.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqworldrecords/learningmoduleprojects.h"
#include "presentations/presentationmanager.h"
#include "presentations/presentationservices.h"
#include "statesync/statebuffer.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/worldstate.h"

namespace {

// Frames are replayed until this much of a narration has been applied:
// a narration names its projects in its first frames.
constexpr float kProjectFramesSeconds = 0.1f;

// Applies the state items of one recorded frame to `world`.
void ApplyRecordedFrame(StateSync::WorldState& world, std::vector<char>& payload) {
  // The file reads straight from payload's memory, so payload must not be resized while frame
  // lives; frame is gone before ReplayOpeningFrames resizes the buffer again.
  NQ::FileHandle frame(new NQ::MemoryFileNoCopy(payload.data(), payload.size()));
  while (frame.Tell() + sizeof(uint32_t) <= payload.size()) {
    try {
      StateProcessorRegister::ProcessState(&world, frame, false);
    } catch (const std::exception& error) {
      // Items applied before the exception stay in world, and the replay goes on with the next
      // frame, whose place follows from the recorded size and not from how far this one got.
      LOG_ERROR("Narration frame cut short: %s", error.what());
      return;
    }
  }
}

// Replays the recording's frames into `world` until one at or after
// kProjectFramesSeconds has been applied or the frames run out.
void ReplayOpeningFrames(const NQ::FileHandle& recording, StateSync::WorldState& world) {
  std::vector<char> payload;
  recording.Seek(0);
  double time = 0.0;
  uint32_t size = 0;
  while (recording.ReadDouble(time) && recording.ReadUInt(size)) {
    // A size beyond the bytes left ends the replay before the buffer is resized, so a damaged
    // count cannot ask for up to 4 GB.
    if (size > recording.GetSize() - recording.Tell()) break;
    payload.resize(size);
    if (size > 0 && !recording.Read(payload.data(), size)) break;
    ApplyRecordedFrame(world, payload);
    // Tested after the frame is applied, so the frame that reaches the limit counts: with frames
    // at 0.0, 0.06, 0.13 and 0.2, the first three are applied and the fourth is not read.
    if (time >= static_cast<double>(kProjectFramesSeconds)) break;
  }
  recording.Seek(0);
}

}  // namespace

// An unordered show reports NarrationItem whatever its indexes are, so callers check the narration
// index themselves. The -1 equals neither item type and leads StartCurrentPresentationItem to its
// default case.
PresentationFile::PresentationItemType PresentationManager::CurrentItemType() const {
  if (!IsOrdered()) return PresentationFile::NarrationItem;
  const auto& order = m_currentPresentation.presentationOrder;
  if (m_presentationIndex < 0 || static_cast<size_t>(m_presentationIndex) >= order.size()) {
    // A position past the order plays nothing.
    return static_cast<PresentationFile::PresentationItemType>(-1);
  }
  return order[m_presentationIndex];
}

// startIndex is a position in the order for an ordered show and a narration index otherwise; out
// of range, both fall back to 0. The early returns run neither the play callback nor the podium
// reload, while an item that fails to start runs both and gives false.
bool PresentationManager::PlayPresentation(const std::string& name, int startIndex) {
  ClearState();
  // The podium's viewer mode shows the slides of this one.
  m_services->ShowPodiumViewerMode();
  m_services->RequestPreviewReload();
  const PresentationLibrary* library = m_core->GetPresentationLibrary();
  const path file = library != nullptr ? library->GetPathFromFilename(name + ".vqp") : path();
  m_currentPresentation = ReadPresentationFile(file, NQ::Location::ProgramData);
  if (m_currentPresentation.narrations.empty() && m_currentPresentation.learningModules.empty()) {
    m_services->ShowWarning("Invalid or Corrupt Narration File", kWarningMs);
    return false;
  }
  m_currentPresentationFilePath = file;
  if (!PassesBuildCheck()) return false;
  NameModuleProjectsAsTheLibrary();
  RebuildNarrationDurations();
  if (IsOrdered()) {
    MoveIndexesForward(startIndex);
  } else {
    // Only narrations there are can be started from.
    const bool valid = startIndex >= 0 && static_cast<size_t>(startIndex) < m_currentPresentation.narrations.size();
    m_currentNarrationIndex = valid ? startIndex : 0;
  }
  StartCurrentPresentationItem();
  InvokeCallback(m_playCallback);
  m_narrationServices->ReloadViewerPodium();
  return m_state == Playing;
}

bool PresentationManager::PlayPresentation(const path& presentationPath) {
  m_isPendingPlay = false;
  ClearState();
  bool started = false;
  if (!NQ::FileSystem::IsFile(presentationPath, NQ::Location::Resources)) {
    LOG_WARNING("The presentation %s is not among the program's files", presentationPath.string().c_str());
  } else {
    m_currentPresentation = ReadPresentationFile(presentationPath, NQ::Location::Resources);
    m_currentPresentationFilePath = presentationPath;
    if (!PassesBuildCheck()) return false;
    RebuildNarrationDurations();
    m_presentationIndex = 0;
    m_currentNarrationIndex = 0;
    m_learningModuleIndex = 0;
    started = !m_currentPresentation.narrations.empty() &&
              m_services->PlayNarration(m_currentPresentation.narrations.front());
    m_state = started ? Playing : Idle;
  }
  InvokeCallback(m_playCallback);
  m_narrationServices->ReloadViewerPodium();
  return started;
}

// Links the file's project names to the local ones through the hash: if the file says Heart and
// the library knows that hash as Heart 2, modules naming Heart are changed to Heart 2. The
// projects list keeps the file's names.
void PresentationManager::NameModuleProjectsAsTheLibrary() {
  const VolumeLibrary* volumes = m_core->GetVolumeLibrary();
  if (volumes == nullptr) return;
  std::map<std::string, std::string> localNames;
  for (const PresentationFile::NarrationProject& project : m_currentPresentation.projects) {
    // A project without a hash, or with one the library gives no name for, stays out of the map,
    // so modules keep the file's name for it.
    const std::string local = project.hash.empty() ? std::string() : volumes->GetProjectByHash(project.hash).name;
    if (!local.empty()) localNames.emplace(project.name, local);
  }
  for (LearningModuleRecord& module : m_currentPresentation.learningModules) {
    LearningModuleProjects::RenameProjects(module, localNames);
  }
}

// Sets m_state from whether the item at the current indexes could start, and refreshes the seek
// bar and highlight in either case. It stops nothing itself, so callers stop a running narration
// first. After a failure the state is Idle and Update no longer advances the show.
void PresentationManager::StartCurrentPresentationItem() {
  const auto& narrations = m_currentPresentation.narrations;
  const auto& modules = m_currentPresentation.learningModules;
  switch (CurrentItemType()) {
    case PresentationFile::NarrationItem: {
      const bool known = m_currentNarrationIndex >= 0 && static_cast<size_t>(m_currentNarrationIndex) < narrations.size();
      m_state = known && m_services->PlayNarration(narrations[m_currentNarrationIndex]) ? Playing : Idle;
      break;
    }
    case PresentationFile::LearningModuleItem:
      if (m_learningModuleIndex >= 0 && static_cast<size_t>(m_learningModuleIndex) < modules.size()) {
        m_state = Playing;
        m_narrationServices->RunPresentationLearningModule(modules[m_learningModuleIndex]);
      } else {
        // An order naming more modules than the file holds.
        m_state = Idle;
      }
      break;
    default:
      m_state = Idle;
      break;
  }
  m_services->ReloadSeekableUIElements();
  m_services->UpdateCurrentPresentationTime();
  InvokeCallback(m_highlightCallback);
}

// Moves to any position, also backwards, and recounts the other two indexes so that the three
// agree. For narration, module, narration, position 2 gives narration index 1 and module index 1.
// An index out of range goes to 0.
void PresentationManager::MoveIndexesForward(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_currentPresentation.presentationOrder.size()) index = 0;
  m_presentationIndex = index;
  const ItemCounts before = CountItemsBefore(index);
  m_currentNarrationIndex = before.narrations;
  m_learningModuleIndex = before.modules;
}

// Both players are stopped first so that the old item does not run on beside the new one. From
// version 3 on, index is a position in the order; in older files it is a narration index, and one
// out of range starts the current narration again.
void PresentationManager::SetPresentationIndex(int index) {
  m_services->StopNarration();
  m_narrationServices->StopLearningModule();
  if (Version() > 2) {
    MoveIndexesForward(index);
  } else if (index >= 0 && static_cast<size_t>(index) < m_currentPresentation.narrations.size()) {
    m_currentNarrationIndex = index;
  }
  StartCurrentPresentationItem();
}

// Counts narrations along the order: for narration, module, narration and narrationIndex 1, the
// counter is 0 at position 0, the module is passed over, and position 2 brings it to 1 and is
// returned.
int PresentationManager::FindNarrationPosition(int narrationIndex) const {
  const auto& order = m_currentPresentation.presentationOrder;
  int counter = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == PresentationFile::LearningModuleItem) continue;
    if (order[i] == PresentationFile::NarrationItem) ++counter;
    if (counter == narrationIndex) return static_cast<int>(i);
  }
  return -1;
}

void PresentationManager::SetNarrationIndex(int narrationIndex) {
  // The cast through unsigned turns -1 into 4294967295, so one comparison catches both a negative
  // index and one past the end.
  if (static_cast<size_t>(static_cast<unsigned>(narrationIndex)) >= m_currentPresentation.narrations.size()) {
    ClearState();
    return;
  }
  const int position = FindNarrationPosition(narrationIndex);
  if (position >= 0 && position != m_presentationIndex) SetPresentationIndex(position);
}

void PresentationManager::PlayNextPresentationItem() {
  m_services->StopNarration();
  if (!IsOrdered()) {
    // With three narrations and index 2, 2 + 1 >= 3 returns with the player stopped; UpdatePlaying
    // then counts the index up to 3 and ends the show.
    if (static_cast<size_t>(m_currentNarrationIndex) + 1 >= m_currentPresentation.narrations.size()) return;
    ++m_currentNarrationIndex;
    StartCurrentPresentationItem();
    return;
  }
  if (CurrentItemType() == PresentationFile::LearningModuleItem) {
    // A module can hold several exercises, so the step is taken within it first, and the show
    // moves on only once the module has stopped running.
    m_narrationServices->GoToNextExercise();
    if (m_narrationServices->IsLearningModuleRunning()) return;
  }
  // At the last item the stopped narration lets the next Update end the show.
  if (static_cast<size_t>(m_presentationIndex) + 1 >= m_currentPresentation.presentationOrder.size()) return;
  MoveIndexesForward(m_presentationIndex + 1);
  StartCurrentPresentationItem();
}

void PresentationManager::PlayPreviousPresentationItem() {
  m_services->StopNarration();
  if (!IsOrdered()) {
    if (m_currentNarrationIndex > 0) --m_currentNarrationIndex;
    StartCurrentPresentationItem();
    return;
  }
  if (CurrentItemType() == PresentationFile::LearningModuleItem) {
    m_narrationServices->GoToPreviousExercise(true);
    if (m_narrationServices->IsLearningModuleRunning()) return;
  }
  MoveIndexesForward(m_presentationIndex > 0 ? m_presentationIndex - 1 : 0);
  StartCurrentPresentationItem();
}

// Each narration covers its start but not its end. With durations 10, 20 and 5, second 12 is index
// 1, local 2; second 10 is index 1, local 0; second 35 gives index 3, one past the last, which
// callers must handle.
PresentationManager::TimelinePlace PresentationManager::PlaceOnTimeline(double seconds) const {
  TimelinePlace place;
  float sum = 0.0f;
  double before = 0.0;
  for (; place.index < m_narrationDurations.size(); ++place.index) {
    sum += m_narrationDurations[place.index];
    if (seconds < static_cast<double>(sum)) break;
    before += m_narrationDurations[place.index];
  }
  place.local = seconds - before;
  return place;
}

// Adds the durations before the current narration to the player's own time: with 10, 20 and 5,
// narration index 2 and 3 seconds played, it is 33. If the player is neither playing nor paused,
// the answer is the plain sum, 30.
float PresentationManager::GetElapsedSeconds() const {
  if (m_state != Playing || m_currentPresentation.narrations.empty()) return 0.0f;
  float base = 0.0f;
  for (int i = 0; i < m_currentNarrationIndex && static_cast<size_t>(i) < m_narrationDurations.size(); ++i) {
    base += m_narrationDurations[i];
  }
  const int32_t player = m_services->GetNarrationState();
  if (player != NarrationPlayer::Playing && player != NarrationPlayer::Paused) return base;
  return static_cast<float>(static_cast<double>(base) + m_services->GetNarrationElapsedSeconds());
}

Raster PresentationManager::GetSeekThumbnail(float seconds) const {
  const auto& narrations = m_currentPresentation.narrations;
  if (narrations.empty() || seconds >= GetCurrentPlayingPresentationDuration()) return Raster();
  const TimelinePlace place = PlaceOnTimeline(seconds);
  const size_t index = std::min(place.index, narrations.size() - 1);
  const SeekThumbnails& thumbnails = narrations[index].seekThumbnails;
  // Takes the first thumbnail at or after the time: with keys 0, 5 and 10, second 6 shows the one
  // at 10. After the last key the raster is empty.
  const auto found = thumbnails.lower_bound(place.local);
  return found != thumbnails.end() ? found->second : Raster();
}

// index is the item position the caller means, or -1 to find it from the time. An item already
// current is not started again. The false for a module can still follow a change of item.
bool PresentationManager::Seek(double seconds, int index) {
  if (m_state == Idle) {
    LOG_ERROR("Presentation is not in correct state for seeking.");
    return false;
  }
  const TimelinePlace place = PlaceOnTimeline(seconds);
  if (Version() < 4) {
    LOG_ERROR("Narration file with version %d does not support seeking.", Version());
    return false;
  }
  // The show's end, whatever item the caller named with it (the podium's
  // seek bar names the last one), ends the show.
  if (place.index >= m_narrationDurations.size()) {
    ClearState();
    return true;
  }
  if (index == -1) {
    const int position = FindNarrationPosition(static_cast<int>(place.index));
    if (position >= 0 && position != m_presentationIndex) SetPresentationIndex(position);
  } else {
    if (index != m_presentationIndex) SetPresentationIndex(index);
    const int narrationIndex = static_cast<int>(place.index);
    VQASSERT(m_currentNarrationIndex == narrationIndex,
             "Passed index does not match calculated narrationIndex based on seek time.");
  }
  // A module or an item that plays nothing has no time to seek to.
  if (CurrentItemType() != PresentationFile::NarrationItem) return false;
  return m_services->SeekNarration(place.local);
}

void PresentationManager::Update(double) {
  // Copied before the update for changes made between frames, and after it for those made here.
  // The values are stored one by one, so a reader may see a new state beside an old player state.
  KeepThreadStateCopies();
  if (m_state == Converting) {
    UpdateConverting();
  } else if (m_state == Playing) {
    UpdatePlaying();
  }
  KeepThreadStateCopies();
}

void PresentationManager::KeepThreadStateCopies() {
  m_stateCopy.store(m_state);
  m_playerStateCopy.store(m_services->GetNarrationState());
  m_hasProjectCopy.store(m_services->HasOpenProject());
}

void PresentationManager::UpdatePlaying() {
  const int32_t narration = m_services->GetNarrationState();
  // An item counts as finished when the player is Idle and no module runs. Recording and
  // SavePrompt also hold the show and are reported as playing.
  if (narration != NarrationPlayer::Idle || m_narrationServices->IsLearningModuleRunning()) {
    ReportDashboardStatus(narration == NarrationPlayer::Paused ? kDashboardPaused : kDashboardPlaying);
    return;
  }
  AdvanceAfterFinishedItem();
  SkipModulesWhileCapturing();
  const bool over = IsOrdered()
                        ? static_cast<size_t>(m_presentationIndex) >= m_currentPresentation.presentationOrder.size()
                        : static_cast<size_t>(m_currentNarrationIndex) >= m_currentPresentation.narrations.size();
  if (over) {
    EndShow();
  } else {
    StartCurrentPresentationItem();
  }
}

void PresentationManager::AdvanceAfterFinishedItem() {
  const PresentationFile::PresentationItemType type = CurrentItemType();
  if (type == PresentationFile::NarrationItem) ++m_currentNarrationIndex;
  if (type == PresentationFile::LearningModuleItem) ++m_learningModuleIndex;
  ++m_presentationIndex;
}

// Videos leave the learning modules out.
void PresentationManager::SkipModulesWhileCapturing() {
  if (!m_services->IsCapturingVideo() || !IsOrdered()) return;
  // Stops at the end of the order, where CurrentItemType gives -1; a show whose last items are
  // modules is then over.
  while (CurrentItemType() == PresentationFile::LearningModuleItem) {
    ++m_learningModuleIndex;
    ++m_presentationIndex;
  }
}

void PresentationManager::EndShow() {
  if (m_services->IsCapturingVideo()) {
    m_services->EndVideo();
    m_services->ClearDisplayImage();
  } else {
    // Must come before the presentation is cleared: the score report reads its title and modules.
    ShowScorePrompt();
  }
  m_currentPresentation = PresentationFile();
  m_narrationDurations.clear();
  m_state = Idle;
  InvokeCallback(m_stopCallback);
  InvokeCallback(m_highlightCallback);
  ReportDashboardStatus(kDashboardEnded);
}

void PresentationManager::ReportDashboardStatus(int32_t status) {
  if (m_services->ReportsToDashboard() && m_services->GetLastPresentationStatus() != status)
    m_services->SetLastPresentationStatus(status);
}

void PresentationManager::ShowScorePrompt() {
  // This writes and uploads the report as well as getting the points. A possible total of 0 covers
  // a show without modules, a report that could not be saved and exercises without points.
  const auto [earned, possible] = WriteScoreReport();
  const std::string message = possible < 1 ? std::string("You have completed the narration.")
                                           : "You scored " + std::to_string(earned) + " / " +
                                                 std::to_string(possible) + ".";
  m_narrationServices->ShowPrompt(message, "End of Narration", {"", "Ok", ""}, {nullptr, [] {}, nullptr});
}

// Replays the recording's opening into a scratch world and compares the project names found there
// with the open ones; a difference in either the main or the attached project is enough. An index
// out of range counts as no change.
bool PresentationManager::WillNarrationChangeProjects() const {
  const auto& narrations = m_currentPresentation.narrations;
  if (m_currentNarrationIndex < 0 || static_cast<size_t>(m_currentNarrationIndex) >= narrations.size()) return false;
  StateSync::WorldState scratch;
  scratch.ResetToDefaults();
  const NQ::FileHandle& recording = narrations[m_currentNarrationIndex].narrationRecording;
  if (recording.Valid()) ReplayOpeningFrames(recording, scratch);
  std::string main;
  std::string attached;
  scratch.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, main);
  scratch.GetStateBuffer().ReadSection(StateBuffer::AttachedProject, attached);
  return main != m_services->GetOpenProjectName(false) || attached != m_services->GetOpenProjectName(true);
}
