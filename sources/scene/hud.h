#pragma once
// HUD: head-locked information in front of the user: timed text messages,
// timed warnings with a red icon, a notice label, a progress bar, the
// narration recording clock with a warning when no microphone signal is
// heard, the mic-off icon, the grab-to-move hint, the voice-command panel
// with the capture device's name and level bars, the avatar preview (the
// user's mirror image, the avatar model once it is loaded, else the glow
// figure) with its caption, a fade to black and the scale bar.
//
// Most of it is a panel (HUDPanel, a GUI tree) rendered into an off-screen framebuffer
// whose texture is drawn as one quad in front of the head; the warning
// label and icon, the fade and the scale bar are drawn directly as
// geometry of Core's geometry renderer. The panel is re-rendered only when
// something on it can have changed.
//
// Every message kind is a timer: on while now - start < duration, in
// milliseconds of a steady clock that starts with the process. Text and
// avatar messages also keep a flag until the next panel redraw, so their
// expiry is rendered once.
//
// Core owns it, builds it with a GL context current and calls Init with
// (1920, 1080) and (50, 50). Thread: render thread; no locks.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Core;
class GeometryRenderer;
class HUDPanel;
class ScaleBar;
namespace NQ {
class FBO;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ

class HUD {
 public:
  // What the HUD reads of the other services each frame.
  struct Inputs {
    bool inVR = false;       // a headset view is active
    bool muted = false;      // the user is muted in a room (only counted in VR)
    bool recording = false;  // a narration is recording
    float recordingSeconds = 0.0f;
    float micAmplitude = 0.0f;
    bool grab = false;       // grab-to-move is on, in VR, outside mirror mode
    bool listening = false;  // a voice command is being captured
    std::string inputDeviceName;
  };
  // What the scale bar measures before a capture.
  struct ScaleBarSource {
    bool hasProject = false;
    std::string projectPath;  // "null" for a project without a file
    std::string voxelUnit;    // "nm", "μm", "mm", "cm", another text, or "" for voxels
    float distance = 0.0f;    // camera to the project's origin, room units
    float scale = 1.0f;       // the project's uniform scale
    float nearClip = 0.0f;
  };

  // Milliseconds of the HUD's clock.
  static int32_t Now();
  // "m:ss" coloured by how long a recording runs (bold from 90 s on).
  static std::string FormatRecordingTime(int seconds);
  // The part in parentheses at the end of a device name, or the whole name.
  static std::string ShortDeviceName(const std::string& name);
  // The view height the scale bar stands for, from what it measures.
  static float ScaleBarLength(const ScaleBarSource& source, bool& inVoxels);

  // `core` lends the camera, the geometry renderer, the world transform and
  // the settings of the frame (null in tests that drive the HUD directly).
  explicit HUD(Core* core);
  ~HUD();
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;

  // Sizes the panel framebuffer and loads the panel from the GUI file
  // "HUDTemplate.xml" with its transient elements hidden.
  void Init(const glm::ivec2& size, glm::ivec2 dpi);
  // Replaces the panel and hides its transient elements. A panel that
  // lacks an element the HUD addresses (the level bars aside) is dropped
  // with a logged error; without a panel (also when the template is
  // missing) the HUD keeps its timers and draws its warnings, fade and
  // scale bar, but no panel quad.
  void SetPanel(std::unique_ptr<HUDPanel> panel);
  HUDPanel* GetPanel() const { return m_panel.get(); }

  // A timed text; `offset` moves the panel by fractions of the HUD's width
  // (right) and height (up). Duration 0 hides the current text at the next
  // redraw.
  void ShowText(const std::string& text, int durationMs, const glm::vec2& offset, bool convertToUtf8);
  void ShowText(const std::string& text, int durationMs, bool convertToUtf8);
  bool IsMessageShowing() const;
  // How long the last text was to show, milliseconds.
  int32_t GetMessageDurationMs() const { return m_textDuration; }
  void ShowWarning(const std::string& text, int durationMs);
  // Replaces the warning's label with a notice; shows only while a warning
  // timer runs. Callers repeat it every frame while their question stands.
  void ShowNoticePanel(const std::string& text);
  // Shows the avatar preview for `durationMs`, readied as the settings
  // menu's mirror is (SetUpAvatarMirror).
  void ShowAvatarInMirror(int durationMs);
  void ShowProgressBar();
  void HideProgressBar();
  void SetProgressValue(float fraction);
  bool IsProgressShown() const { return m_progressShown; }
  // A black overlay of `opacity` (0..1) in front of the head, this frame.
  void DrawFade(float opacity);

  // Per frame, in this order: Update, PreDrawGUI, Draw; NonGUIDraw in each
  // eye's scene pass; OffScreenRender before an off-screen capture. The
  // overloads without inputs read them from Core.
  void Update(float dt);
  void Update(float dt, const Inputs& inputs);
  // Re-renders the panel when needed; answers whether it did.
  bool PreDrawGUI();
  bool PreDrawGUI(const Inputs& inputs);
  void Draw();
  void Draw(const Inputs& inputs);
  void NonGUIDraw();
  void OffScreenRender();
  void OffScreenRender(const ScaleBarSource& source);

  const glm::mat4& GetOrientation() const { return m_orientation; }
  NQ::FBO* GetFramebuffer() const { return m_framebuffer.get(); }
  ScaleBar* GetScaleBar() const { return m_scaleBar.get(); }
  const NQ::TexturePtr& GetLabel() const { return m_label; }
  float GetMicLevel() const { return m_micLevel; }

 private:
  Inputs ReadInputs() const;
  GeometryRenderer* Renderer() const;
  bool IsOn(int32_t start, int32_t duration) const { return Now() - start < duration; }
  bool NeedsRedraw(const Inputs& inputs, bool textOn, bool avatarOn) const;
  void UpdatePanelContent(const Inputs& inputs, bool textOn, bool avatarOn);
  void UpdateRecording(const Inputs& inputs);
  void UpdateMicBars(float dt, const Inputs& inputs);
  void RenderPanel();
  void ShowLabel(const std::string& text, const glm::vec4& background);
  // One textured plane in Core's geometry renderer, in front of everything:
  // the texture's origin
  // at `origin`, its u axis towards `xCorner`, its v axis towards
  // `yCorner`; nothing without a texture.
  void QueueQuad(const glm::vec3& origin, const glm::vec3& xCorner, const glm::vec3& yCorner,
                 const NQ::TexturePtr& texture, const glm::ivec2& pixelSize, const glm::ivec2& pixelOffset);
  void DrawWarning(const glm::vec3& head, const glm::vec3& c0, const glm::vec3& c1, const glm::vec3& c2);
  glm::vec3 DrawHeadPosition() const;

  Core* m_core;
  std::unique_ptr<NQ::FBO> m_framebuffer;
  std::unique_ptr<HUDPanel> m_panel;
  glm::mat4 m_orientation{1.0f};
  NQ::TexturePtr m_fadeTexture;
  NQ::TexturePtr m_warningIcon;
  NQ::TexturePtr m_label;
  glm::ivec2 m_labelSize{0, 0};
  std::unique_ptr<ScaleBar> m_scaleBar;
  glm::ivec2 m_dpi{0, 0};
  int32_t m_warningStart;
  int32_t m_textStart;
  int32_t m_warningDuration = 0;
  int32_t m_textDuration = 0;
  bool m_progressShown = false;
  float m_labelScale = 0.0005f;
  bool m_textShown = false;
  bool m_avatarShown = false;
  int32_t m_avatarStart;
  int32_t m_avatarDuration = 0;
  bool m_micHeard = false;
  float m_micLevel = 0.0f;
};
