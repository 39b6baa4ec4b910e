/*
 * Lets a controller place key frames on the user track and move along the timeline. Holding the
 * trigger previews the camera and releasing it adds a key frame, while the radial menu's callbacks
 * switch key frames on or off, copy the previous one, or set the stepping flags. Update does the
 * continuous work: it turns those flags and the elapsed time into a new timeline time and draws
 * the preview. The KeyFrameManager holds the shared state, and its dirty marks tell the menus of
 * changes.
 */
#include "toolchain/components/keyframetool/keyframetoollogic.h"

#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframegizmos.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

using KeyFrameButton = NQ::VR::IController::Button;

// The positions must agree with the icon indices used on m_icons, such as kHideIcon and
// kCaptureIcon.
constexpr const char* kKeyFrameIconFiles[] = {"show.pvr", "hide.pvr", "next_icon.pvr", "previous_icon.pvr",
                                              "captureButton.pvr"};
constexpr int32_t kKeyFrameLogicUserTrack = 1;
const glm::ivec3 kKeyFrameLogicPreviewColour(200, 200, 200);

// The radial items.
constexpr int kKeyFrameLogicToggleItem = RadialDirection::Up;
constexpr int kKeyFrameLogicCopyItem = RadialDirection::Down;
constexpr int kKeyFrameLogicDecreaseItem = RadialDirection::Left;
constexpr int kKeyFrameLogicIncreaseItem = RadialDirection::Right;

}  // namespace

int KeyFrameToolLogic::TypeId() { return ComponentTypeIdOf<KeyFrameToolLogic>(); }

KeyFrameToolLogic::KeyFrameToolLogic(Tool* tool) : ToolComponent(tool) {}

KeyFrameToolLogic::~KeyFrameToolLogic() = default;

KeyFrameManager* KeyFrameToolLogic::KeyFrames() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetKeyFrameManager() : nullptr;
}

// The Core needs no test of its own here, because KeyFrames() is null without one.
// PrepareKeyFrameState relies on the key-frame manager and the project checked here.
bool KeyFrameToolLogic::CanEdit() const {
  const KeyFrameManager* const keyFrames = KeyFrames();
  return keyFrames != nullptr && !keyFrames->GetIsCapturing() && GetTool()->GetCore()->GetProject() != nullptr;
}

bool KeyFrameToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                      NQ::VR::IController::Button button) {
  if (!CanEdit() || button != KeyFrameButton::Trigger) return false;
  // Only arms the preview; Update draws it while the trigger stays down, and the key frame is
  // added on release.
  m_previewing = true;
  return true;
}

bool KeyFrameToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                        NQ::VR::IController::Button button) {
  if (!CanEdit() || button != KeyFrameButton::Trigger) return false;
  PlaceKeyFrame(controller);
  return true;
}

// Needs a key-frame manager, which Update has checked before calling. If the tool has no radial
// menu yet, m_radialFilled stays false and the next Update tries again.
void KeyFrameToolLogic::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kKeyFrameIconFiles, m_icons.data(), kIconCount);
  // Has to follow LoadToolIcons, since it takes the show or hide icon from m_icons.
  ShowActiveState(KeyFrames()->GetAreKeyFramesActive());
  menu->SetItemCallback(kKeyFrameLogicToggleItem, RadialItemEvent::Select, [this] { ToggleKeyFrames(); });
  menu->SetItemIcon(kKeyFrameLogicCopyItem, m_icons[kCaptureIcon]);
  menu->SetItemLabel(kKeyFrameLogicCopyItem, "Copy Previous Keyframe");
  menu->SetItemCallback(kKeyFrameLogicCopyItem, RadialItemEvent::Select, [this] { CopyPreviousKeyFrame(); });
  menu->SetItemIcon(kKeyFrameLogicDecreaseItem, m_icons[kPreviousIcon]);
  menu->SetItemLabel(kKeyFrameLogicDecreaseItem, "Decrease Place On Timeline");
  menu->SetItemIcon(kKeyFrameLogicIncreaseItem, m_icons[kNextIcon]);
  menu->SetItemLabel(kKeyFrameLogicIncreaseItem, "Increase Place On Timeline");
  // SetIncreasing(false) clears both flags, so this one callback serves both items. Stepping
  // begins on entering an item and ends on leaving or selecting it.
  const auto stopStepping = [this] { SetIncreasing(false); };
  for (const int item : {kKeyFrameLogicDecreaseItem, kKeyFrameLogicIncreaseItem}) {
    menu->SetItemCallback(item, RadialItemEvent::Leave, stopStepping);
    menu->SetItemCallback(item, RadialItemEvent::Select, stopStepping);
  }
  menu->SetItemCallback(kKeyFrameLogicDecreaseItem, RadialItemEvent::Enter, [this] { SetDecreasing(true); });
  menu->SetItemCallback(kKeyFrameLogicIncreaseItem, RadialItemEvent::Enter, [this] { SetIncreasing(true); });
  m_radialFilled = true;
}

