#include "avatarmanager/avatarseat.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr size_t kChairCount = 10;
constexpr float kSeatHeight = 1.1f;
// The chairs in the order seats fill them, so that the first users sit
// across the table; seat 0 and seats beyond 9 take chair 2.
constexpr int kChairOfSeat[kChairCount] = {2, 8, 6, 9, 5, 7, 4, 0, 3, 1};
// Seats up to 4 face the focus from one side of the table, the rest from
// the other; seats up to 5 also turn half a circle.
constexpr float kNearTurn = 1.1780972f;   // 3π/8
constexpr float kFarTurn = -1.4137167f;   // -0.45π
constexpr float kPi = 3.14159265358979f;

int SeatOf(int slot, int localSlot) { return slot > localSlot ? slot - 1 : slot; }

float SeatAngle(int seat, const glm::vec3& position) {
  const glm::vec3 focus = GetSeatFocusPoint();
  const float dx = focus.x - position.x;
  const float dy = focus.y - position.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float d = length > 0.0f ? dx / length : 0.0f;
  float angle = d * (seat < 5 ? kNearTurn : kFarTurn);
  if (seat <= 5) angle += kPi;
  return angle;
}

}  // namespace

glm::vec3 GetSeatFocusPoint() { return {0.0f, -0.9f, 1.3f}; }

glm::vec3 GetSeatPosition(int seat, const ChairTransforms& chairs) {
  if (chairs.size() != kChairCount) return glm::vec3(0.0f);
  const int chair = seat >= 1 && seat <= 9 ? kChairOfSeat[seat] : kChairOfSeat[0];
  glm::vec3 position(chairs[static_cast<size_t>(chair)][3]);
  position.z += kSeatHeight;
  return position;
}

void PlaceInSeat(glm::mat4& transform, int slot, int localSlot, const ChairTransforms& chairs) {
  const int seat = SeatOf(slot, localSlot);
  const glm::vec3 position = GetSeatPosition(seat, chairs);
  const glm::mat4 turn =
      glm::rotate(glm::mat4(1.0f), SeatAngle(seat, position), glm::vec3(0.0f, 0.0f, 1.0f));
  transform = turn * transform;
  transform[3] = glm::vec4(position, 1.0f);
}

void PlaceToolsInSeat(glm::mat4& transform, int slot, int localSlot, const ChairTransforms& chairs) {
  const int seat = SeatOf(slot, localSlot);
  const glm::vec3 position = GetSeatPosition(seat, chairs);
  const glm::mat4 turn =
      glm::rotate(glm::mat4(1.0f), SeatAngle(seat, position), glm::vec3(0.0f, 0.0f, 1.0f));
  transform = glm::translate(glm::mat4(1.0f), position) * turn * transform;
}
