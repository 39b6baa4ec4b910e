#pragma once
// Podium: the presenter's desk in a headset: a half-torus model floating in
// front of and below the head, with an arc of 18 buttons that record and
// play narrations, drive the teleprompter, the slide and script lists, the
// studio camera and the image arc, and three grab handles that move the
// podium, the teleprompter and the studio camera (the last two like
// joysticks: the further a handle is pulled from its anchor, the faster
// its object moves).
//
// Modes: viewer (0: play, pause, stop and fast-forward narrations and
// presentations, the slides on the arc) and recorder (1, the start: record
// with slides, scripts, teleprompter and studio camera, the supplemental
// files on the arc). Switching swaps the Core's current preview between the
// supplemental-file preview the Core made and the podium's slide preview.
// The podium follows the head's view, turning only once the view leaves it
// by more than 60 degrees; with the setting "toggleFixedLocation" it stays
// where its handle was left. "podiumOffset" (distance ahead, height
// relative to the head) survives restarts.
//
// World coordinates, z up. The podium's frame: `forward` (horizontal, from
// the user towards the podium), `right` (horizontal) and up (0, 0, 1);
// arc angles are degrees about up, 90 along forward, larger to the left.
//
// Who calls: the application's update (Update, after the capture manager)
// and its non-GUI draw (Draw, in a headset while no key-frame capture runs
// and the podium is enabled); the flip menu, voice commands and hosts
// switch it on and off and change its mode; the presentation playback
// switches it to viewer mode; the hand-controller tool reports the hands;
// the controller tools press its buttons and grab its handles.
//
// Ownership: one per Core, made at its step after the preview, only with a
// GL context (a podium made without one has no models or label pictures,
// which tests use). The buttons, handles, models and the slide preview are
// its own; whichever of the two previews is the Core's current one when
// the podium is destroyed stays the Core's, the podium deletes the other.
// Thread: render thread only; no locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "capture/podiumbutton.h"
#include "nqframework/nqtexture/nqtexture.h"

class Core;
class InteractiveObject;
class InteractivePoint;
class Preview;
class SlidePreview;
namespace NQ {
class Camera;
class RenderQueue;
class SceneNode;
}  // namespace NQ

class Podium {
 public:
  static constexpr int32_t kViewerMode = 0;
  static constexpr int32_t kRecorderMode = 1;
  static constexpr int kButtonCount = 18;
  using HeadsetQuery = std::function<bool()>;

  // Reads "podiumOffset" (a distance behind the head as 0), loads the
  // models and icons and renders the labels (with a GL context), makes the
  // buttons and handles and puts them into the object scene "Default", and
  // makes the slide preview. The Core's current preview (the supplemental
  // files') is kept, not changed.
  explicit Podium(Core* core);
  // Stores "podiumOffset" and saves the settings; deletes the preview that
  // is not the Core's current one.
  ~Podium();
  Podium(const Podium&) = delete;
  Podium& operator=(const Podium&) = delete;

  // Once a frame, `dt` in seconds.
  void Update(float dt);
  // The torus and the button instances this frame's update queued, through
  // `queue` (left empty), with the Core's camera. GL context current.
  void Draw(NQ::RenderQueue& queue);

  int32_t GetMode() const { return m_mode; }
  // 1: the supplemental-file preview and images; 0: the slides. Other
  // values are only stored.
  void SetMode(int32_t mode);
  bool GetEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  // Hides the torus, the handles and every button; the image arc and the
  // current preview follow the enabled flag.
  void HideAll();

  // World poses of the controllers (rotation only in the transforms).
  void SetLeftHandPosition(const glm::vec3& position) { m_leftHandPosition = position; }
  void SetLeftHandTransform(const glm::mat4& transform) { m_leftHandTransform = transform; }
  void SetRightHandPosition(const glm::vec3& position) { m_rightHandPosition = position; }
  void SetRightHandTransform(const glm::mat4& transform) { m_rightHandTransform = transform; }
  const glm::vec3& GetRightHandPosition() const { return m_rightHandPosition; }
  const glm::mat4& GetRightHandTransform() const { return m_rightHandTransform; }

  // Billboards on the arc: an icon (256 pixels square) 0.05 above it, a
  // label `height` above it.
  void DrawIcon(const NQ::TexturePtr& texture, float angle, float radius);
  void DrawLabel(const NQ::TexturePtr& texture, const glm::ivec2& pixelSize, float angle, float radius,
                 float height = 0.05f);

  // Whether a headset view is active; the Core's VR selector by default.
  void SetHeadsetQuery(HeadsetQuery query) { m_inHeadset = std::move(query); }

