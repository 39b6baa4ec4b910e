/*
 * Carries objects with the controller trigger, in a grab state that each frame fills from the
 * hand's pose. While the hand is empty, Update looks for the nearest object and stores it as the
 * target; a trigger press turns that target into a held object and records the poses of hand and
 * object. From then on Update derives a new object pose from those recorded poses and writes it to
 * the object, until the trigger release ends the hold. When both hands hold one scalable object,
 * the two movers read and write each other's state, and only the right one writes the pose. The
 * recorded poses must belong to the same moment, so they are renewed whenever a hand joins or
 * leaves.
 */
#include "toolchain/components/defaulttoolobjectmover.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "capture/imagearc.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/flipmenu.h"

namespace {

// Below this q.w the halfway rotation needs the sine form.
constexpr float kMoverNearIdentityW = 0.9999999f;

bool MoverIsRightHand(const NQ::VR::IControllerPtr& controller) { return controller->GetHandFlag() == 1; }

// The hand that wears the watch and with it the flip menu: the left one
// while "isPrimaryWristHand" is set, else the right one.
bool MoverIsWatchHand(const NQ::VR::IControllerPtr& controller) {
  // The comparison acts as an exclusive or. With the setting true the right hand gives true !=
  // true, so false, and the left gives false != true, so true; with it false the results swap.
  return MoverIsRightHand(controller) != ConfigManager::GetBoolVariable("isPrimaryWristHand");
}

// Takes the locked state, while the menu takes the enabled one, hence the negation. Without a core
// or a menu it does nothing.
void LockFlipMenu(const Core* core, bool locked) {
  if (FlipMenu* const menu = core != nullptr ? core->GetFlipMenu() : nullptr) menu->SetEnabled(!locked);
}

// A tutorial step may take the mover away while it teaches something else.
bool MoverIsOff() {
  const Tutorial& tutorial = Tutorial::GetInstance();
  // The step value is asked for only while a tutorial is active.
  return tutorial.IsActive() && tutorial.GetCurrentStepValue("NoObjectMover");
}

void NotifyTutorialOfMove() {
  Tutorial& tutorial = Tutorial::GetInstance();
  if (tutorial.IsActive()) tutorial.NotifyEvent("MenuMoveStep");
}

// The rotation taking unit vector `from` onto unit vector `to`; a half turn
// about an axis perpendicular to `from` when they are opposite.
glm::quat MoverRotationBetween(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 axis = glm::cross(from, to);
  // For unit vectors, (1 + cos, sin * axis) points the same way as the quaternion of the wanted
  // angle, so normalizing is enough and no trigonometry is needed. Example: x onto y has dot 0 and
  // cross (0, 0, 1), giving (1, 0, 0, 1) and after division (0.707, 0, 0, 0.707), a quarter turn
  // about z.
  glm::quat q(glm::dot(from, to) + 1.0f, axis.x, axis.y, axis.z);
  const float length = glm::length(q);
  // Opposite vectors make both the dot term and the cross product zero, and dividing by that
  // length would give NaN.
  if (length > 1e-6f) return q / length;
  glm::vec3 perpendicular = glm::cross(from, glm::vec3(1.0f, 0.0f, 0.0f));
  // A `from` along x has no usable cross product with x, so y serves instead.
  if (glm::length(perpendicular) < 1e-3f) perpendicular = glm::cross(from, glm::vec3(0.0f, 1.0f, 0.0f));
  perpendicular = glm::normalize(perpendicular);
  // A w of 0 is the cosine of 90 degrees, half of the 180 degree turn.
  return glm::quat(0.0f, perpendicular.x, perpendicular.y, perpendicular.z);
}

// Halfway between the identity and q (q.w not negative).
glm::quat MoverHalfway(const glm::quat& q) {
  // Close to the identity the sine of the angle goes to zero and the division below would break
  // down, so the components are averaged with those of the identity instead.
  if (q.w > kMoverNearIdentityW) return glm::quat((1.0f - q.w) * 0.5f + q.w, q.x * 0.5f, q.y * 0.5f, q.z * 0.5f);
  // Spherical interpolation at one half. Example: a quarter turn has w 0.7071, so angle 0.785,
  // full 0.7071 and half 0.3827; the new w is 0.9239, the cosine of 22.5 degrees, which is a turn
  // of 45 degrees. The half turn from MoverRotationBetween has w 0 and becomes a quarter turn.
  const float angle = std::acos(q.w);
  const float full = std::sin(angle);
  const float half = std::sin(angle / 2.0f);
  return glm::quat((half + q.w * half) / full, q.x * half / full, q.y * half / full, q.z * half / full);
}

}  // namespace

int DefaultToolObjectMover::TypeId() { return ComponentTypeIdOf<DefaultToolObjectMover>(); }

bool DefaultToolObjectMover::IsHidden() const { return false; }

