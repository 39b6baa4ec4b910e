/*
 * Runs the head-up display: timed messages, warnings, recording and microphone state, progress,
 * the avatar preview and the scale bar. The show methods store content, a start time and a
 * duration. Update then follows the camera and lays the panel out, PreDrawGUI redraws the panel
 * into an off-screen framebuffer when something on it changed, and Draw queues that texture as a
 * quad in front of the head. The panel is either null or has every required element, and timers
 * and warnings work without it. Warnings bypass the framebuffer and use a label texture of their
 * own.
 */
#include "scene/hud.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/textpattern.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "scene/avatarmirror.h"
#include "scene/labeltexturefactory.h"
#include "scene/guihudpanel.h"
#include "scene/scalebar.h"
#include "toolchain/components/voicecontrolcomponent.h"
#include "vrselector/vrselector.h"

namespace {
const int64_t g_processStart = GetTimeMilliseconds();

constexpr const char* kTemplateFile = "HUDTemplate.xml";

// Elements hidden until something shows them.
const char* const kTransientElements[] = {"MicOffIcon",      "GrabToMove",   "ProgressBar",    "ProgressBarOverlay",
                                          "AvatarInMirror",  "AvatarTextPanel", "WarningPanel", "RecordingPanel",
                                          "VoiceControl",    "HudTextPanel"};
// Elements the HUD addresses besides the transient ones; the level bars
// may be absent.
const char* const kAddressedElements[] = {"ProgressValue", "PreviewText", "Timestamp", "MicDevice", "HudText"};

// The first element the HUD needs that `panel` lacks; empty when none.
std::string MissingElement(const HUDPanel& panel) {
  for (const char* name : kTransientElements)
    if (!panel.HasElement(name)) return name;
  for (const char* name : kAddressedElements)
    if (!panel.HasElement(name)) return name;
  return "";
}

// The level bars' heights relative to the level, left to right.
constexpr float kBarFactors[5] = {2.0f, 5.0f, 9.0f, 5.0f, 2.0f};
// Amplitude from which a recording counts as hearing the microphone.
constexpr float kHeardAmplitude = 390.0f;
// Compared with whole seconds by "greater than", so the warning can first appear at second 6.
constexpr int kSilenceWarningSeconds = 5;
constexpr int kDeviceNameWidth = 590;
constexpr float kPointsPerInch = 72.0f;
// Points added around a measured message.
constexpr int kTextMargin = 100;
constexpr int kLabelMargin = 20;
// Given in 0 to 255, unlike the backgrounds below, which are fractions; it is also cast to
// integers for measuring text.
const glm::vec4 kWhiteText(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kWarningBackground(0.235f, 0.0f, 0.0f, 0.1f);
const glm::vec4 kNoticeBackground(0.05f, 0.1f, 0.125f, 1.0f);
// The renderer's alpha planes tint their texture by the vertex colour:
// white shows the panel, label and fade textures as they are.
const glm::ivec4 kUntinted(255, 255, 255, 255);
// Panel quads: half width, half height and distance in front of the head,
// large in VR, small on the monitor.
constexpr float kVRHalfWidth = 0.444f, kVRHalfHeight = 0.25f, kVRDistance = 0.7f;
// Both quad sizes are 16 : 9, so a framebuffer of another shape appears stretched on them.
constexpr float kDesktopHalfWidth = 0.0889f, kDesktopHalfHeight = 0.05f, kDesktopDistance = 0.1f;
constexpr float kWarningDistance = 0.5f;
constexpr float kFadeHalfSize = 0.3f, kFadeDistance = 0.1f;
// The scale bar sits just beyond the near plane, in the lower left corner
// (or right, by the setting), in a view of 60 degrees.
constexpr float kNearMargin = 0.01f;
// Tangent of 30 degrees, half of that view; times a distance it gives the half height visible
// there.
constexpr float kTanHalfFov = 0.5773502691896258f;
constexpr float kRightEdgeMargin = 0.1625f;
constexpr float kLeftEdgeMargin = 0.05f;
// Share of the half height by which the bar sits below the view's centre.
constexpr float kBottomFraction = 0.95f;
// A green screen brighter than this (squared RGB length) gets a dark bar.
constexpr int kBrightScreen = 25600;
constexpr int kGreenScreenSkybox = -2;

// The camera's placement in the world: columns 0, 1 and 2 are its right, up and backward axes,
// which is why callers subtract column 2 to move forward. Without a core or camera the identity
// stands in, so drawing code needs no check of its own.
glm::mat4 CameraMatrix(const Core* core) {
  const NQ::Camera* camera = core != nullptr ? core->GetCamera() : nullptr;
  return camera != nullptr ? camera->GetInverseViewMatrix() : glm::mat4(1.0f);
}

// A zero quaternion would divide by zero and put NaN into the slerp, and from there into every
// later orientation.
glm::quat NormalisedOrIdentity(const glm::quat& q) {
  const float length = glm::length(q);
  return length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// Counts from g_processStart and not from the clock's own origin, so that the value fits 32 bits
// for about 24 days. Every start time kept by the HUD is on this scale.
int32_t HUD::Now() { return static_cast<int32_t>(GetTimeMilliseconds() - g_processStart); }

// Minutes and two-digit seconds in the text engine's colour tags. The tone changes at 60 and
// again, with bold, at 90 seconds: 59 gives a plain 0:59, 75 an orange 1:15 and 95 a bold dark red
// 1:35.
std::string HUD::FormatRecordingTime(int seconds) {
  const char* colour = "EEEEEEFF";
  const char* open = "";
  const char* close = "";
  if (seconds >= 90) {
    colour = "780000FF";
    open = "<b>";
    close = "</b>";
  } else if (seconds >= 60) {
    colour = "E89C38FF";
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%s<c#%s>%d:%02d</c>%s", open, colour, seconds / 60, seconds % 60, close);
  return text;
}

std::string HUD::ShortDeviceName(const std::string& name) {
  // Greedy from the first opening bracket, with the closing one optional, so names cut off inside
  // the brackets match too.
  static const TextPattern kParenthesised(R"(\(.*\)?)");
  std::vector<std::string> match;
  if (!kParenthesised.Search(name, match)) return name;
  // "Microphone (USB Audio)" becomes "USB Audio", and a cut "Headset (USB Au" becomes "USB Au".
  // Only a bracket at the very end is removed, so "Mic (USB (2))" keeps "USB (2)".
  std::string inner = match[0].substr(1);
  if (!inner.empty() && inner.back() == ')') inner.pop_back();
  return inner;
}

// Scales one unit by the nearness of the bar: it is drawn at the near plane plus kNearMargin, so
// the divisor has to match the distance NonGUIDraw uses. One metre per unit, a near plane of 0.09,
// a distance of 2 and a scale of 1 give 1 / 0.1 * 2 = 20. An empty unit name means the length is
// labelled in voxels.
float HUD::ScaleBarLength(const ScaleBarSource& source, bool& inVoxels) {
  inVoxels = source.voxelUnit.empty();
  // A scale of 0 counts as 1 and avoids a division by zero.
  const float scale = source.scale != 0.0f ? source.scale : 1.0f;
  return ScaleBar::MetresPerUnit(source.voxelUnit) / (source.nearClip + kNearMargin) * source.distance / scale;
}

HUD::HUD(Core* core)
    : m_core(core),
      m_framebuffer(std::make_unique<NQ::FBO>()),
      m_fadeTexture(NQ::Texture::Create()),
      m_scaleBar(std::make_unique<ScaleBar>(core != nullptr ? core->GetGeometryRenderer() : nullptr)),
      m_warningStart(Now()),
      m_textStart(Now()),
      m_avatarStart(Now()) {
  m_warningIcon = NQ::TextureManager::GetInstance().GetTexture("warningIconRed.pvr", true);
}

HUD::~HUD() = default;

// Sizes the framebuffer and stores the resolution before the panel is loaded; Update and
// RenderPanel read both.
void HUD::Init(const glm::ivec2& size, glm::ivec2 dpi) {
  m_framebuffer->Init(size.x, size.y, true, true, true, true);
  m_dpi = dpi;
  SetPanel(GUIHUDPanel::Load(kTemplateFile));
}

// Takes ownership of the panel and accepts null. A panel is kept only when all required elements
// exist, which lets the other methods name them without checking; the level bars are the exception
// and are tested where they are used.
void HUD::SetPanel(std::unique_ptr<HUDPanel> panel) {
  m_panel = std::move(panel);
  if (m_panel == nullptr) return;
  const std::string missing = MissingElement(*m_panel);
  if (!missing.empty()) {
    // A template without one of them is damaged; without the panel the
    // HUD still times its messages and draws its warnings.
    LOG_ERROR("%s has no element %s; the HUD shows no panel.", kTemplateFile, missing.c_str());
    m_panel.reset();
    return;
  }
  // The file may leave these visible; hidden here, they match a HUD with nothing to show.
  for (const char* name : kTransientElements) m_panel->SetVisible(name, false);
}

void HUD::ShowText(const std::string& text, int durationMs, bool convertToUtf8) {
  ShowText(text, durationMs, glm::vec2(0.0f), convertToUtf8);
}

void HUD::ShowText(const std::string& text, int durationMs, const glm::vec2& offset, bool convertToUtf8) {
  if (m_panel != nullptr) {
    m_panel->SetText("HudText", text, convertToUtf8);
    TextEngine& engine = TextEngine::GetInstance();
    // Starts as the margin in both directions, so a text engine that is not initialised still
    // leaves a box of 100 by 100 points.
    glm::vec2 size(kTextMargin);
    if (engine.IsInitialised()) {
      // Measured in pixels at whatever resolution the engine was left at;
      // the panel's anchors are in points.
      const glm::vec2 pixels(engine.MeasureString(text, glm::ivec4(kWhiteText), engine.GetFontIndex("Heading1")));
      // 200 pixels at 144 DPI are 100 points, which with the margin makes a box 200 points wide.
      // The lower bound of 1 guards against a resolution of 0.
      size += pixels * kPointsPerInch / glm::max(glm::vec2(engine.GetDPI()), 1.0f);
    }
    const glm::vec2 root = m_panel->GetSizeInPoints();
    // The offset is a fraction of the panel's size. With a root 1000 points wide and a box of 200,
    // offset 0 puts the left edge at 400 and offset 0.1 at 500. A positive y offset moves the box
    // up, hence the minus for the top anchor.
    m_panel->SetAnchor("HudTextPanel", HUDPanel::Left, HUDPanel::Points, (root.x - size.x) / 2.0f + root.x * offset.x);
    m_panel->SetAnchor("HudTextPanel", HUDPanel::Width, HUDPanel::Points, size.x);
    m_panel->SetAnchor("HudTextPanel", HUDPanel::Top, HUDPanel::Points, (root.y - size.y) / 2.0f - root.y * offset.y);
    m_panel->SetAnchor("HudTextPanel", HUDPanel::Height, HUDPanel::Points, size.y);
  }
  m_textStart = Now();
  m_textDuration = durationMs;
  // Asks for a redraw even if the duration has run out before the next PreDrawGUI.
  m_textShown = true;
}

bool HUD::IsMessageShowing() const { return IsOn(m_textStart, m_textDuration); }

// Renders the text into the one label texture that warnings and notices share, so a later call
// replaces what an earlier one showed. Without a core or label factory the old label stays.
void HUD::ShowLabel(const std::string& text, const glm::vec4& background) {
  if (m_core == nullptr || m_core->GetLabelTextureFactory() == nullptr) return;
  TextEngine& engine = TextEngine::GetInstance();
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 size =
      (engine.IsInitialised() ? engine.MeasureString(text, glm::ivec4(kWhiteText), font) : glm::ivec2(0)) +
      kLabelMargin;
  m_label = m_core->GetLabelTextureFactory()->GetLabelTexture(text, kWhiteText, background, font, size, true);
  m_labelSize = size;
  // World units per label pixel for each half side: a label 400 pixels wide gets a half width of
  // 0.2, so it spans 0.4.
  m_labelScale = 0.0005f;
}

void HUD::ShowWarning(const std::string& text, int durationMs) {
  ShowLabel(text, kWarningBackground);
  m_warningStart = Now();
  m_warningDuration = durationMs;
}

void HUD::ShowNoticePanel(const std::string& text) { ShowLabel(text, kNoticeBackground); }

// Sets the mirror up again on every call, so a changed colour or a newly loaded avatar model is
// picked up. The timer runs even when the panel has no mirror.
void HUD::ShowAvatarInMirror(int durationMs) {
  TriangleMesh* mirror = m_panel != nullptr ? m_panel->GetAvatarMirror() : nullptr;
  if (mirror != nullptr && m_core != nullptr) SetUpAvatarMirror(*mirror, *m_core);
  m_avatarStart = Now();
  m_avatarDuration = durationMs;
  m_avatarShown = true;
}

void HUD::ShowProgressBar() {
  m_progressShown = true;
  if (m_panel == nullptr) return;
  m_panel->SetVisible("ProgressBar", true);
  m_panel->SetVisible("ProgressBarOverlay", true);
}

void HUD::HideProgressBar() {
  m_progressShown = false;
  if (m_panel == nullptr) return;
  m_panel->SetVisible("ProgressBar", false);
  m_panel->SetVisible("ProgressBarOverlay", false);
  // Emptied so that the next progress bar does not open at the last one's value.
  m_panel->SetAnchor("ProgressValue", HUDPanel::Width, HUDPanel::Relative, 0.0f);
}

// Takes a fraction and stores a percentage, 0.25 becoming 25; the value is not clamped. Ignored
// unless ShowProgressBar came first.
void HUD::SetProgressValue(float fraction) {
  if (!m_progressShown || m_panel == nullptr) return;
  m_panel->SetAnchor("ProgressValue", HUDPanel::Width, HUDPanel::Relative, fraction * 100.0f);
}

GeometryRenderer* HUD::Renderer() const { return m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr; }

glm::vec3 HUD::DrawHeadPosition() const {
  const NQ::VRWorldTransform* world = m_core != nullptr ? m_core->GetVRWorldTransform() : nullptr;
  return world != nullptr ? world->GetWorldEyePosition() : glm::vec3(0.0f);
}

// Queues one textured quad from three of its corners, the renderer deriving the fourth. The
// corners are world positions, and a missing renderer or texture skips the quad.
void HUD::QueueQuad(const glm::vec3& origin, const glm::vec3& xCorner, const glm::vec3& yCorner,
                    const NQ::TexturePtr& texture, const glm::ivec2& pixelSize, const glm::ivec2& pixelOffset) {
  GeometryRenderer* renderer = Renderer();
  if (renderer == nullptr || texture == nullptr) return;
  // A plane takes the corner along its texture's v axis second.
  renderer->AddVertex(origin, 0.0f, kUntinted);
  // Swapping these two vertices would exchange the texture's axes on the quad.
  renderer->AddVertex(yCorner, 0.0f, kUntinted);
  renderer->AddVertex(xCorner, 0.0f, kUntinted);
  renderer->SetBillboardTexture(texture, pixelSize, pixelOffset);
  // Head-locked: drawn over whatever stands between the head and the quad.
  renderer->EndAlphaPlanes(true);
}

// Covers the view with a single black pixel whose alpha is the opacity: 0.5 is stored as 127. It
// uses the camera's present axes and not the trailing m_orientation, so the fade cannot lag behind
// a turning head.
void HUD::DrawFade(float opacity) {
  const glm::mat4 camera = CameraMatrix(m_core);
  const glm::vec3 c0(camera[0]), c1(camera[1]), c2(camera[2]);
  const glm::vec3 head = DrawHeadPosition();
  const uint8_t pixel[4] = {0, 0, 0, static_cast<uint8_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f)};
  m_fadeTexture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would be
  // incomplete and would not sample.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  m_fadeTexture->Unbind();
  const glm::vec3 centre = head - kFadeDistance * c2;
  QueueQuad(centre - kFadeHalfSize * c0 - kFadeHalfSize * c1, centre + kFadeHalfSize * c0 - kFadeHalfSize * c1,
            centre - kFadeHalfSize * c0 + kFadeHalfSize * c1, m_fadeTexture, glm::ivec2(0), glm::ivec2(0));
}

HUD::Inputs HUD::ReadInputs() const {
  // The narration player, the flip menu and audio input report here once
  // they exist; until then nothing records or grabs.
  Inputs inputs;
  const VRSelector* selector = m_core != nullptr ? m_core->GetVRSelector() : nullptr;
  inputs.inVR = selector != nullptr && selector->ShouldUseVirtualDisplay();
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  // Muting is reported in VR only, so the microphone icon never shows on the monitor through this
  // path.
  inputs.muted = client != nullptr && client->GetIsMuted() && inputs.inVR;
  inputs.listening = VoiceControlComponent::IsListening();
  return inputs;
}

void HUD::Update(float dt) { Update(dt, ReadInputs()); }

// Moves the level bars first, then the orientation, then the layout, so that the layout already
// sees the new bar heights.
void HUD::Update(float dt, const Inputs& inputs) {
  UpdateMicBars(dt, inputs);
  const glm::mat4 camera = CameraMatrix(m_core);
  // Identity marks an orientation not yet set: the first update jumps to the camera instead of
  // gliding there from the world's axes.
  if (m_orientation == glm::mat4(1.0f)) {
    m_orientation = camera;
  } else if (inputs.inVR) {
    // The panel trails the head a little in a headset, so that it does not
    // shake with every small head movement.
    const glm::quat from = NormalisedOrIdentity(glm::quat_cast(m_orientation));
    const glm::quat to = glm::quat_cast(camera);
    // Covers 5 * dt of the remaining turn, about 6 % per frame at 90 frames a second. The clamp
    // stops a frame longer than 0.2 s from overshooting.
    m_orientation = glm::mat4_cast(glm::slerp(from, to, std::clamp(5.0f * dt, 0.0f, 1.0f)));
  } else {
    m_orientation = camera;
  }
  if (m_panel == nullptr) return;
  int width = 0, height = 0;
  m_framebuffer->GetSize(width, height);
  HUDPanel::LayoutContext context;
  context.aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  context.width = width;
  context.height = height;
  // Points per pixel: 72 / 144 gives 0.5. With an unknown resolution the context keeps its
  // default.
  if (m_dpi.x > 0 && m_dpi.y > 0) context.pointsPerPixel = kPointsPerInch / glm::vec2(m_dpi);
  m_panel->Layout(dt, context);
}

// Rises to a louder level at once and falls gradually. Outside voice control nothing moves and the
// last level is kept.
void HUD::UpdateMicBars(float dt, const Inputs& inputs) {
  if (!inputs.listening) return;
  const float level = std::max(1.0f, inputs.micAmplitude) * 0.01f;
  if (level >= m_micLevel) {
    m_micLevel = level;
  } else {
    // Falls faster the louder it was; no floor, the bars' own clamp holds.
    m_micLevel -= dt * std::clamp(2.0f * m_micLevel, 15.0f, 300.0f);
  }
  if (m_panel == nullptr) return;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "bar" + std::to_string(i + 1);
    if (!m_panel->HasElement(name)) continue;
    // An amplitude of 390 is level 3.9: the middle bar becomes 35.1 points high, its neighbours
    // 19.5, and the outer ones 7.8, raised to 10.
    const float height = std::clamp(m_micLevel * kBarFactors[i], 10.0f, 90.0f);
    m_panel->SetAnchor(name, HUDPanel::Height, HUDPanel::Points, height);
    // Half the height above the anchor point keeps the bar centred while it grows and shrinks.
    m_panel->SetAnchor(name, HUDPanel::Top, HUDPanel::Points, -height / 2.0f);
  }
}

bool HUD::PreDrawGUI() { return PreDrawGUI(ReadInputs()); }

// Compares what should show with what the panel still shows. An element that has just been
// switched off therefore gets one more redraw, which removes it from the texture; after that an
// idle HUD costs none. Needs a panel.
bool HUD::NeedsRedraw(const Inputs& inputs, bool textOn, bool avatarOn) const {
  const HUDPanel& panel = *m_panel;
  return inputs.muted != panel.IsVisible("MicOffIcon") || inputs.grab != panel.IsVisible("GrabToMove") ||
         inputs.recording || panel.IsVisible("RecordingPanel") || m_progressShown || inputs.listening ||
         panel.IsVisible("VoiceControl") || textOn || panel.IsVisible("HudTextPanel") || m_textShown || avatarOn ||
         panel.IsVisible("AvatarInMirror") || m_avatarShown;
}

// Returns whether the panel was redrawn; on false the framebuffer keeps its previous picture,
// which Draw goes on using.
bool HUD::PreDrawGUI(const Inputs& inputs) {
  if (m_panel == nullptr) return false;
  const bool textOn = IsOn(m_textStart, m_textDuration);
  const bool avatarOn = IsOn(m_avatarStart, m_avatarDuration);
  if (!NeedsRedraw(inputs, textOn, avatarOn)) return false;
  UpdatePanelContent(inputs, textOn, avatarOn);
  RenderPanel();
  return true;
}

void HUD::UpdatePanelContent(const Inputs& inputs, bool textOn, bool avatarOn) {
  // The requests of ShowText and ShowAvatarInMirror are met by this redraw; left set, they would
  // force one every frame.
  m_textShown = false;
  m_avatarShown = false;
  // Voice control takes precedence: a message is hidden while listening, though its time runs on.
  m_panel->SetVisible("HudTextPanel", textOn && !inputs.listening);
  m_panel->SetVisible("VoiceControl", inputs.listening);
  m_panel->SetVisible("AvatarInMirror", avatarOn);
  m_panel->SetVisible("AvatarTextPanel", avatarOn);
  m_panel->SetText("PreviewText", "Avatar Preview", true);
  if (inputs.listening) {
    std::string name = ShortDeviceName(inputs.inputDeviceName);
    TextEngine& engine = TextEngine::GetInstance();
    if (engine.IsInitialised()) name = engine.GetWordWrappedString(name, kDeviceNameWidth, engine.GetFontIndex("Large"));
    m_panel->SetText("MicDevice", name, true);
  }
  m_panel->SetVisible("MicOffIcon", inputs.muted);
  m_panel->SetVisible("GrabToMove", inputs.grab);
  m_panel->SetVisible("RecordingPanel", inputs.recording);
  UpdateRecording(inputs);
  if (m_progressShown) {
    m_panel->SetAnchor("ProgressBar", HUDPanel::Top, HUDPanel::Relative, 50.0f);
    m_panel->SetAnchor("ProgressBarOverlay", HUDPanel::Top, HUDPanel::Relative, 49.0f);
  }
}

// Tracks whether the microphone was heard at any moment of the current recording. The flag is
// latched, so later silence raises no warning, and it is cleared as soon as nothing records, ready
// for the next recording.
void HUD::UpdateRecording(const Inputs& inputs) {
  if (!inputs.recording) {
    m_micHeard = false;
    m_panel->SetVisible("WarningPanel", false);
    return;
  }
  const int seconds = static_cast<int>(inputs.recordingSeconds);
  if (!m_micHeard && inputs.micAmplitude >= kHeardAmplitude) m_micHeard = true;
  // Up to second 5 the warning is left alone; from 6 on it shows until the first loud enough
  // sample, and then goes away.
  if (seconds > kSilenceWarningSeconds) m_panel->SetVisible("WarningPanel", !m_micHeard);
  m_panel->SetText("Timestamp", FormatRecordingTime(seconds), true);
}

// Draws the panel and its text into the framebuffer. A target without an area is skipped, which
// also keeps the aspect below from dividing by zero.
void HUD::RenderPanel() {
  int width = 0, height = 0;
  m_framebuffer->GetSize(width, height);
  if (width <= 0 || height <= 0) return;
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  GLint saved = 0;
  // Whatever target the caller had bound, perhaps a headset's, is bound again at the end.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
  m_framebuffer->Bind();
  glViewport(0, 0, width, height);
  // Cleared to full transparency, so the scene shows through wherever the panel draws nothing.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  TextEngine& engine = TextEngine::GetInstance();
  if (engine.IsInitialised()) {
    // The text engine is shared and may hold another target's size and resolution.
    engine.SetScreenSize(glm::ivec2(width, height));
    engine.SetDPI(m_dpi.x, m_dpi.y);
  }
  // Blended so that text and translucent quads keep the panel's alpha
  // for the quad it is shown on.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has a source factor of its own: a quad of alpha 0.5 on the cleared target stores 0.5,
  // where GL_SRC_ALPHA would store 0.25 and fade it twice.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The layout spans x over +-width/height: squeezed into the target.
  glm::mat4 transform(1.0f);
  // For 1920 x 1080 this is 0.5625, which brings x from +-1.78 to +-1.
  transform[0][0] = static_cast<float>(height) / static_cast<float>(width);
  m_panel->Draw(transform);
  // Comes after the tree so that text lies over the panel's quads, and before the unbind so that
  // it lands in this target.
  if (engine.IsInitialised()) engine.Render();
  m_framebuffer->Unbind();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
}

void HUD::Draw() { Draw(ReadInputs()); }

// Queues the warning, the panel or both around the head. It does not render the panel, so
// PreDrawGUI has to run earlier in the frame for the texture to be current.
void HUD::Draw(const Inputs& inputs) {
  const bool textOn = IsOn(m_textStart, m_textDuration);
  const bool avatarOn = IsOn(m_avatarStart, m_avatarDuration);
  const bool warnOn = IsOn(m_warningStart, m_warningDuration);
  const bool panelOn = m_progressShown || inputs.muted || inputs.grab || inputs.recording || inputs.listening ||
                       textOn || avatarOn;
  if (!panelOn && !warnOn) return;
  // Drops the camera's position from the stored matrix; the quads are placed from the tracked head
  // position instead.
  m_orientation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  const glm::vec3 c0(m_orientation[0]), c1(m_orientation[1]), c2(m_orientation[2]);
  const NQ::VRWorldTransform* world = m_core != nullptr ? m_core->GetVRWorldTransform() : nullptr;
  const glm::vec3 head = world != nullptr ? world->GetWorldHeadPosition() : glm::vec3(0.0f);
  if (warnOn) {
    DrawWarning(head, c0, c1, c2);
    // A running warning takes the panel's place unless progress is shown.
    if (!m_progressShown) return;
  }
  if (m_panel == nullptr) return;
  const bool large = inputs.inVR && panelOn;
  const float g = large ? kVRHalfWidth : kDesktopHalfWidth;
  const float l = large ? kVRHalfHeight : kDesktopHalfHeight;
  const float d = large ? kVRDistance : kDesktopDistance;
  QueueQuad(head - g * c0 - l * c1 - d * c2, head + g * c0 - l * c1 - d * c2, head - g * c0 + l * c1 - d * c2,
            m_framebuffer->GetColorTexture(), glm::ivec2(0), glm::ivec2(0));
}

// Places the label half a unit ahead and the icon directly to its left. The half sizes s and o
// come from the label's pixels, so longer texts make a wider quad at the same letter size.
void HUD::DrawWarning(const glm::vec3& head, const glm::vec3& c0, const glm::vec3& c1, const glm::vec3& c2) {
  const float s = static_cast<float>(m_labelSize.x) * m_labelScale;
  const float o = static_cast<float>(m_labelSize.y) * m_labelScale;
  const glm::vec3 centre = head - kWarningDistance * c2;
  QueueQuad(centre - s * c0 - o * c1, centre + s * c0 - o * c1, centre - s * c0 + o * c1, m_label, m_labelSize,
            m_labelSize / 2);
  // The icon reaches from -t to -s, which is 2 * o wide and as high as the label, hence square.
  const float t = s + 2.0f * o;
  const int iconPixels = static_cast<int>(o);
  // Starts at the upper corner and runs down, the reverse of the label's quad, so its texture is
  // flipped vertically by comparison.
  QueueQuad(centre - t * c0 + o * c1, centre - s * c0 + o * c1, centre - t * c0 - o * c1, m_warningIcon,
            glm::ivec2(iconPixels), glm::ivec2(0));
}

void HUD::NonGUIDraw() {
  if (m_core == nullptr || m_core->GetProject() == nullptr || m_core->GetCamera() == nullptr) return;
  const NQ::Camera& camera = *m_core->GetCamera();
  const glm::mat4 matrix = camera.GetInverseViewMatrix();
  const glm::vec3 c0(matrix[0]), c1(matrix[1]), c2(matrix[2]);
  // Just beyond the near plane, so that the bar is not clipped and little of the scene can cover
  // it. ScaleBarLength divides by the same sum.
  const float d = camera.GetNear() + kNearMargin;
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float aspect = viewport[3] > 0 ? static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]) : 1.0f;
  const float halfHeight = d * kTanHalfFov;
  const float margin =
      ConfigManager::GetBoolVariable("scaleBarRightEdge") ? kRightEdgeMargin : kLeftEdgeMargin * halfHeight;
  const float x = aspect * halfHeight - margin;
  // With a near plane of 0.09, d is 0.1, the half height about 0.0577 and y about 0.0548.
  const float y = kBottomFraction * halfHeight;
  const int argb = ConfigManager::GetIntVariable("greenScreenColorARGB");
  const int red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
  // Dark colours need both the green screen skybox and a bright colour: a green of 200 gives 40000
  // and passes, one of 150 gives 22500 and does not. Alpha is ignored.
  m_scaleBar->SetDarkColours(ConfigManager::GetIntVariable("skyboxID") == kGreenScreenSkybox &&
                             red * red + green * green + blue * blue > kBrightScreen);
  glm::mat4 placement(matrix[0], matrix[1], matrix[2], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  // Replaces the zero translation: from the camera, sideways by x, down by y and forward by d.
  placement[3] = glm::vec4(camera.GetPosition() - x * c0 - y * c1 - d * c2, 1.0f);
  m_scaleBar->Draw(placement);
}

void HUD::OffScreenRender() {
  // Projects report their file, voxel unit and placement here once they
  // carry them; until then the bar has nothing to measure.
  OffScreenRender(ScaleBarSource());
}

// Measures the bar for the project, or clears it when there is none. A path holding the word
// "null" counts as no project. NonGUIDraw later draws what is set here.
void HUD::OffScreenRender(const ScaleBarSource& source) {
  if (!source.hasProject || source.projectPath == "null") {
    m_scaleBar->Clear();
    return;
  }
  bool inVoxels = false;
  const float length = ScaleBarLength(source, inVoxels);
  m_scaleBar->SetLength(length, inVoxels);
}
