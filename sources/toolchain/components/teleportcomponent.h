#pragma once
// TeleportComponent: the teleport of a tool's hand. The swipe handlers
// start and end the aim (Press, Unpress, Cancel); while it aims, every
// frame draws the dashed ray from the controller to the floor, the target
// marker and the walkable area, snaps the target onto a chair of the room
// in table mode and colours the ray by whether the target may be reached.
// An aim released after more than 100 ms moves the tracking space 100 ms
// later (a smooth VRWorldTransform::MoveTo) so that the head stands over
// the target; a quicker release cancels. Demo mode and mirror mode block
// it. Without a room (no walking area) no target is valid. It consumes
// no button event itself. The tutorial hears of presses and releases once
// the engine has one.
//
// Thread: render thread only.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/components/teleportray.h"
#include "toolchain/toolcomponent.h"

class TeleportComponent : public ToolComponent {
 public:
  // A release within this long cancels; a longer one moves this long after.
  static constexpr int kClickMilliseconds = 100;
  static constexpr float kChairSnapDistance = 0.4f;
  // Where the head ends above a chair's point.
  static constexpr float kSeatedHeadHeight = 1.2f;
  // The ray pulses once the target has moved this far since the last pulse.
  static constexpr float kHapticTargetStep = 0.3f;
  static constexpr float kAimPulseMilliseconds = 0.5f;
  static constexpr float kMovePulseMilliseconds = 1.0f;
  static constexpr int kInvalidRed = 100;
  static constexpr int kInvalidGreen = 10;
  static constexpr int kInvalidBlue = 10;

  static int TypeId();

  explicit TeleportComponent(Tool* tool) : ToolComponent(tool) {}

  // Clears the aim, the pending move, the chair snap and the held time.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  bool IsHidden() const override;

  void Press();
  void Unpress();
  void Cancel();
  // Aiming, with no move pending.
  bool IsAiming() const { return m_aiming && !m_executePending; }

  const glm::vec3& GetTarget() const { return m_target; }
  bool IsTargetValid() const { return m_targetValid; }
  bool IsSnappedToChair() const { return m_snappedToChair; }
  const TeleportRay& GetRay() const { return m_ray; }

 private:
  // Demo mode or mirror mode: no teleport at all.
  bool IsBlocked() const;
  void Aim(float seconds);
  void SnapToChair();
  // The ray colour before the fade, setting targetValid.
  glm::ivec3 ClassifyTarget();
  glm::ivec3 FadeTowardsUp(glm::ivec3 color) const;
  void DrawTargetMarker(const glm::ivec3& color) const;
  void DrawWalkingArea(const glm::ivec3& accent) const;
  void Execute();
  void Pulse(float milliseconds) const;

  glm::vec3 m_target{0.0f};
  glm::mat4 m_chairTransform{1.0f};
  TeleportRay m_ray;
  bool m_aiming = false;
  bool m_targetValid = false;
  bool m_executePending = false;
  bool m_snappedToChair = false;
  int m_heldMs = 0;
  glm::vec3 m_lastHapticTarget{0.0f};
};