NQ::VR::IControllerPtr DefaultToolObjectMover::OtherHandController() const {
  const DefaultToolDevices* const devices = GetDevices();
  return devices != nullptr ? devices->GetOtherHandController() : nullptr;
}

std::pair<glm::vec3, glm::vec3> DefaultToolObjectMover::GetControllerTips() const {
  const glm::vec3 own = GetControllerTipPosition(GetTool()->GetController());
  const NQ::VR::IControllerPtr other = OtherHandController();
  return {own, other ? GetControllerTipPosition(other) : own};
}

void DefaultToolObjectMover::StoreControllerMatrix(ObjectGrabState& state,
                                                   const NQ::VR::IControllerPtr& controller) const {
  state.controllerAtGrab = GetControllerWorldMatrix(controller);
}

// The lookup goes from the toolchain to the other hand's tool and on to its mover. The result is
// borrowed: the shared pointers locked here end with the call, so callers use it at once and do
// not store it.
DefaultToolObjectMover* DefaultToolObjectMover::OtherHandMover(const NQ::VR::IControllerPtr& otherController) const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  if (!toolchain || !otherController) return nullptr;
  const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(otherController);
  DefaultToolObjectMover* const mover = tool ? tool->GetObjectMover() : nullptr;
  // Guards against pairing the mover with itself when the toolchain gives back this very tool.
  return mover != this ? mover : nullptr;
}

// Looks at the other mover's holding flag but not at this one's, so OnButtonPress can ask before
// it has set its own. An expired target counts as not the same.
bool DefaultToolObjectMover::HoldsSameObject(const DefaultToolObjectMover* other) const {
  const std::shared_ptr<InteractiveObject> target = m_state.target.lock();
  return other != nullptr && target && other->m_state.holding && other->m_state.target.lock() == target;
}

void DefaultToolObjectMover::ReportHandPose(const NQ::VR::IControllerPtr& controller) const {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr) return;
  glm::mat4 rotation = GetControllerWorldMatrix(controller);
  // The position has to be read before the next line clears the translation column to leave a pure
  // rotation.
  const glm::vec3 position(rotation[3]);
  rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  const bool right = MoverIsRightHand(controller);
  if (Podium* const podium = core->GetPodium()) {
    if (right) {
      podium->SetRightHandPosition(position);
      podium->SetRightHandTransform(rotation);
    } else {
      podium->SetLeftHandPosition(position);
      podium->SetLeftHandTransform(rotation);
    }
  }
  if (ImageArc* const arc = core->GetImageArc()) {
    if (right) {
      arc->SetRightHandPosition(position);
    } else {
      arc->SetLeftHandPosition(position);
    }
  }
}

void DefaultToolObjectMover::ReportTriggerToImageArc(const NQ::VR::IControllerPtr& controller) const {
  const Core* const core = GetTool()->GetCore();
  ImageArc* const arc = core != nullptr ? core->GetImageArc() : nullptr;
  if (arc == nullptr) return;
  arc->SetGrabbingHand(MoverIsRightHand(controller) ? 1 : 0);
  arc->BeginDrag(glm::vec3(GetControllerWorldMatrix(controller)[3]));
}

bool DefaultToolObjectMover::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                           NQ::VR::IController::Button button) {
  if (button != NQ::VR::IController::Trigger || !controller || MoverIsOff()) return false;
  // An exact match: touched alone does not start the sweep, and neither does a state with further
  // bits set. It runs before the target is looked at, so a press that goes on to grab an object
  // starts the sweep as well.
  if (ButtonState(controller, button) == (NQ::VR::kButtonTouched | NQ::VR::kButtonPressed))
    ReportTriggerToImageArc(controller);
  const std::shared_ptr<InteractiveObject> target = m_state.target.lock();
  if (!target || m_state.holding) {
    // The watch hand's trigger works elsewhere: its flip menu holds still.
    if (MoverIsWatchHand(controller)) LockFlipMenu(GetTool()->GetCore(), true);
    return false;
  }
  NotifyTutorialOfMove();
  if (target->m_vibrateOnHover) controller->SetHapticPulse(kGrabPulseMilliseconds, 0);
  // The hand's and the object's pose are recorded together, because UpdateHeld applies the hand's
  // movement since this moment to the object's pose. StartTwoHanded reads objectAtGrab too, so
  // both are set before it.
  StoreControllerMatrix(m_state, controller);
  m_state.objectAtGrab = target->GetWorldTransform();
  DefaultToolObjectMover* const otherMover = OtherHandMover(other);
  if (HoldsSameObject(otherMover) && target->IsScalable()) StartTwoHanded(*otherMover, other);
  m_state.holding = true;
  // The flag lives on the object, so a second hand joining the grab does not call Grab() again.
  if (!target->m_grabbed) target->Grab();
  target->m_grabbed = true;
  // Read once more so that a pose changed inside Grab() is the one the carry starts from.
  m_state.objectAtGrab = target->GetWorldTransform();
  return true;
}

