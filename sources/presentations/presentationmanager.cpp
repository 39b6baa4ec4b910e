/*
 * Keeps the state of the current show and answers questions about it: the presentation, its
 * position indices, the narration durations and the play state. In an ordered presentation the
 * order gives an item's type, and counting the items before it gives its element in the narration
 * or module list. Stopping resets the position and tells the host; ClearState also stops the
 * module and the player. Conversion progress goes through atomics, because a worker writes it
 * while other threads may read it.
 */
#include "presentations/presentationmanager.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "core.h"
#include "datalibraries/iexercise.h"
#include "misc/csharpcallback.h"
#include "narration/corenarrationservices.h"
#include "narration/narrationplayer.h"
#include "narration/narrationservices.h"
#include "presentations/corepresentationservices.h"
#include "presentations/presentationservices.h"

namespace {

constexpr auto kDestructionPoll = std::chrono::milliseconds(10);

// The standard message of an index outside a list.
constexpr const char* kOutOfRange = "invalid vector<T> subscript";

}  // namespace

PresentationManager::PresentationManager(Core* core)
    : PresentationManager(core, CoreNarrationServices(core), CorePresentationServices(core)) {}

// The conversion name starts as an empty string, not null, because GetConversionName dereferences
// it even before the first conversion.
PresentationManager::PresentationManager(Core* core, std::unique_ptr<NarrationServices> narrationServices,
                                         std::unique_ptr<PresentationServices> services)
    : m_core(core),
      m_narrationServices(std::move(narrationServices)),
      m_services(std::move(services)),
      m_conversionName(std::make_shared<const std::string>()),
      m_alive(std::make_shared<std::atomic<bool>>(true)) {}

PresentationManager::~PresentationManager() {
  // The job polls the flag between its waits and ends; jobs it posted to
  // the main thread and that have not run yet see the manager gone.
  m_closing.store(true);
  // The worker may be waiting for a main-thread job that cannot run while the main thread sleeps
  // here, so m_closing must be set before the wait; the worker rechecks it every 50 ms. Clearing
  // m_jobRunning is the worker's last access to the manager, so the members can go after that.
  m_alive->store(false);
  while (m_jobRunning.load()) std::this_thread::sleep_for(kDestructionPoll);
}

void PresentationManager::UpdatePresentationOverview() { InvokeCallback(m_overviewCallback); }

void PresentationManager::InvokeCallback(CSharpCallback* callback) const {
  if (callback != nullptr) callback->PerformVoidCallback();
}

float PresentationManager::GetCurrentPlayingPresentationDuration() const {
  float sum = 0.0f;
  for (float duration : m_narrationDurations) sum += duration;
  return sum;
}

int PresentationManager::GetCurrentPresentationNumberOfItems() const {
  return static_cast<int>(IsOrdered() ? m_currentPresentation.presentationOrder.size()
                                      : m_currentPresentation.narrations.size());
}

int PresentationManager::GetPresentationIndex() const {
  return IsOrdered() ? m_presentationIndex : m_currentNarrationIndex;
}

bool PresentationManager::GetIsSeekEnabled() const {
  return m_state == Playing && !m_currentPresentation.narrations.empty();
}

// With the order {0, 1, 0, 0} and a count of 3 this gives 2 narrations and 1 module, so the item
// at position 3 is narrations[2]. A count beyond the order stops at its end.
PresentationManager::ItemCounts PresentationManager::CountItemsBefore(size_t count) const {
  const auto& order = m_currentPresentation.presentationOrder;
  ItemCounts counts;
  for (size_t i = 0; i < count && i < order.size(); ++i) {
    if (order[i] == PresentationFile::NarrationItem) ++counts.narrations;
    if (order[i] == PresentationFile::LearningModuleItem) ++counts.modules;
  }
  return counts;
}

// Looks only at the order, so with an empty one even index 0 throws. at() throws the same
// exception type when the order names more items than the lists hold.
std::string PresentationManager::GetSceneName(int index) const {
  const auto& order = m_currentPresentation.presentationOrder;
  if (index < 0 || static_cast<size_t>(index) >= order.size()) throw std::out_of_range(kOutOfRange);
  const ItemCounts before = CountItemsBefore(index);
  switch (order[index]) {
    case PresentationFile::NarrationItem:
      return m_currentPresentation.narrations.at(before.narrations).narrationName;
    case PresentationFile::LearningModuleItem:
      return m_currentPresentation.learningModules.at(before.modules).name;
  }
  return "";
}

