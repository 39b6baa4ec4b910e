#pragma once
// DroneCamera: the studio camera, a floating camera model that the
// presenter places in the VR room. While it is on it owns the off-screen
// capture (its DroneCaptureReceiver is the capture manager's), points the
// Core's render camera from its place at a focus point (the presenter's
// head, or the data in focus mode 1), tells the volume streaming to refine
// around it, queues the presenter's figure so that the camera sees a body,
// and hangs the last captured frame beside itself as the mirror picture
// (the placed image of type DroneMirror). Moving it carries the
// teleprompter panel along. While a narration is recorded it stays where
// it was when the recording began.
//
// World coordinates, z up. The look-at frame of a camera at p towards f is
// d = normalise(f - p), r = normalise(-d.y, d.x, 0), u = normalise(d x r);
// straight above or below f, r is the x axis, and at f itself d is +y.
//
// Who calls: the application's update once a frame (DroneCamera::Update)
// and its viewport changes (SetCaptureSize); the podium, the drone director
// tool, the narration player and the attract loop switch and move it.
// Ownership: one per Core, made at its step after the placed images; the
// model, the mirror's texture owner and the receiver are its own; the
// mirror image is the image list's, found again each frame. The model and
// the mirror texture exist only when a GL context was current at
// construction.
// Thread: render thread only (frame update and host calls).
#include <cstdint>
#include <memory>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "attractloopcontrols.h"
#include "capture/boolpair.h"
#include "capture/renderimage.h"
#include "nqframework/nqrender/screenbuffersizes.h"

class CaptureReciever;
class Core;
class DroneCaptureReceiver;
namespace NQ {
class FBO;
class SceneNode;
}  // namespace NQ

class DroneCamera : public AttractLoopControls {
 public:
  // Focus modes.
  static constexpr int32_t kFocusHead = 0;
  static constexpr int32_t kFocusData = 1;

  // Reads "lastDronePosition", loads the camera model and adds the mirror
  // image to the Core's image list.
  explicit DroneCamera(Core* core);
  // Stores the position as "lastDronePosition" and saves the settings.
  ~DroneCamera() override;
  DroneCamera(const DroneCamera&) = delete;
  DroneCamera& operator=(const DroneCamera&) = delete;

  const glm::vec3& GetDronePosition() const { return m_dronePosition; }
  const glm::vec3& GetFocusPoint() const { return m_focusPoint; }
  void SetFocusPoint(const glm::vec3& focus) { m_focusPoint = focus; }
  int32_t GetFocusMode() const { return m_focusMode; }
  bool GetIsDroneEnabled() const { return m_isDroneEnabled; }
  // True for the frame's capture when the presenter wears a mesh avatar:
  // the capture views draw it (vqApplication::DrawPresenterMesh) at
  // GetAvatarHead with GetAvatarMouthOpen and GetAvatarEmotion, where a
  // presenter without one gets the glow figure.
  bool GetShouldDrawAvatarMesh() const { return m_shouldDrawAvatarMesh; }
  float GetAvatarMouthOpen() const { return m_avatarMouthOpen; }
  const glm::mat4& GetAvatarHead() const { return m_avatarHead; }
  int GetAvatarEmotion() const { return m_avatarEmotion; }
  // The camera model; null without a GL context at construction.
  NQ::SceneNode* GetNode() const { return m_node.get(); }
  std::shared_ptr<CaptureReciever> GetCaptureReceiver() const;
  BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }
  void SetAreMenusDirty(bool first, bool second) { m_areMenusDirty = {first, second}; }

  // The next update switches the camera on and does nothing else.
  void SetShouldEnableDrone() { m_shouldEnableDrone = true; }
  // The capture size; a zero width or height becomes 870 x 546 at the next
  // update of a camera that is on.
  void SetCaptureSize(const NQ::ScreenBufferSizes& size);
  const NQ::ScreenBufferSizes& GetCaptureSize() const { return m_captureSize; }
  // On installs a new receiver, refused while a key-frame video capture
  // runs; off uninstalls it unless a key-frame capture runs. Repeating the
  // current state does nothing.
  void SetDroneEnabled(bool enabled) override;
  // Moves the camera; the teleprompter keeps its place relative to it.
  void SetDronePosition(const glm::vec3& position);
  // Mode 1 looks at the data's origin when a project is open (without one
  // the focus stays); any other mode at the viewer.
  void SetFocusMode(int32_t mode);
  // Columns r, u, d and (position, 1) of the look-at frame.
  glm::mat4 GetTransform() const;
  void Update();

 private:
  struct Facts;

  Facts ReadFacts() const;
  RenderImagePtr FindMirror() const;
  void UpdateFocusPoint(const Facts& facts);
  void PointRenderCamera(const Facts& facts, const glm::mat4& frame);
  void QueuePresenter(const Facts& facts);
  void UpdateMirrorPicture(RenderImage& mirror);
  // "mirrorSize", or the default 1 (with a warning at each new value) for
  // a size that is not positive: the mirror would hang upside down below
  // the camera, or not show.
  float MirrorSize();
  void PlaceMirror(RenderImage& mirror, const Facts& facts, const glm::mat4& frame) const;

  Core* m_core;
  glm::vec3 m_dronePosition;
  glm::vec3 m_focusPoint{0.0f, 0.0f, 2.0f};
  glm::vec3 m_savedFocusPoint{0.0f, 0.0f, 2.0f};
  glm::vec3 m_savedDronePosition{0.0f};
  int32_t m_focusMode = kFocusHead;
  bool m_isDroneEnabled = false;
  float m_avatarMouthOpen = 0.0f;
  bool m_captureSizeChanged = false;
  bool m_isTooClose = false;
  bool m_shouldEnableDrone = false;
  bool m_shouldDrawAvatarMesh = false;
  glm::mat4 m_avatarHead{1.0f};
  int m_avatarEmotion = 0;
  BoolPair m_areMenusDirty{true, true};
  // The last "mirrorSize" refused; none yet.
  std::optional<float> m_refusedMirrorSize;
  NQ::ScreenBufferSizes m_captureSize;
  std::shared_ptr<DroneCaptureReceiver> m_captureReceiver;
  std::unique_ptr<NQ::FBO> m_mirrorFramebuffer;
  std::unique_ptr<NQ::SceneNode> m_node;
};