void DefaultToolObjectMover::StartTwoHanded(DefaultToolObjectMover& other,
                                            const NQ::VR::IControllerPtr& otherController) {
  // The other hand grabbed earlier, and its recorded pose is from then. Renewing it makes the
  // starting distance between the hands that of the moment the second hand joined.
  other.StoreControllerMatrix(other.m_state, otherController);
  const bool right = GetTool()->GetIsRight();
  DefaultToolObjectMover& rightMover = right ? *this : other;
  const std::pair<glm::vec3, glm::vec3> tips = GetControllerTips();
  const glm::mat4 toObject = glm::inverse(m_state.objectAtGrab);
  // The tips come as own hand first. They are taken into the object's coordinates and then sorted
  // into right and left, so the axis runs from left to right whichever hand joined last.
  const glm::vec3 own(toObject * glm::vec4(tips.first, 1.0f));
  const glm::vec3 others(toObject * glm::vec4(tips.second, 1.0f));
  const glm::vec3 pR = right ? own : others;
  const glm::vec3 pL = right ? others : own;
  rightMover.m_grabAxis = pR - pL;
  rightMover.m_grabMid = (pR + pL) / 2.0f;
  // When the left hand joins, the right mover still has the object pose of its own earlier grab,
  // which would not match the axis and midpoint just stored.
  if (!right) rightMover.m_state.objectAtGrab = m_state.objectAtGrab;
}

bool DefaultToolObjectMover::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                             NQ::VR::IController::Button button) {
  if (button != NQ::VR::IController::Trigger || MoverIsOff()) return false;
  // Done before the holding test, because the lock comes from a press that did not grab anything
  // and must end with the trigger all the same.
  if (controller && MoverIsWatchHand(controller)) LockFlipMenu(GetTool()->GetCore(), false);
  const std::shared_ptr<InteractiveObject> target = m_state.target.lock();
  const std::shared_ptr<InteractiveObject> lastReleased = m_state.lastReleased.lock();
  // The object let go last is deselected once a trigger release finds a different target, or none.
  // This happens even if the hand held nothing.
  if (lastReleased && lastReleased != target) lastReleased->Deselect();
  if (!m_state.holding || !target) return false;
  m_state.objectAtGrab = target->GetWorldTransform();
  // The other hand carries on alone from where the object is now.
  DefaultToolObjectMover* const otherMover = OtherHandMover(other);
  // With both poses renewed, the remaining hand's next carry gives controller *
  // inverse(controller) * object, which is the present pose. With the old ones the object would
  // jump.
  if (HoldsSameObject(otherMover)) {
    otherMover->StoreControllerMatrix(otherMover->m_state, other);
    otherMover->m_state.objectAtGrab = m_state.objectAtGrab;
  }
  NotifyTutorialOfMove();
  if (target->m_grabbed) target->Release();
  target->m_grabbed = false;
  // Reset only after the other mover has taken its copy above.
  m_state.objectAtGrab = glm::mat4(1.0f);
  m_state.lastReleased = target;
  m_state.holding = false;
  return true;
}

void DefaultToolObjectMover::Update(float) {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  ToolScene* const scene = GetScene();
  if (controller) ReportHandPose(controller);
  if (MoverIsOff()) return;
  if (!controller) {
    // Without a controller UpdateHover does not run, so a highlight left on would stay.
    if (scene != nullptr && scene->IsHighlighted()) scene->SetHighlighted(false);
    return;
  }
  if (m_state.holding) {
    UpdateHeld(controller);
  } else if (!m_hoverSuspended) {
    UpdateHover(controller);
  }
  // Has to follow UpdateHeld, since the right hand's two-handed result replaces the one-handed
  // newTransform.
  const bool twoHanded = UpdateTwoHanded();
  const std::shared_ptr<InteractiveObject> target = m_state.target.lock();
  if (!m_state.holding || !target || !target->IsMovable()) return;
  // The left mover's newTransform is still the one-handed carry, and writing it would fight with
  // the right mover's result.
  if (twoHanded && !GetTool()->GetIsRight()) return;
  target->SetWorldTransform(m_state.newTransform);
  target->m_moved = true;
}

