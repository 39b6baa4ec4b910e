/*
 * Runs the auto-tracking tool's menu: it fills in the channel buttons and the lambda slider, and
 * turns menu actions into settings, a tracking run or a deletion. Lambda lives in the
 * configuration and the chosen channel in this handler. A lambda change raises a flag for each
 * hand in the tracker, and each hand's Update redraws its own menu and clears only its own flag.
 * Starting with a headset in use and deleting all tracks both finish later in callbacks, which
 * look up the current project again instead of keeping a pointer to it.
 */
#include "toolchain/components/autotrackingtool/autotrackingtoolmenuhandler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/autoannotation/autotracker/autotracker.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/confirmationprompt.h"
#include "vrselector/vrselector.h"

namespace {

constexpr int kTrackingNoticeMs = 5000;
const std::vector<std::string> kTrackingChannelLabels = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
// Atomic because SetHeadsetDelay may write it while a task's body reads it. The body reads it when
// it starts, so a change also reaches tasks that are still queued.
std::atomic<int64_t> s_trackingHeadsetDelayMs{5000};

float ShownLambda() { return std::clamp(ConfigManager::GetFloatVariable(AutoTrackingToolMenuHandler::kLambdaSetting), 0.0f, 1.0f); }

}  // namespace

void AutoTrackingToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds delay) {
  s_trackingHeadsetDelayMs.store(delay.count());
}

// Clamps before formatting, so the text always has the form 0.26 or 1.00: 0.256 gives "0.26" and
// 1.7 gives "1.00".
std::string AutoTrackingToolMenuHandler::LambdaText(float lambda) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(std::clamp(lambda, 0.0f, 1.0f)));
  return text;
}

VoxelProject* AutoTrackingToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

std::unique_ptr<GUIElement> AutoTrackingToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("AutoTrackingToolMenu.xml");
  // The handler keeps a plain pointer while the caller receives ownership. It must be set before
  // RefreshMenu, which finds the widgets through GetMenu.
  SetMenu(root.get());
  RefreshMenu();
  return root;
}

void AutoTrackingToolMenuHandler::RefreshMenu() {
  const VoxelProject* const project = CurrentProject();
  // No project counts as one channel, and there are labels for four at most: a project with six
  // channels shows four buttons.
  const int count = std::clamp(project != nullptr ? project->GetChannelCount() : 1, 1,
                               static_cast<int>(kTrackingChannelLabels.size()));
  GUIElement* const menu = GetMenu();
  if (auto* const channels = dynamic_cast<RadioButton*>(menu != nullptr ? menu->FindChild("inference_channels_radio_button") : nullptr)) {
    channels->Build({1, count}, m_inferenceChannel,
                    std::vector<std::string>(kTrackingChannelLabels.begin(), kTrackingChannelLabels.begin() + count),
                    glm::vec4(-1.0f));
  }
  const float lambda = ShownLambda();
  SetMenuSliderValue(menu, "lambda_tta_slider", lambda);
  SetMenuLabelText(menu, "lambda_tta_value", LambdaText(lambda));
}

void AutoTrackingToolMenuHandler::Update(float) {
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  if (tracker == nullptr) return;
  // The first flag belongs to the right hand (bit 0), the second to the left (bit 8). If both are
  // set, the right hand's handler writes back 0x100, so the left menu still gets its refresh.
  std::pair<bool, bool> dirty = tracker->GetFinishedFlags();
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (mine) {
    RefreshMenu();
    mine = false;
    tracker->SetFinishedFlags(static_cast<uint16_t>((dirty.first ? 1 : 0) | (dirty.second ? 0x100 : 0)));
  }
  // Asked for on every update while a tracker exists, whether or not the menu changed.
  tracker->RequestDraw(true);
}

void AutoTrackingToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  if (tracker == nullptr) return;
  if (event.action == "select_inference_channel") {
    const std::optional<int> channel = ParseMenuInteger(event.argument);
    // Channels count from zero. Text that does not parse, or a channel the project lacks, leaves
    // the choice unchanged.
    if (channel && *channel >= 0 && *channel < project->GetChannelCount()) m_inferenceChannel = *channel;
  } else if (event.action == "set_lambda_tta") {
    // The setting saves itself and calls the variable-changed callback.
    ConfigManager::SetFloatVariable(kLambdaSetting, std::isnan(event.value) ? kDefaultLambda : event.value);
    // Sets both hands' flags, so this menu and the other hand's show the new value at their next
    // Update.
    tracker->SetFinishedFlags(0x0101);
  } else if (event.action == "start_tracker") {
    const VRSelector* const selector = GetTool()->GetCore()->GetVRSelector();
    // Without a selector the headset counts as not in use and tracking starts at once.
    StartTracking(selector != nullptr && selector->ShouldUseVirtualDisplay());
  } else if (event.action == "delete_all_tracks") {
    ConfirmDeleteAllTracks(*project);
  }
}

void AutoTrackingToolMenuHandler::StartTracking(bool headsetInUse) {
  Core* const core = GetTool()->GetCore();
  VoxelProject* const project = CurrentProject();
  AutoTracker* const tracker = project != nullptr ? project->GetAutoTracker() : nullptr;
  if (tracker == nullptr) return;
  if (!headsetInUse) {
    tracker->RunTracking(m_inferenceChannel);
    return;
  }
  if (HUD* const hud = core->GetHUD())
    hud->ShowText("Auto Tracking will begin shortly, turning VR off.\nPlease remove the VR headset.", kTrackingNoticeMs,
                  true);
  auto* const task = new TaskManager::Task(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(s_trackingHeadsetDelayMs.load())); });
  // The completion may run after this handler is gone, so it carries a weak token to find out.
  const std::weak_ptr<int> life = m_lifeToken;
  task->SetCompletion([this, life, core] {
    // The token is tested before any member is read through `this`. Project and channel are those
    // current when the delay ends, so a choice made during the wait still counts; with no project
    // open, nothing runs.
    VoxelProject* const open = life.expired() ? nullptr : core->GetCurrentProject();
    AutoTracker* const current = open != nullptr ? open->GetAutoTracker() : nullptr;
    if (current != nullptr) current->RunTracking(m_inferenceChannel);
  });
  TaskManager::GetInstance().AddTaskToFront(task);
}

// The answer comes later: it deletes only while the project of the
// request is still the current one.
void AutoTrackingToolMenuHandler::ConfirmDeleteAllTracks(VoxelProject& project) const {
  Core* const core = GetTool()->GetCore();
  ConfirmationPrompt* const prompt = core->GetConfirmationPrompt();
  if (prompt == nullptr) return;
  // The renderer stands for the project's identity, and holding it weakly does not keep a closed
  // project's renderer alive.
  const std::weak_ptr<DenseVoxelRenderer> bound = project.GetDVR();
  prompt->SetTitleAndMessage("Are you sure you want to delete all tracking series?", "Delete Series?");
  prompt->SetAcceptCallback([core, bound] {
    VoxelProject* const current = core->GetCurrentProject();
    // The expired test is needed besides the comparison: two vanished renderers would both lock to
    // null and compare equal. The callback captures no `this`, so the answer may come after the
    // handler has gone.
    if (current == nullptr || bound.expired() || current->GetDVR().lock() != bound.lock()) return;
    if (OnionTrackingManager* const series = current->GetOnionTrackingManager()) series->DeleteAllTracks();
  });
  prompt->SetAcceptText("Delete");
  prompt->SetDeclineCallback([] {});
  prompt->SetDeclineText("Cancel");
  prompt->Show();
}