bool PresentationManager::IsSceneCompleted(int index) const {
  const auto& order = m_currentPresentation.presentationOrder;
  if (index < 0 || static_cast<size_t>(index) >= order.size()) throw std::out_of_range(kOutOfRange);
  switch (order[index]) {
    case PresentationFile::NarrationItem:
      // At position 2 the narrations at 0 and 2 count as completed, the current one included, and
      // one at 3 does not.
      return m_presentationIndex >= index;
    case PresentationFile::LearningModuleItem: {
      // The exercises that ran (or will run) for the item, as the
      // learning-module state completed them; a module without any is done.
      const LearningModuleRecord& module = m_currentPresentation.learningModules.at(CountItemsBefore(index).modules);
      const std::vector<std::shared_ptr<IExercise>> exercises = m_narrationServices->GetModuleExercises(module);
      return std::all_of(exercises.begin(), exercises.end(), [](const std::shared_ptr<IExercise>& exercise) {
        return exercise != nullptr && exercise->GetIsCompleted();
      });
    }
  }
  return false;
}

bool PresentationManager::IsRunningLearningModule() const {
  return m_state == Playing && CurrentItemType() == PresentationFile::LearningModuleItem &&
         m_narrationServices->IsLearningModuleRunning();
}

// The loaded pointer keeps its string alive until the copy is made, even if the worker stores a
// new name meanwhile.
std::string PresentationManager::GetConversionName() const { return *m_conversionName.load(); }

void PresentationManager::SetConversionName(const std::string& name) {
  m_conversionName.store(std::make_shared<const std::string>(name));
}

std::pair<int, int> PresentationManager::GetConversionItemizedProgress() const {
  // A single load keeps the two numbers from the same update: 3 of 10 is 0x000000030000000A, the
  // current item in the upper half.
  const uint64_t packed = m_conversionItemizedProgress.load();
  return {static_cast<int32_t>(packed >> 32), static_cast<int32_t>(packed & 0xffffffffu)};
}

void PresentationManager::SetConversionProgress(int current, int total) {
  // Going through uint32_t first keeps a negative total from sign-extending over the current
  // item's half.
  m_conversionItemizedProgress.store((static_cast<uint64_t>(static_cast<uint32_t>(current)) << 32) |
                                     static_cast<uint32_t>(total));
}

// StopPlaying leaves the module and the player running, so they are stopped here, each by its own
// check. With nothing running, only the presentation's modules are forgotten.
void PresentationManager::ClearState() {
  if (m_state == Playing) StopPlaying(false);
  if (m_narrationServices->IsLearningModuleRunning()) m_narrationServices->StopLearningModule();
  m_narrationServices->ForgetPresentationModules();
  if (m_services->GetNarrationState() != NarrationPlayer::Idle) m_services->StopNarration();
}

void PresentationManager::StopPlaying(bool isPendingPlay) {
  if (m_state != Playing) return;
  m_isPendingPlay = isPendingPlay;
  m_state = Idle;
  m_presentationIndex = 0;
  m_currentNarrationIndex = 0;
  m_learningModuleIndex = 0;
  m_services->CloseSlideShow();
  m_services->ResetVirtualDisplay();
  m_services->ClearSubtitles();
  // The state is already Idle and the indices are 0, so the host's callback sees the show ended,
  // and a StopPlaying called from inside it returns at once.
  InvokeCallback(m_stopCallback);
  ReportDashboardStatus(kDashboardStopped);
}

// Entry i belongs to narrations[i], so this has to run again when the list of narrations is
// replaced.
void PresentationManager::RebuildNarrationDurations() {
  m_narrationDurations.clear();
  for (const PresentationFile::Narration& narration : m_currentPresentation.narrations) {
    m_narrationDurations.push_back(NarrationPlayer::GetTrueRecordingDuration(narration.narrationRecording));
  }
}

bool PresentationManager::PassesBuildCheck() const {
  const auto build = static_cast<uint32_t>(m_core != nullptr ? m_core->GetBuildNumber() : 0);
  // Build 0, also used without a Core, passes every check. With a minimum of 500, build 500 passes
  // and 499 gets the warning.
  if (build == 0 || build >= m_currentPresentation.header.minBuildNumber) return true;
  m_services->ShowWarning("Update Required", kWarningMs);
  return false;
}
