#include "presentations/teleprompter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include <boost/filesystem/path.hpp>
#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/textencodings.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {

constexpr int kFrameWidth = 600;
constexpr int kFrameHeight = 400;
constexpr int kTeleprompterWrapWidth = 580;
// The page is drawn and measured at 144 dots per inch: half a point a pixel.
constexpr int kPageDpi = 144;
constexpr float kPointsPerPixel = 72.0f / static_cast<float>(kPageDpi);
// The scroll offset (layout units) that shows a text's end: 0.005 units a
// pixel of a 400-pixel page, less the visible part of the window.
constexpr float kUnitsPerTextPixel = 0.005f * 0.99865615f;
constexpr float kVisibleUnits = 1.8553454f;
// Half a text pixel: a position this close to the end shows the end.
constexpr float kScrollEndTolerance = 0.5f * kUnitsPerTextPixel;
// The panel in the room: 4/3 by 1, or 0.0025 a pixel high.
constexpr float kUnitsPerPanelPixel = 0.0025f;
constexpr float kHalfWidth = 2.0f / 3.0f;
constexpr float kHalfHeight = 0.5f;
constexpr float kCornerSize = 0.0025f;

// By "teleprompterFontSize".
constexpr std::array<const char*, 6> kFontStyles{"Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};

// The default settings' speed, for a speed that would scroll back past the
// script's start or not at all, or an infinite one (a frame of no time
// would scroll the script to no position at all).
constexpr float kDefaultScrollSpeed = 1.0f;

float ForwardScrollSpeed(float speed) {
  if (speed > 0.0f && std::isfinite(speed)) return speed;
  LOG_WARNING("The teleprompter's scrollSpeed %g does not scroll forward; it scrolls at %g instead",
              static_cast<double>(speed), static_cast<double>(kDefaultScrollSpeed));
  return kDefaultScrollSpeed;
}

int FontIndex() {
  const int setting = ConfigManager::GetIntVariable("teleprompterFontSize");
  const auto style = static_cast<size_t>(std::clamp(setting, 0, static_cast<int>(kFontStyles.size()) - 1));
  return TextEngine::GetInstance().GetFontIndex(kFontStyles[style]);
}

bool IsTeleprompterNarrationPlaying(const Core& core) {
  const NarrationPlayer* player = core.GetNarrationPlayer();
  return player != nullptr && player->GetState() == NarrationPlayer::Playing;
}

}  // namespace

Teleprompter::Layout Teleprompter::LayoutFor(float textHeight, float descent, bool singleScript) {
  Layout layout;
  layout.panelHeight = textHeight + descent / 2.0f;
  layout.frameSize = {kFrameWidth, singleScript ? static_cast<int>(layout.panelHeight) : kFrameHeight};
  layout.scrollEnd = textHeight * kUnitsPerTextPixel - kVisibleUnits;
  return layout;
}

Teleprompter::Teleprompter(Core* core) : m_core(core) {
  if (HasCurrentGLContext()) m_frameBuffer = std::make_unique<NQ::FBO>();
}

Teleprompter::~Teleprompter() {
  ConfigManager::SetVec3Variable("teleprompterPosition", m_position);
  ConfigManager::SaveConfig();
}

void Teleprompter::Load() {
  if (m_frameBuffer) {
    m_root = GUILoader::GetInstance().LoadDOC(kPageFile);
    m_frameBuffer->Init(kFrameWidth, kFrameHeight, false, true, true, false);
  }
  m_position = ConfigManager::GetVec3Variable("teleprompterPosition");
  SetScrollSpeed(ConfigManager::GetFloatVariable("scrollSpeed"));
  m_isSingleScript = ConfigManager::GetBoolVariable("SingleScript");
  const std::vector<std::string> names = GetScriptNames();
  if (names.empty()) {
    ShowHint();
  } else {
    SetScript(names.front());
  }
}