// Compares the nearest object with the target of the last frame, ending the old hover before
// starting the new one. Each hand has its own hovered flag on the object, so one hand leaving does
// not end the other's hover, and the callbacks run on a change instead of each frame.
void DefaultToolObjectMover::UpdateHover(const NQ::VR::IControllerPtr& controller) {
  ToolScene* const scene = GetScene();
  if (scene != nullptr) scene->SetHighlighted(false);
  const Core* const core = GetTool()->GetCore();
  const ObjectScene* const objects = core != nullptr ? core->GetObjectScene() : nullptr;
  const std::shared_ptr<InteractiveObject> previous = m_state.target.lock();
  const std::shared_ptr<InteractiveObject> nearest =
      objects != nullptr ? objects->GetClosestObject(GetControllerTipPosition(controller), 0.0f) : nullptr;
  const bool right = MoverIsRightHand(controller);
  if (previous && previous != nearest) {
    bool& hovered = right ? previous->m_hoveredBySecondHand : previous->m_hoveredByFirstHand;
    if (hovered) previous->HoverEnd(right);
    hovered = false;
  }
  if (nearest && nearest->m_enabled) {
    if (scene != nullptr) scene->SetHighlighted(true);
    if (nearest != previous && nearest->m_vibrateOnHover) controller->SetHapticPulse(kHoverPulseMilliseconds, 0);
    bool& hovered = right ? nearest->m_hoveredBySecondHand : nearest->m_hoveredByFirstHand;
    if (!hovered) nearest->HoverStart(right);
    hovered = true;
  }
  m_state.target = nearest;
}

void DefaultToolObjectMover::UpdateHeld(const NQ::VR::IControllerPtr& controller) {
  const std::shared_ptr<InteractiveObject> held = m_state.target.lock();
  if (!held || !held->m_enabled) return;
  if (ToolScene* const scene = GetScene()) scene->SetHighlighted(true);
  const glm::vec3 tip = GetControllerTipPosition(controller);
  // lastTip moves in steps. From a stored tip at 0, a tip at 3 cm leaves it alone and one at 6 cm
  // replaces it.
  if (glm::distance(tip, m_state.lastTip) > kTipRefreshDistance) m_state.lastTip = tip;
  // Read from the right: the object's pose at the grab, then the hand's world movement since. A
  // hand that has moved 10 cm along x without turning moves the object 10 cm along x.
  m_state.newTransform =
      GetControllerWorldMatrix(controller) * glm::inverse(m_state.controllerAtGrab) * m_state.objectAtGrab;
}

bool DefaultToolObjectMover::UpdateTwoHanded() {
  const std::shared_ptr<InteractiveObject> target = m_state.target.lock();
  if (!m_state.holding || !target || !target->IsScalable()) return false;
  const DefaultToolObjectMover* const other = OtherHandMover(OtherHandController());
  if (!HoldsSameObject(other)) return false;
  // The left mover computes nothing but returns true as well, which is how Update knows to skip
  // its write.
  if (GetTool()->GetIsRight()) m_state.newTransform = TwoHandedTransform(*other);
  return true;
}

// Runs on the right hand's mover, so the first tip is the right one, matching the axis
// StartTwoHanded stored. Each frame starts again from the poses at the grab, so rounding errors do
// not add up.
glm::mat4 DefaultToolObjectMover::TwoHandedTransform(const DefaultToolObjectMover& other) const {
  const float startSpan = glm::distance(glm::vec3(m_state.controllerAtGrab[3]),
                                        glm::vec3(other.m_state.controllerAtGrab[3]));
  const std::pair<glm::vec3, glm::vec3> tips = GetControllerTips();
  const float span = glm::distance(glm::vec3(GetControllerWorldMatrix(GetTool()->GetController())[3]),
                                   glm::vec3(GetControllerWorldMatrix(OtherHandController())[3]));
  // Hands that start 0.2 m apart and are now 0.3 m apart give 1.5. A start distance near zero
  // would blow the ratio up.
  const float scale = startSpan < kSmallestGrabSpan ? 1.0f : span / startSpan;
  const glm::mat4 toObject = glm::inverse(m_state.objectAtGrab);
  const glm::vec3 pR(toObject * glm::vec4(tips.first, 1.0f));
  const glm::vec3 pL(toObject * glm::vec4(tips.second, 1.0f));
  const glm::vec3 mid = (pR + pL) / 2.0f;
  const glm::vec3 v = pR - pL;
  glm::quat turn(1.0f, 0.0f, 0.0f, 0.0f);
  // A zero-length line has no direction and would normalize to NaN, so the object then keeps its
  // rotation.
  if (glm::length(m_grabAxis) > 0.0f && glm::length(v) > 0.0f)
    turn = MoverHalfway(MoverRotationBetween(glm::normalize(m_grabAxis), glm::normalize(v)));
  // Read from the right: the grabbed midpoint goes to the origin, scaling and turning happen
  // there, and the result moves to the current midpoint before returning to world space. The point
  // that lay between the tips at the grab therefore stays between them.
  return m_state.objectAtGrab * glm::translate(glm::mat4(1.0f), mid) * glm::mat4_cast(turn) *
         glm::scale(glm::mat4(1.0f), glm::vec3(scale)) * glm::translate(glm::mat4(1.0f), -m_grabMid);
}
