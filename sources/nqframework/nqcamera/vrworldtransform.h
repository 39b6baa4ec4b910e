#pragma once
// NQ::VRWorldTransform: where the headset's tracking space sits in the
// world. The tracking space is turned about the world's +Z axis by one angle
// (radians) and shifted by one position; everything that mixes tracked poses
// with the scene converts through it. Teleports and turns change it at once
// (SetPosition, SetRotation) or over a 100 ms transition (MoveTo, TurnTo)
// advanced by Update once per frame.
//
// It also carries the head pose, eye position and head position that the
// frame loop reports, all in tracking space, and answers them in world space.
//
// Thread: render thread only; no locks. Core owns the one instance.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace NQ {

class VRWorldTransform {
 public:
  // Length of a move or turn in milliseconds; moves and turns share it.
  static constexpr int32_t kTransitionMilliseconds = 100;

  VRWorldTransform() = default;

  void SetRotation(float angle);
  float GetRotation() const { return m_angle; }
  void SetPosition(const glm::vec3& position) { m_position = position; }
  const glm::vec3& GetPosition() const { return m_position; }

  // Start a transition from where the transform is now. Starting either
  // restarts the one clock both share. SetPosition and SetRotation do not
  // stop a transition: the next Update overwrites them while it runs.
  void MoveTo(const glm::vec3& target);
  void TurnTo(float angle);
  // Abandons both transitions where they are.
  void StopTransitions();
  bool IsMoving() const { return m_moving; }
  bool IsTurning() const { return m_turning; }
  // One frame of the transitions; dt in seconds, counted in whole ms.
  void Update(float dt);

  // Tracking space to world and back.
  glm::vec3 TransformPoint(const glm::vec3& point) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
  glm::mat4 RotateMatrix(const glm::mat4& m) const { return m_rotation * m; }
  glm::mat4 InverseRotateMatrix(const glm::mat4& m) const { return m_inverseRotation * m; }
  // World pose of something with tracking-space orientation m at p.
  glm::mat4 TransformPose(const glm::mat4& m, const glm::vec3& p) const;

  void SetHeadPose(const glm::mat4& pose) { m_headPose = pose; }
  const glm::mat4& GetHeadPose() const { return m_headPose; }
  // The head's axes as world directions (no world position added).
  glm::mat4 GetRotatedHeadPose() const { return m_rotation * m_headPose; }
  void SetEyePosition(const glm::vec3& position) { m_eyePosition = position; }
  const glm::vec3& GetEyePosition() const { return m_eyePosition; }
  glm::vec3 GetWorldEyePosition() const { return TransformPoint(m_eyePosition); }
  void SetHeadPosition(const glm::vec3& position) { m_headPosition = position; }
  glm::vec3 GetWorldHeadPosition() const { return TransformPoint(m_headPosition); }

 private:
  glm::mat4 m_rotation{1.0f};
  glm::mat4 m_inverseRotation{1.0f};
  float m_angle = 0.0f;
  glm::vec3 m_position{0.0f};
  glm::mat4 m_headPose{1.0f};
  glm::vec3 m_eyePosition{0.0f};
  glm::vec3 m_headPosition{0.0f};
  bool m_moving = false;
  glm::vec3 m_moveTarget{0.0f};
  glm::vec3 m_moveStart{0.0f};
  bool m_turning = false;
  float m_turnTarget = 0.0f;
  float m_turnStart = 0.0f;
  // Milliseconds since the last move or turn started; keeps growing idle.
  int32_t m_elapsed = 0;
};

}  // namespace NQ
