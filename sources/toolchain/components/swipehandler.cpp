/*
 * Gives swipe gestures their tests on hand, headset and stick, and the movements they can trigger.
 * Movement goes through the core's VRWorldTransform: SnapRotate turns it while holding the head in
 * place, and FlyMove shifts it along the pointing direction. Controller state is read afresh at
 * each call. A missing core or teleport component makes the methods that need it answer false or
 * do nothing.
 */
#include "toolchain/components/swipehandler.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "toolchain/components/animateddashedline.h"
#include "toolchain/components/teleportcomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

constexpr float kFlyPointerLength = 0.5f;
constexpr float kFlyPointerWidth = 0.005f;
constexpr float kFlyPointerSpeed = 10.0f;
constexpr glm::ivec4 kFlyPointerColor{0, 255, 0, 255};

}  // namespace

// The right hand reads SwipeToRotate from "primarySwipeToRotate", the left from
// "secondarySwipeToRotate".
bool SwipeHandler::HandSetting(const char* name) const {
  const std::string full = std::string(GetTool()->GetIsRight() ? "primary" : "secondary") + name;
  return ConfigManager::GetBoolVariable(full.c_str());
}

bool SwipeHandler::IsHeadsetInUse() const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  return toolchain && toolchain->GetBackend() != nullptr && toolchain->IsHeadMounted();
}

bool SwipeHandler::IsPointingUp() const {
  const glm::vec3 forward = GetControllerWorldForward(GetTool()->GetController());
  // Measures the angle to the world's z axis: a forward z of 0.5 gives 60 degrees. Rounding can
  // push a unit vector's z just past 1, where acos yields NaN and the comparison would be false,
  // hence the clamp.
  return std::acos(std::clamp(forward.z, -1.0f, 1.0f)) * 180.0f / static_cast<float>(M_PI) < kPointingUpDegrees;
}

bool SwipeHandler::IsPressed(NQ::VR::IController::Button button) const {
  return IsButtonPressed(GetTool()->GetController(), button);
}

glm::vec2 SwipeHandler::StickPosition() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (!controller) return glm::vec2(0.0f);
  const std::vector<glm::vec2>& axes = controller->GetAxes();
  return axes.empty() ? glm::vec2(0.0f) : axes[0];
}

TeleportComponent* SwipeHandler::GetTeleport() const { return GetTool()->GetTeleport(); }

void SwipeHandler::CancelTeleport() const {
  if (TeleportComponent* const teleport = GetTeleport()) teleport->Cancel();
}

bool SwipeHandler::IsTeleportAiming() const {
  const TeleportComponent* const teleport = GetTeleport();
  return teleport != nullptr && teleport->IsAiming();
}

void SwipeHandler::SnapRotate(bool toRight) const {
  Core* const core = GetTool()->GetCore();
  if (core == nullptr || !HandSetting("SwipeToRotate") || ConfigManager::GetBoolVariable("demoMode") ||
      IsMirrorModeOn())
    return;
  NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const float angle = world.GetRotation();
  const float turned = toRight ? angle - kSnapAngle : angle + kSnapAngle;
  const glm::vec3 headNow = world.GetWorldHeadPosition();
  // This turn is a trial to read where the head would land; the old angle is put back before
  // TurnTo and MoveTo receive their targets. If the head goes from (1, 2, 0) to (2, 1, 0), the
  // origin shifts by (-1, 1, 0).
  world.SetRotation(turned);
  const glm::vec3 headTurned = world.GetWorldHeadPosition();
  world.SetRotation(angle);
  // The origin moves so that the head keeps its place in the world.
  const glm::vec3 origin = world.GetPosition() + (headNow - headTurned);
  world.TurnTo(turned);
  world.MoveTo(origin);
}

void SwipeHandler::FlyMove(float seconds) {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (core == nullptr || !controller) return;
  // The speed grows by one for each second of flight up to the maximum, and nothing here resets
  // it.
  m_flySpeed = m_flySpeed >= kMaxFlySpeed ? kMaxFlySpeed : m_flySpeed + seconds;
  NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const glm::vec3 hand(GetControllerWorldMatrix(controller)[3]);
  // The farther the hand is held out, the faster the flight.
  const float reach = glm::distance(world.GetWorldHeadPosition(), hand);
  // With a reach of 0.6 and a speed of 2, a call with 0.01 s moves the origin by 0.006.
  world.SetPosition(world.GetPosition() +
                    GetControllerWorldForward(controller) * seconds * reach * m_flySpeed * 0.5f);
}

void SwipeHandler::FlyDraw(float seconds) const {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (core == nullptr || !controller) return;
  const glm::vec3 start(GetControllerWorldMatrix(controller)[3]);
  // The pointer's length is fixed, so it shows the direction of flight but not its speed.
  const glm::vec3 end = start + kFlyPointerLength * GetControllerWorldForward(controller);
  AnimatedDashedLine::Draw(*core->GetGeometryRenderer(), start, end, kFlyPointerWidth, kFlyPointerColor,
                           seconds * kFlyPointerSpeed, true);
}