// Entering an item starts its stepping afresh; leaving either item stops
// both directions.
void KeyFrameToolLogic::SetIncreasing(bool increasing) {
  m_increasing = increasing;
  m_decreasing = false;
  if (increasing) m_stepAccumulator = 0.0f;
}

void KeyFrameToolLogic::SetDecreasing(bool decreasing) {
  m_decreasing = decreasing;
  m_increasing = false;
  if (decreasing) m_stepAccumulator = 0.0f;
}

void KeyFrameToolLogic::ShowActiveState(bool active) {
  // Remembered so that Update can notice when key frames are switched from elsewhere and correct
  // the icon and label.
  m_shownActive = active;
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(kKeyFrameLogicToggleItem, m_icons[active ? kHideIcon : kShowIcon]);
  menu->SetItemLabel(kKeyFrameLogicToggleItem, active ? "Turn Off Key Frames" : "Turn On Key Frames");
}

void KeyFrameToolLogic::ToggleKeyFrames() {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (keyFrames == nullptr) return;
  const bool active = !keyFrames->GetAreKeyFramesActive();
  keyFrames->SetAreKeyFramesActive(active);
  ShowActiveState(active);
}

// Common preparation for a new key frame: key frames are switched on, the settings of the voxel
// projects present are shared, and the client's rotation is reset to count 0 with zero direction
// and point. Callers must have passed CanEdit, because the manager is used unchecked.
void KeyFrameToolLogic::PrepareKeyFrameState() const {
  Core* const core = GetTool()->GetCore();
  KeyFrames()->SetAreKeyFramesActive(true);
  if (VoxelProject* const main = BaseProject::ToVoxelProject(core->GetProject())) main->ShareProjectSettings();
  if (VoxelProject* const attached = core->GetAttachedProject()) attached->ShareProjectSettings();
  if (MultiplayerClient* const client = core->GetMultiplayerClient()) {
    client->UpdateRotationCount(0);
    client->UpdateRotationDirection(glm::vec3(0.0f));
    client->UpdateRotationPoint(glm::vec3(0.0f));
  }
}

glm::mat4 KeyFrameToolLogic::ControllerPlacement(const NQ::VR::IController& controller) const {
  // The product applies the orientation first and the position second, so the controller turns
  // about its own origin.
  const glm::mat4 pose = glm::translate(glm::mat4(1.0f), controller.GetPosition()) * controller.GetOrientation();
  const NQ::VRWorldTransform* const world = GetTool()->GetCore()->GetVRWorldTransform();
  if (world == nullptr) return pose;
  glm::mat4 placement = world->RotateMatrix(pose);
  // Column 3 holds the translation. Adding 0 as the fourth component leaves its w unchanged.
  placement[3] += glm::vec4(world->GetPosition(), 0.0f);
  return placement;
}

glm::mat4 KeyFrameToolLogic::HeadPlacement() const {
  const NQ::VRWorldTransform* const world = GetTool()->GetCore()->GetVRWorldTransform();
  if (world == nullptr) return glm::mat4(1.0f);
  glm::mat4 placement = world->GetRotatedHeadPose();
  // Replaces the translation outright, where ControllerPlacement adds to it, because
  // GetWorldHeadPosition is used as the complete position.
  placement[3] = glm::vec4(world->GetWorldHeadPosition(), 1.0f);
  return placement;
}

void KeyFrameToolLogic::PlaceKeyFrame(const NQ::VR::IControllerPtr& controller) {
  m_previewing = false;
  KeyFrameManager* const keyFrames = KeyFrames();
  PrepareKeyFrameState();
  keyFrames->SetIsCapturingPreview(true);
  // With the controller placement setting on, the controller's pose is written to the
  // HeadTransform field before the key frame is added. Otherwise the field is left alone.
  StateSync::WorldState* const world = GetTool()->GetCore()->GetWorldState();
  if (controller && world != nullptr && ConfigManager::GetBoolVariable(kControllerPlacementSetting))
    world->SetField(StateSync::GlobalStateRecord::HeadTransform, ControllerPlacement(*controller));
  keyFrames->GetKeyFrameTrack(kKeyFrameLogicUserTrack)->AddKeyFrame(keyFrames->GetTime(), 0, true);
  keyFrames->SetAreMenusDirty(true, true);
  RefreshMenu();
}

