/*
 * Puts the user's head at another user's head position, after setting the world's rotation from
 * horizontal directions.
 */
#include "toolchain/components/multiplayertool/multiplayerteleport.h"

#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqcamera/vrworldtransform.h"

namespace {

std::optional<glm::vec2> HorizontalDirection(const glm::vec3& v) {
  const glm::vec2 flat(v.x, v.y);
  const float length = glm::length(flat);
  // The negated test also rejects NaN, which fails every ordered comparison.
  if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
  return flat / length;
}

}  // namespace

void TeleportToUserHead(NQ::VRWorldTransform& world, const glm::mat4& otherHead) {
  const glm::vec3 target(otherHead[3]);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), world.GetRotation(), glm::vec3(0.0f, 0.0f, 1.0f));
  const std::optional<glm::vec2> gaze = HorizontalDirection(-glm::vec3(otherHead[2]));
  const std::optional<glm::vec2> reference = HorizontalDirection(-glm::vec3(turn[1]));
  // A gaze straight up or down has no horizontal direction; the rotation then stays and only the
  // position changes.
  if (gaze && reference) {
    const float cross = gaze->y * reference->x - gaze->x * reference->y;
    const float dot = gaze->x * reference->x + gaze->y * reference->y;
    world.SetRotation(std::atan2(cross, dot));
  }
  // Read after SetRotation, because turning the world can move the head.
  const glm::vec3 head = world.GetWorldHeadPosition();
  world.SetPosition(world.GetPosition() + (target - head));
  world.StopTransitions();
}