  // --- Read by tests and the drawing ---
  // Null for a key that is not one of the 18; never adds one.
  PodiumButton* GetButton(const std::string& key) const;
  const std::unordered_map<std::string, std::unique_ptr<PodiumButton>>& GetButtons() const { return m_buttons; }
  const PodiumButtonInstances& GetButtonInstances() const { return m_buttonInstances; }
  const std::shared_ptr<InteractivePoint>& GetPodiumHandle() const { return m_podiumHandle; }
  const std::shared_ptr<InteractivePoint>& GetTeleprompterHandle() const { return m_teleprompterHandle; }
  const std::shared_ptr<InteractivePoint>& GetStudioCameraHandle() const { return m_studioCameraHandle; }
  const glm::vec3& GetForward() const { return m_forward; }
  const glm::vec3& GetRight() const { return m_right; }
  const glm::vec3& GetPosition() const { return m_position; }
  const glm::vec2& GetPodiumOffset() const { return m_podiumOffset; }
  bool GetShowPreview() const { return m_showPreview; }
  // Null without a GL context at construction.
  NQ::SceneNode* GetTorusModel() const { return m_torusModel.get(); }
  NQ::SceneNode* GetButtonModel() const { return m_buttonModel.get(); }
  Preview* GetCapturePreview() const { return m_capturePreview; }
  Preview* GetSlidePreview() const;

 private:
  struct Colours;
  struct Label {
    NQ::TexturePtr texture;
    glm::ivec2 size{0};
  };

  // Construction.
  void LoadAssets();
  void MakeButtons();
  void InstallActions();
  std::vector<std::shared_ptr<InteractiveObject>> SceneObjects() const;
  Label RenderLabel(const std::string& text) const;
  void DrawButtonModel(NQ::RenderQueue& queue, const NQ::Camera& camera);

  // Update steps (podiumupdate.cpp).
  void ShowButtonsOfMode(const Colours& colours);
  // Turns towards the view when it left the podium; the horizontal view.
  glm::vec3 FaceTheView(float dt);
  void PlaceFromHandle(const glm::vec3& head, const glm::vec3& gaze);
  // Places the torus and the "Move Podium" label; the frame without its
  // translation.
  glm::mat4 FrameOfPodium();
  void DrawRecorderBillboards();
  void UpdateArc(const glm::mat4& frame) const;
  void ColourByState(const Colours& colours);
  void PlaceHandButton();
  void DrawPodiumHandle();
  void DriveHandles(const glm::mat4& frame, float dt);
  // A joystick handle anchored on the arc at `angle`: places it and
  // answers how far its object moves this frame.
  glm::vec3 DriveHandle(const glm::mat4& frame, float dt, InteractivePoint& handle, float angle) const;
  void UpdateFastForward(const Colours& colours);
  void QueueLabelBillboard(const glm::vec3& at, const Label& label) const;
  // The frame DrawIcon and DrawLabel lay billboards out in.
  glm::mat4 BillboardFrame() const;
  void QueueBillboard(const glm::vec3& at, float size, const NQ::TexturePtr& texture, const glm::ivec2& pixels) const;
  void QueueHandleSphere(const glm::vec3& at) const;
  void SetPreviewActive(bool active) const;
  bool FixedLocation() const;

  // Button actions (podiumactions.cpp).
  void ShowPreviousSlide();
  void ShowNextSlide();
  void PreviousScript();
  void NextScript();
  void ToggleAutoScroll();
  void Record();
  void Minimize();
  void ToggleFullScript();
  void ToggleTeleprompter();
  void ToggleDroneCamera();
  void ToggleFixedPosition();
  void ResetPosition();
  void ToggleShowPreview();
  void SwitchState();
  void TogglePlay();
  void Stop();
  void ResetTeleprompterPosition();

  std::unique_ptr<NQ::SceneNode> m_buttonModel;
  Core* m_core;
  std::unordered_map<std::string, std::unique_ptr<PodiumButton>> m_buttons;
  PodiumButtonInstances m_buttonInstances;
  std::shared_ptr<InteractivePoint> m_podiumHandle;
  std::shared_ptr<InteractivePoint> m_teleprompterHandle;
  std::shared_ptr<InteractivePoint> m_studioCameraHandle;
  glm::vec3 m_forward{0.0f};
  glm::vec3 m_right{0.0f};
  glm::vec3 m_position{0.0f};
  glm::vec3 m_leftHandPosition{0.0f};
  glm::mat4 m_leftHandTransform{1.0f};
  glm::vec3 m_rightHandPosition{0.0f};
  glm::mat4 m_rightHandTransform{1.0f};
  Label m_scriptsLabel;
  Label m_slidesLabel;
  Label m_moveTeleprompterLabel;
  Label m_moveStudioCameraLabel;
  Label m_movePodiumLabel;
  NQ::TexturePtr m_previousIcon;
  NQ::TexturePtr m_nextIcon;
  bool m_showPreview = false;
  std::unique_ptr<NQ::SceneNode> m_torusModel;
  glm::vec2 m_podiumOffset{0.0f};
  int32_t m_mode = kRecorderMode;
  Preview* m_capturePreview = nullptr;
  // Owned by the podium while it is not the Core's current preview.
  SlidePreview* m_slidePreview = nullptr;
  bool m_enabled = false;
  HeadsetQuery m_inHeadset;
};