void KeyFrameToolLogic::CopyPreviousKeyFrame() {
  if (!CanEdit()) return;
  KeyFrameManager* const keyFrames = KeyFrames();
  PrepareKeyFrameState();
  // Set before AddKeyFrame; this and the absent controller placement are what set a copy apart
  // from PlaceKeyFrame.
  keyFrames->SetUsePrevCamera(true);
  keyFrames->SetIsCapturingPreview(true);
  keyFrames->GetKeyFrameTrack(kKeyFrameLogicUserTrack)->AddKeyFrame(keyFrames->GetTime(), 0, true);
  keyFrames->SetAreMenusDirty(true, true);
}

// Takes whole steps out of `seconds` and leaves the remainder for the next call: 2.5 steps' worth
// of time returns 2 and leaves half a step. Exactly one step's worth returns 0 and waits for more
// time.
int32_t KeyFrameToolLogic::StepsOf(float& seconds) {
  if (seconds <= kStepSeconds) return 0;
  const auto steps = static_cast<int32_t>(seconds / kStepSeconds);
  seconds -= static_cast<float>(steps) * kStepSeconds;
  return steps;
}

int32_t KeyFrameToolLogic::TakeStep(float seconds) {
  // Time also adds up while no item is entered, but entering one resets the sum, so idle time
  // never turns into steps.
  m_stepAccumulator += seconds;
  if (!m_increasing && !m_decreasing) return 0;
  const int32_t steps = StepsOf(m_stepAccumulator);
  // Three steps while decreasing give -3 * kTimeStepMs.
  return (m_increasing ? steps : -steps) * kTimeStepMs;
}

// The null test comes first because FillRadialMenu and EndMoveModeOffAKeyFrame use the manager
// unchecked. Move mode is ended before the time changes, so SetTimeAndMoveKeyFrame runs only when
// there is a key frame to take along.
void KeyFrameToolLogic::Update(float seconds) {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (keyFrames == nullptr) return;
  if (!m_radialFilled) FillRadialMenu();
  // The two states differ here, so the negation is the manager's state.
  if (m_shownActive != keyFrames->GetAreKeyFramesActive()) ShowActiveState(!m_shownActive);
  EndMoveModeOffAKeyFrame();
  const int32_t step = TakeStep(seconds);
  const int32_t time = keyFrames->GetTime() + step;
  if (m_moveKeyFrame) {
    keyFrames->SetTimeAndMoveKeyFrame(kKeyFrameLogicUserTrack, time);
  } else {
    keyFrames->SetTime(time, false);
  }
  if (step != 0) RefreshMenu();
  if (IsButtonPressed(GetTool()->GetController(), KeyFrameButton::Trigger)) {
    if (m_previewing) DrawPreview();
  } else {
    // Also ends a preview whose release OnButtonUnpress declined, for example because a capture
    // had begun meanwhile.
    m_previewing = false;
  }
}

// The pair (-1, -1) stands for no user key frame at the present time, which leaves move mode
// nothing to move.
void KeyFrameToolLogic::EndMoveModeOffAKeyFrame() {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (!m_moveKeyFrame || keyFrames->GetKeyFrameTime(kKeyFrameLogicUserTrack) != std::pair(-1, -1)) return;
  m_moveKeyFrame = false;
  // The menus show the box unticked at their next rebuild.
  keyFrames->SetAreMenusDirty(true, true);
}

void KeyFrameToolLogic::DrawPreview() const {
  // Follows the same setting as PlaceKeyFrame, so the preview shows the controller's pose when
  // that is the one to be stored. The controller is dereferenced here, and Update calls this only
  // while its trigger reads as pressed.
  const glm::mat4 placement = ConfigManager::GetBoolVariable(kControllerPlacementSetting)
                                  ? ControllerPlacement(*GetTool()->GetController())
                                  : HeadPlacement();
  DrawKeyFrameCamera(GetTool()->GetCore(), glm::vec3(placement[3]), glm::quat_cast(glm::mat3(placement)),
                     kKeyFrameLogicPreviewColour, "");
}

void KeyFrameToolLogic::RefreshMenu() const {
  // The cast gives null when the tool has no menu handler or one of another type, and then nothing
  // is refreshed.
  if (auto* const menu = dynamic_cast<KeyFrameToolMenuHandler*>(GetTool()->GetMenuHandler())) menu->Refresh();
}
