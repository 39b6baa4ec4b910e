/*
 * Carries the studio drone camera, or the teleprompter while the grip is held, at the end of a
 * stick that reaches out from the controller. A trigger press switches the object on, Update moves
 * it each frame, and the release sets its last position and, for the drone, tells the room. The
 * radial items change the camera and focus at once, but for the stick they only set flags, which
 * Update turns into length. StickEnd gives the drawing and the placing the same end point.
 */
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"

#include "capture/dronecamera.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "presentations/teleprompter.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using Button = NQ::VR::IController::Button;

// The files must stand in the order of the Icon values, since SetItem picks from m_icons by them.
constexpr const char* kDroneIconFiles[] = {"Drone_CameraON.pvr",   "Drone_CameraOFF.pvr",      "Drone_FocusDATA.pvr",
                                           "Drone_FocusUSER.pvr",  "Drone_SelfieStickUP.pvr", "Drone_SelfieStickDOWN.pvr"};
constexpr glm::ivec4 kStickColor(5, 5, 5, 255);

}  // namespace

int DroneDirectorToolLogic::TypeId() { return ComponentTypeIdOf<DroneDirectorToolLogic>(); }

DroneCamera* DroneDirectorToolLogic::Drone() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetDroneCamera() : nullptr;
}

bool DroneDirectorToolLogic::IsRadialViewVisible() const {
  const Core* const core = GetTool()->GetCore();
  const VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  return display != nullptr &&
         display->IsViewVisible(GetTool()->GetIsRight() ? VirtualDisplay::kRightRadial : VirtualDisplay::kLeftRadial);
}

// Needs a core, which Update tests before it calls this.
bool DroneDirectorToolLogic::IsPointingAtMenu() const {
  const Core* const core = GetTool()->GetCore();
  const MenuStateMachine* const machine = core->GetMenuStateMachine();
  VirtualDisplay* const display = core->GetVirtualDisplay();
  if (machine == nullptr || display == nullptr || !machine->IsMenuOpen() || !GetTool()->GetController()) return false;
  // Only a distance above zero counts as a hit on the display.
  return display->GetIntersection(GetTool()->GetController(), true).distance > 0.0f;
}

void DroneDirectorToolLogic::MarkBothMenus() const {
  if (DroneCamera* const drone = Drone()) drone->SetAreMenusDirty(true, true);
}

void DroneDirectorToolLogic::SetItem(int item, Icon icon, const char* label) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(item, m_icons[icon]);
  menu->SetItemLabel(item, label);
}

void DroneDirectorToolLogic::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Set only once a menu is found, so Update tries again in each frame until then.
  m_radialFilled = true;
  LoadToolIcons(kDroneIconFiles, m_icons.data(), kIconCount);
  SetItem(RadialDirection::Up, kStickUp, "Extend Selfie Stick");
  SetItem(RadialDirection::Down, kStickDown, "Shorten Selfie Stick");
  SetItem(RadialDirection::Left, kFocusData, "Focus On Data");
  SetItem(RadialDirection::Right, kCameraOff, "Turn Studio Camera Off");
  for (const int item : {RadialDirection::Up, RadialDirection::Down}) {
    // Select and Leave both stop the change, so the length stands still whichever way the hover
    // ends.
    menu->SetItemCallback(item, RadialItemEvent::Select, [this] { StopChanging(); });
    menu->SetItemCallback(item, RadialItemEvent::Leave, [this] { StopChanging(); });
  }
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Hover, [this] { Extend(); });
  menu->SetItemCallback(RadialDirection::Down, RadialItemEvent::Hover, [this] { Shorten(); });
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { ToggleFocus(); });
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { ToggleCamera(); });
}

void DroneDirectorToolLogic::StopChanging() {
  m_extending = false;
  m_shortening = false;
  // Starts the next hover with a full interval before its first tick.
  m_tickTimer = 0.0f;
}

void DroneDirectorToolLogic::ToggleCamera() {
  DroneCamera* const drone = Drone();
  if (drone == nullptr) return;
  // The item names what its next use does: after switching the camera on it reads "Turn Studio
  // Camera Off".
  const bool on = !drone->GetIsDroneEnabled();
  drone->SetDroneEnabled(on);
  if (on)
    SetItem(RadialDirection::Right, kCameraOff, "Turn Studio Camera Off");
  else
    SetItem(RadialDirection::Right, kCameraOn, "Turn Studio Camera On");
}

// The item names the focus its next use chooses.
void DroneDirectorToolLogic::ToggleFocus() {
  DroneCamera* const drone = Drone();
  if (drone == nullptr) return;
  // Any mode other than data leads to data, so two uses always bring the focus back to data or to
  // the head.
  if (drone->GetFocusMode() == DroneCamera::kFocusData) {
    drone->SetFocusMode(DroneCamera::kFocusHead);
    SetItem(RadialDirection::Left, kFocusData, "Focus On Data");
  } else {
    drone->SetFocusMode(DroneCamera::kFocusData);
    SetItem(RadialDirection::Left, kFocusUser, "Focus On User");
  }
  MarkBothMenus();
}

bool DroneDirectorToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr, Button button) {
  if (button != Button::Trigger) return false;
  // Set before the radial view is tested: with the view showing, the trigger still starts placing,
  // but nothing is switched on.
  m_placing = true;
  if (IsRadialViewVisible()) return true;
  const Core* const core = GetTool()->GetCore();
  Teleprompter* const teleprompter = core != nullptr ? core->GetTeleprompter() : nullptr;
  if (IsButtonPressed(controller, Button::Grip)) {
    if (teleprompter != nullptr) teleprompter->SetVisible(true);
  } else if (DroneCamera* const drone = Drone()) {
    drone->SetShouldEnableDrone();
  }
  MarkBothMenus();
  return true;
}

