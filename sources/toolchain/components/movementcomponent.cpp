/*
 * Moves the tracking origin against the hand's travel, so that the world seems to hang on the
 * controller. A press anchors the shared grab (origin, angle, hand) and the hand's own start
 * position; Update then recomputes the origin from that anchor each frame, or ends the grab once
 * the trigger is up. Both hands' instances work on the same g_worldGrab, so a release or a drag
 * must first compare its hand with the grabbing one.
 */
#include "toolchain/components/movementcomponent.h"

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The one world grab of the process.
struct SharedWorldGrab {
  bool grabbing = false;
  bool rightHand = false;
  // World rotation about z (radians) when the grab started.
  float angle = 0.0f;
  // World position of the tracking origin at the anchor.
  glm::vec3 origin{0.0f};
};

SharedWorldGrab g_worldGrab;

}  // namespace

int MovementComponent::TypeId() { return ComponentTypeIdOf<MovementComponent>(); }

bool MovementComponent::IsGrabbing() { return g_worldGrab.grabbing; }

bool MovementComponent::IsGrabbingHandRight() { return g_worldGrab.rightHand; }

bool MovementComponent::IsEnabled() const {
  const Core* const core = GetTool()->GetCore();
  const FlipMenu* const flipMenu = core != nullptr ? core->GetFlipMenu() : nullptr;
  return flipMenu != nullptr && flipMenu->GetGrabToMove() && !IsMirrorModeOn();
}

void MovementComponent::BeginGrab(const NQ::VR::IControllerPtr& controller) const {
  if (const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock()) {
    const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(controller);
    // The start position goes to the component of that controller's hand, which need not be this
    // one: when a grab passes over, the releasing hand's instance runs this, but the other hand's
    // Drag reads m_grabStart.
    if (MovementComponent* const movement = tool ? tool->GetComponent<MovementComponent>() : nullptr)
      movement->m_grabStart = controller->GetPosition();
  }
  g_worldGrab.origin = GetTool()->GetCore()->GetVRWorldTransform()->GetPosition();
}

void MovementComponent::StartGrab(const NQ::VR::IControllerPtr& controller) const {
  BeginGrab(controller);
  g_worldGrab.angle = GetTool()->GetCore()->GetVRWorldTransform()->GetRotation();
  g_worldGrab.rightHand = controller->GetHandFlag() == 1;
  g_worldGrab.grabbing = true;
}

bool MovementComponent::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                      NQ::VR::IController::Button button) {
  if (!controller || button != NQ::VR::IController::Trigger || !IsEnabled()) return false;
  StartGrab(controller);
  return true;
}

bool MovementComponent::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                        NQ::VR::IController::Button button) {
  if (!controller || !IsEnabled()) return false;
  if (button != NQ::VR::IController::Grip && button != NQ::VR::IController::Trigger) return false;
  // A release by the hand that does not hold the grab is left unconsumed. After a hand-over this
  // also stops the old hand's polling in Update from anchoring the grab again each frame.
  if ((controller->GetHandFlag() == 1) != g_worldGrab.rightHand) return false;
  g_worldGrab.grabbing = false;
  if (IsButtonPressed(other, NQ::VR::IController::Trigger)) StartGrab(other);
  return true;
}

void MovementComponent::Update(float) {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (!controller || !IsEnabled()) return;
  const DefaultToolDevices* const devices = GetDevices();
  const NQ::VR::IControllerPtr other = devices != nullptr ? devices->GetOtherHandController() : nullptr;
  // A release the event stream missed still ends the grab.
  if (!IsButtonPressed(controller, NQ::VR::IController::Trigger)) {
    OnButtonUnpress(controller, other, NQ::VR::IController::Trigger);
    return;
  }
  Drag(controller);
}

void MovementComponent::Drag(const NQ::VR::IControllerPtr& controller) const {
  Core* const core = GetTool()->GetCore();
  const bool right = controller->GetHandFlag() == 1;
  const VirtualDisplay* const display = core->GetVirtualDisplay();
  // View 10 belongs to the left hand and 11 to the right.
  if (display != nullptr && display->IsViewVisible(kLeftRadialView + (right ? 1 : 0))) return;
  if (!g_worldGrab.grabbing || right != g_worldGrab.rightHand) return;
  // Start minus current: with angle 0, a hand moving from x = 0.5 to 0.2 gives 0.3, and origin +
  // 0.3 + 0.2 is the same world point as origin + 0.5.
  const glm::vec3 travel = m_grabStart - controller->GetPosition();
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), g_worldGrab.angle, glm::vec3(0.0f, 0.0f, 1.0f));
  core->GetVRWorldTransform()->SetPosition(g_worldGrab.origin + glm::vec3(turn * glm::vec4(travel, 0.0f)));
}
