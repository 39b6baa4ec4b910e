#pragma once
// KeyFrameRotationHandle: the grab-able pivot point with its axis arrow
// through which the user sets the world state's rotation point and
// rotation direction (data coordinates) for rotation key frames.
//
// Each step, with a project open, it follows the world state while nobody
// holds it (pointing straight down for the direction (0, 0, 0) of a key
// frame without a rotation); while held (the interactive object's grabbed flag, set by the
// tool that moves it) it is only drawn; on release its pose goes back to
// the world state through the multiplayer client and the world-state key
// frame at the current time is recorded again with hold 0.
//
// Ownership: the handle's object lives in the object scene's "Default"
// scene, shared with it. Thread: the frame thread.
#include <cstdint>
#include <memory>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class BaseProject;
class Core;
class ITrack;
class InteractivePoint;

class KeyFrameRotationHandle {
 public:
  // Adds the hidden handle to the Core's object scene (when it has one).
  explicit KeyFrameRotationHandle(Core* core);

  void SetShown(bool shown);
  bool IsShown() const { return m_shown; }
  // The handle's axis in the project's data coordinates; (0, 0, 0) without
  // a project.
  glm::vec3 GetRotationDirection(const BaseProject* project) const;
  // Draws the handle unless a capture runs, then synchronises it.
  void Step(BaseProject& project, bool capturing, ITrack& worldStateTrack, int32_t time);

  std::shared_ptr<InteractivePoint> GetPoint() const { return m_point; }

 private:
  void Draw();
  // The "Pivot Point" label, made at the first draw (the fonts are loaded
  // by then); none without a label factory.
  void MakeLabel();
  void FollowWorldState(const BaseProject& project);
  void SendReleasedPose(const BaseProject& project, ITrack& worldStateTrack, int32_t time);
  glm::vec3 Axis() const;

  Core* m_core;
  std::shared_ptr<InteractivePoint> m_point;
  NQ::TexturePtr m_label;
  glm::ivec2 m_labelSize{0};
  bool m_shown = false;
  bool m_wasHeld = false;
};