std::vector<std::string> Teleprompter::GetScriptNames() const {
  std::vector<std::string> names;
  const TeleprompterScriptLibrary* library = m_core->GetTeleprompterScriptLibrary();
  if (library == nullptr) return names;
  for (const boost::filesystem::path& name : library->GetScriptNames()) names.push_back(name.stem().string());
  return names;
}

// The text engine lays out narrow text as UTF-8 whatever the C locale, so
// no locale is switched for the conversion.
void Teleprompter::SetScript(const std::string& name) {
  m_currentScript = name;
  std::string text;
  try {
    text = Utf8ToString(m_core->GetTeleprompterScriptLibrary()->GetScript(name));
  } catch (const std::exception& error) {
    LOG_ERROR("The teleprompter cannot read the script %s: %s", name.c_str(), error.what());
  }
  UpdateLayout(text);
}

void Teleprompter::ReloadScript() {
  if (!m_currentScript.empty()) SetScript(m_currentScript);
}

void Teleprompter::SetScrollSpeed(float speed) { m_scrollSpeed = ForwardScrollSpeed(speed); }

void Teleprompter::SetSingleScript(bool singleScript) {
  m_isSingleScript = singleScript;
  m_isLayoutDirty = true;
}

void Teleprompter::ShowHint() {
  UpdateLayout(kHintText);
  m_currentScript.clear();
}

void Teleprompter::UpdateLayout(const std::string& text) {
  m_scrollPosition = 0.0f;
  TextEngine& engine = TextEngine::GetInstance();
  ScrollWindow* list = FindList();
  Label* label = FindText();
  if (!engine.IsInitialised() || list == nullptr || label == nullptr) return;
  const glm::ivec2 dpi = engine.GetDPI();
  engine.SetDPI(kPageDpi, kPageDpi);
  const int font = FontIndex();
  const std::string wrapped = engine.GetWordWrappedString(text, kTeleprompterWrapWidth, font);
  float descent = 0.0f;
  const glm::ivec2 size = engine.MeasureString(wrapped, glm::ivec4(255), font, nullptr, &descent);
  engine.SetDPI(dpi.x, dpi.y);
  m_textHeight = static_cast<float>(size.y);
  const Layout layout = LayoutFor(m_textHeight, descent, m_isSingleScript);
  list->SetInternalLength(m_textHeight * kPointsPerPixel);
  label->SetAnchor(kAnchorTop, kUnitPoints, descent / 2.0f * kPointsPerPixel);
  m_frameBuffer->Resize(layout.frameSize.x, layout.frameSize.y);
  m_panelHeight = layout.panelHeight;
  label->SetFontIndex(font);
  label->SetText(wrapped);
}

std::string Teleprompter::GetShownText() const {
  const Label* label = FindText();
  return label != nullptr ? label->GetText() : std::string();
}

void Teleprompter::PreDrawGUI() {
  if (!m_isVisible || !m_root) return;
  glDisable(GL_CULL_FACE);
  GLint saved = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
  m_savedFrameBuffer = static_cast<uint32_t>(saved);
  int width = 0;
  int height = 0;
  m_frameBuffer->GetSize(width, height);
  m_frameBuffer->Bind();
  glViewport(0, 0, width, height);
  glClear(GL_COLOR_BUFFER_BIT);
  TextEngine& text = TextEngine::GetInstance();
  text.SetScreenSize(glm::ivec2(width, height));
  text.SetDPI(kPageDpi, kPageDpi);
  glm::mat4 squeeze(1.0f);
  squeeze[0][0] = static_cast<float>(height) / static_cast<float>(width);
  m_root->Draw(squeeze, true);
  text.Render();
  m_frameBuffer->Unbind();
  glBindFramebuffer(GL_FRAMEBUFFER, m_savedFrameBuffer);
  m_panelTexture = m_frameBuffer->GetColorTexture();
}

