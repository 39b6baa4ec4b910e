/*
 * Moves and turns the world transform so that the viewer returns to a starting view. A desktop
 * session gets fixed values and is done. Otherwise the project is reset first, the turn is
 * computed from the camera's direction, and the world is placed last, from a head position
 * measured after that turn.
 */
#include "keyframes/viewerplacementreset.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core.h"
#include "corestudiostate.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "vrselector/vrselector.h"

namespace {

constexpr float kViewerFacingTolerance = 0.0001f;

bool IsInRoom(const Core& core) {
  const MultiplayerClient* client = core.GetMultiplayerClient();
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

bool IsStudioCameraFilming(const Core& core) { return CoreStudioState(&core).GetIsDroneEnabled(); }

// The y of the opened project's far data corner in the room, the project
// put back at its default placement first; 0 without a project.
float ResetProjectFarCornerY(const Core& core) {
  BaseProject* project = core.GetProject();
  ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr) return 0.0f;
  // The corner is measured after the reset, since LocalToWorld would otherwise use the earlier
  // placement.
  transformation->Reset();
  return transformation->LocalToWorld(transformation->GetBoundingBox().maximum).y;
}

// The turn (radians) that brings the view's horizontal heading onto +y.
float TurnToFacePlusY(const glm::vec3& direction) {
  const glm::vec2 heading = glm::normalize(glm::vec2(direction.x, direction.y));
  const float angle = std::acos(glm::clamp(heading.y, -1.0f, 1.0f));
  const float s = std::sin(angle);
  const float k = std::cos(angle);
  // acos gives the size of the turn but not its side, so the positive turn is tried: heading (1,
  // 0) gives 90 degrees and lands on +y, while (-1, 0) fails the test and takes -90.
  const bool positive = std::fabs(1.0f - (heading.x * s + heading.y * k)) < kViewerFacingTolerance &&
                        std::fabs(heading.y * s - heading.x * k) < kViewerFacingTolerance;
  return positive ? angle : -angle;
}

}  // namespace

void ResetViewerPlacement(Core& core, bool capturing) {
  NQ::VRWorldTransform* world = core.GetVRWorldTransform();
  NQ::Camera* camera = core.GetCamera();
  if (world == nullptr || camera == nullptr) return;
  const VRSelector* selector = core.GetVRSelector();
  const bool headsetDisplay = selector != nullptr && selector->ShouldUseVirtualDisplay();
  if (!headsetDisplay && !IsInRoom(core)) {
    world->SetRotation(0.0f);
    camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    world->SetPosition(glm::vec3(0.0f, -1.5f, 1.5f));
    return;
  }
  if (capturing || IsInRoom(core) || IsStudioCameraFilming(core)) return;
  const float farCornerY = ResetProjectFarCornerY(core);
  const bool oculus = selector != nullptr && selector->GetCurrentState() == VRSelector::Oculus;
  const float height = oculus ? world->GetPosition().z : 0.0f;
  world->SetRotation(world->GetRotation() + TurnToFacePlusY(camera->GetDirection()));
  world->SetPosition(glm::vec3(0.0f, 0.0f, height));
  // With the world at x = y = 0, the head position read here is the viewer's own offset. An offset
  // of (0.2, 0.3) and a far corner at y = 1 give (-0.2, -1.8).
  const glm::vec3 head = world->GetWorldHeadPosition();
  world->SetPosition(glm::vec3(-head.x, -head.y - (farCornerY + 0.5f), height));
}