bool DroneDirectorToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr, Button button) {
  if (button != Button::Trigger) return false;
  // Raised by the same amount as in Update, so the object does not jump at the release.
  const glm::vec3 target = StickEnd() + glm::vec3(0.0f, 0.0f, kTargetRaise);
  const Core* const core = GetTool()->GetCore();
  DroneCamera* const drone = Drone();
  if (IsButtonPressed(controller, Button::Grip)) {
    if (Teleprompter* const teleprompter = core != nullptr ? core->GetTeleprompter() : nullptr)
      teleprompter->SetPosition(target);
  } else if (drone != nullptr) {
    drone->SetDronePosition(target);
    // A drone that is not null came from the core, so the core needs no test here. The transform
    // is read after the move, so the room gets the new position.
    if (MultiplayerClient* const client = core->GetMultiplayerClient())
      client->UpdateDroneCameraTransform(drone->GetTransform());
  }
  MarkBothMenus();
  if (RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool()))
    menu->SetItemIcon(RadialDirection::Right, m_icons[kCameraOff]);
  m_placing = false;
  return true;
}

glm::vec3 DroneDirectorToolLogic::StickEnd() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (!controller) return glm::vec3(0.0f);
  // The stick points along the controller's negative z axis. The fourth component is 0 because
  // this is a direction, which no translation may shift.
  const glm::vec3 reach(controller->GetOrientation() * glm::vec4(0.0f, 0.0f, -(m_stickLength + kTipOffset), 0.0f));
  const glm::vec3 end = controller->GetPosition() + reach;
  const Core* const core = GetTool()->GetCore();
  const NQ::VRWorldTransform* const world = core != nullptr ? core->GetVRWorldTransform() : nullptr;
  // Position and reach are added in the controller's own space first, and the sum is then taken to
  // the world as one point.
  return world != nullptr ? world->TransformPoint(end) : end;
}

void DroneDirectorToolLogic::Pulse() const {
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController()) controller->SetHapticPulse(kTickPulse, 0);
}

// At either end the length stays and the controller vibrates every frame
// while the item stays highlighted; each end is passed by at most one
// frame's change.
void DroneDirectorToolLogic::ChangeLength(float seconds) {
  m_tickTimer += seconds;
  // Only the end being moved towards is tested, so a stick already past the maximum can still be
  // shortened. If both flags are set, shortening wins.
  const bool atEnd = m_shortening ? m_stickLength < kMinLength : m_stickLength > kMaxLength;
  if (atEnd) {
    Pulse();
    return;
  }
  m_stickLength += (m_shortening ? -kLengthPerSecond : kLengthPerSecond) * seconds;
  if (m_tickTimer > kTickSeconds) {
    Pulse();
    // Back to zero instead of less one interval, so the time beyond it is dropped and a long frame
    // gives one pulse, not several.
    m_tickTimer = 0.0f;
  }
}

void DroneDirectorToolLogic::Update(float seconds) {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  if (!m_radialFilled) FillRadialMenu();
  // A capture stops the whole update: no change of length, no stick in the picture and no moved
  // object.
  if (core->GetKeyFrameManager() != nullptr && core->GetKeyFrameManager()->GetIsCapturing()) return;
  // While the controller points at an open menu the object stays where it is, so using the menu
  // does not drag it along.
  if (IsPointingAtMenu()) return;
  if (m_shortening || m_extending) ChangeLength(seconds);
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (!controller) return;
  const NQ::VRWorldTransform* const world = core->GetVRWorldTransform();
  // Taken to the world as StickEnd does, so that both ends of the stick lie in the same space.
  const glm::vec3 hand = world != nullptr ? world->TransformPoint(controller->GetPosition()) : controller->GetPosition();
  const glm::vec3 end = StickEnd();
  // Ends the placing when the release event did not reach this tool; otherwise the object would go
  // on following the stick.
  if (m_placing && !IsButtonPressed(controller, Button::Trigger)) m_placing = false;
  // Also drawn while the radial view shows, so that a change of length can be seen without placing
  // anything.
  if (m_placing || IsRadialViewVisible()) DrawStick(hand, end);
  if (m_placing) PlaceAt(end + glm::vec3(0.0f, 0.0f, kTargetRaise));
}

void DroneDirectorToolLogic::DrawStick(const glm::vec3& from, const glm::vec3& to) const {
  const Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  if (renderer == nullptr) return;
  // The two vertices are the ends of one cylinder.
  renderer->AddVertex(from, kStickSize, kStickColor);
  renderer->AddVertex(to, kStickSize, kStickColor);
  if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndCylinders();
  renderer->EndCylinders();
}

// The room hears of the drone's new place at the release only.
void DroneDirectorToolLogic::PlaceAt(const glm::vec3& target) const {
  const Core* const core = GetTool()->GetCore();
  // The grip is read anew each frame, so pressing it or letting it go with the trigger held
  // changes which object follows; the other stays where it was last put.
  if (IsButtonPressed(GetTool()->GetController(), Button::Grip)) {
    if (Teleprompter* const teleprompter = core->GetTeleprompter()) teleprompter->SetPosition(target);
  } else if (DroneCamera* const drone = Drone()) {
    drone->SetDronePosition(target);
  }
}