void Teleprompter::Update(float dt) {
  if (!m_isVisible || IsTeleprompterNarrationPlaying(*m_core)) return;
  TeleprompterScriptLibrary* library = m_core->GetTeleprompterScriptLibrary();
  if (m_isLayoutDirty || (library != nullptr && library->GetIsDirty())) {
    RefreshScript();
    m_isLayoutDirty = false;
    if (library != nullptr) library->SetIsDirty(false);
  }
  if (!m_root) return;
  int width = 0;
  int height = 0;
  m_frameBuffer->GetSize(width, height);
  GUIViewport viewport;
  viewport.aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  viewport.widthPx = width;
  viewport.heightPx = height;
  viewport.pointsPerPixelX = kPointsPerPixel;
  viewport.pointsPerPixelY = kPointsPerPixel;
  m_root->Layout(viewport, dt, true);
  if (!m_panelTexture) return;
  Scroll(dt);
  Place();
}

void Teleprompter::RefreshScript() {
  const std::vector<std::string> names = GetScriptNames();
  if (names.empty()) {
    ShowHint();
  } else {
    // A script removed from the library gives way to the first one.
    const bool listed = std::find(names.begin(), names.end(), m_currentScript) != names.end();
    SetScript(listed ? m_currentScript : names.front());
  }
}

// A step that would pass the end stops on it (never above the start, for a
// text shorter than the page), and automatic scrolling ends there.
void Teleprompter::Scroll(float dt) {
  const float from = m_scrollPosition;
  float to = from;
  if (m_isScrolling || m_isScrollingForward) {
    to = from + dt * m_scrollSpeed;
  } else if (m_isScrollingBackward) {
    to = std::max(from - dt * m_scrollSpeed, 0.0f);
  }
  m_scrollEnd = LayoutFor(m_textHeight, 0.0f, false).scrollEnd;
  if (to >= m_scrollEnd) {
    to = std::max(m_scrollEnd, 0.0f);
    m_isScrolling = false;
  }
  m_scrollPosition = to;
  if (ScrollWindow* list = FindList()) list->SetScrollOffset(to);
}

bool Teleprompter::IsScrolledToEnd() const {
  return m_scrollPosition >= m_scrollEnd - kScrollEndTolerance;
}

// The panel's horizontal edge stays level (z is up) and its face turns to
// the head.
void Teleprompter::Place() const {
  const glm::vec3 c = m_position;
  const glm::vec3 n = glm::normalize(m_core->GetVRWorldTransform()->GetWorldHeadPosition() - c);
  glm::vec3 r = glm::normalize(glm::vec3(-n.y, n.x, 0.0f));
  glm::vec3 u = glm::normalize(glm::vec3(-n.x * n.z, -n.y * n.z, n.x * n.x + n.y * n.y));
  if (m_isSingleScript) u *= m_panelHeight * kUnitsPerPanelPixel;
  r *= kHalfWidth;
  u *= kHalfHeight;
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  const glm::ivec3 white(255);
  // A plane takes its lower-left corner, the one above it (the texture's
  // rows run that way) and the lower-right one.
  renderer->AddVertex(c - u - r, kCornerSize, white);
  renderer->AddVertex(c + u - r, kCornerSize, white);
  renderer->AddVertex(c + r - u, kCornerSize, white);
  int width = 0;
  int height = 0;
  m_frameBuffer->GetSize(width, height);
  renderer->SetBillboardTexture(m_panelTexture, glm::ivec2(width, height), glm::ivec2(width / 2, height / 2));
  renderer->EndPlanes();
}

ScrollWindow* Teleprompter::FindList() const {
  return m_root ? dynamic_cast<ScrollWindow*>(m_root->FindChild("ScrollingList")) : nullptr;
}

Label* Teleprompter::FindText() const {
  return m_root ? dynamic_cast<Label*>(m_root->FindChild("TeleprompterText")) : nullptr;
}
