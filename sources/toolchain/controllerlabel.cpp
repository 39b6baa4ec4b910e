/*
 * Draws the labels and button icons around a tracked controller, driven by one Update per hand and
 * frame. Init has to run first: it loads the constants that hold texts and positions and, given a
 * GL context, the template and frame buffer for two-line labels. Oculus controllers get two-line
 * labels, rendered to a texture once and cached per hand; other models and the radial menu get
 * single texts from the label texture factory. Positions are looked up under keys composed of
 * model, hand and button, turned by the controller's pose, taken through the VR world transform
 * and queued in the geometry renderer.
 */
#include "toolchain/controllerlabel.h"

#include <epoxy/gl.h>

#include <pugixml.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/savedtextpassstate.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqvr/vrbackend.h"
#include "scene/labeltexturefactory.h"
#include "screensaver.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

namespace {

constexpr const char* kLabelConstantsFile = "ControllerConstants.xml";
constexpr const char* kLabelTemplateFile = "buttonLabelTemplate.xml";
constexpr const char* kLabelFontName = "ControllerLabel";
constexpr const char* kRadialLabelSuffixes[] = {"_up",        "_down",     "_left",      "_right", "_upRight",
                                                "_upLeft",    "_downRight", "_downLeft", "_center"};
// The trace controller model and every right-hand Oculus label sit this
// much lower in the controller's z.
constexpr float kTraceModelDrop = 0.001819f;
// Half extents of an icon in the controller's space. The icon is a tilted square: rise and depth
// are the legs of a right triangle with hypotenuse 0.006, equal to the half width, so each side is
// 0.012 long. Changing one of the three alone distorts the picture.
constexpr float kIconHalfWidth = 0.006f;
constexpr float kIconHalfRise = 0.0038567258f;
constexpr float kIconHalfDepth = 0.004596267f;
// Added to y and taken from z at both the low and the high edge, so it shifts the whole icon,
// mostly along its normal, without resizing it.
constexpr float kIconNudge = 0.0001f;
constexpr int kIconPixels = 96;
constexpr float kActionLabelSize = 0.5f;
constexpr float kTextLabelSize = 0.00065f;
constexpr float kLeaderLineSize = 0.0005f;
// Out of 255, so the line is barely visible.
constexpr int kLeaderLineAlpha = 10;
constexpr int kActionLabelDpi = 72;

// The model name of icons and action labels (0 HTC .. 3 Reverb).
std::string IconModelName(int kind) {
  switch (kind) {
    case NQ::VR::kVive: return "vive";
    case NQ::VR::kWindowsMRHeadset: return "win";
    case NQ::VR::kWindowsMR: return "reverb";
    default: return "oculus";
  }
}

// Not interchangeable with IconModelName, because the fallbacks differ: with kNoModel, icons and
// action labels use the "oculus" positions while single texts use the "vive" ones.
std::string TextModelName(int kind) {
  switch (kind) {
    case NQ::VR::kOculus: return "oculus";
    case NQ::VR::kWindowsMRHeadset: return "win";
    case NQ::VR::kWindowsMR: return "reverb";
    default: return "vive";
  }
}

// These buttons can carry two labels at once, so their keys hold an extra index that "_face" and
// "_mic" lack.
bool IsTwoDigitButton(const std::string& button) {
  return button == "_dial" || button == "_grip" || button == "_menu" || button == "_trigger";
}

bool IsRadialLabel(const std::string& button) {
  for (const char* suffix : kRadialLabelSuffixes)
    if (button == suffix) return true;
  return false;
}

bool HasTraceModel(const Tool& tool) {
  const ToolScene* const scene = tool.GetScene();
  return scene != nullptr && scene->HasTraceModel();
}

// The tool holds its toolchain weakly. With the toolchain gone the answer is null, and callers
// fall back to a default model and to assuming an A button.
NQ::VRBackend* LabelBackendOf(const Tool& tool) {
  const std::shared_ptr<Toolchain> toolchain = tool.GetOwner().lock();
  return toolchain ? toolchain->GetBackend() : nullptr;
}

// The anchors that came with the template are cleared first, since the side differs from label to
// label and an old anchor would otherwise remain beside the new one.
void SetActionLabelAnchors(GUIElement& element, int side, int edge, float edgeValue) {
  element.ClearAnchors();
  element.AddAnchor(side, 1, 10.0f);
  element.AddAnchor(3, 0, 0.0f);
  element.AddAnchor(6, 0, 0.0f);
  element.AddAnchor(edge, 1, edgeValue);
}

}  // namespace

ControllerLabel::ControllerLabel(Core* core)
    : m_core(core), m_fontIndex(TextEngine::GetInstance().GetFontIndex(kLabelFontName)) {}

ControllerLabel::~ControllerLabel() = default;

// Without a GL context the template and frame buffer stay null, so two-line labels are skipped,
// but the constants still load. Without the constants file the method returns early, leaving the
// lookups nothing to find.
void ControllerLabel::Init() {
  if (HasCurrentGLContext()) {
    m_template = GUILoader::GetInstance().LoadDOC(kLabelTemplateFile);
    m_frameBuffer = std::make_unique<NQ::FBO>();
    m_frameBuffer->Init(kLabelWidth, kLabelHeight, false, true, true, false);
  }
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(kLabelConstantsFile, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) return;
  const std::string text = ReadFileToString(file);
  pugi::xml_document document;
  document.load_buffer(text.data(), text.size());
  LoadConstants(document.child("constants"));
}

void ControllerLabel::LoadConstants(const pugi::xml_node& constants) {
  const int font = m_fontIndex;
  // Supplies the loader with text sizes, which DrawTextLabel later reads back through GetSize. A
  // size is zero when the text engine or the GL context is not ready at load time.
  m_constants.Load(constants, [font](const std::string& text, const glm::ivec4& colour) {
    TextEngine& engine = TextEngine::GetInstance();
    return engine.IsInitialised() && HasCurrentGLContext() ? engine.MeasureString(text, colour, font) : glm::ivec2(0);
  });
}

int ControllerLabel::ControllerKind(const Tool& tool) const {
  NQ::VRBackend* const backend = LabelBackendOf(tool);
  return backend != nullptr ? backend->GetControllerModel() : NQ::VR::kNoModel;
}

// Without a selector the answer is Desktop, which rules out the extra labels and icons tied to the
// Oculus and Vive runtimes.
int ControllerLabel::VRSelectorState() const {
  const VRSelector* const selector = m_core != nullptr ? m_core->GetVRSelector() : nullptr;
  return selector != nullptr ? selector->GetCurrentState() : VRSelector::Desktop;
}

// A video or the preview being captured from the key frames shows no
// controller furniture.
bool ControllerLabel::IsCapturingKeyFrames() const {
  const KeyFrameManager* const keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  return keyFrames != nullptr && (keyFrames->GetIsCapturing() || keyFrames->GetIsCapturingPreview());
}

void ControllerLabel::Update(const NQ::VR::IControllerPtr& controller, const Tool& tool) {
  if (!controller) return;
  const int hand = tool.GetIsRight() ? 1 : 0;
  // Cache keys do not contain the tool's name, so another tool in this hand must start with an
  // empty cache or it would show the previous tool's labels. The slot is chosen here by the tool's
  // hand and in DrawActionLabel by the controller's, so both arguments must belong to the same
  // hand.
  if (m_cacheTool[hand] != &tool) {
    m_cacheTool[hand] = &tool;
    m_cache[hand].clear();
  }
  if (IsCapturingKeyFrames()) return;
  // The setting governs the labels alone; icons are drawn either way.
  if (ConfigManager::GetBoolVariable("showButtonLabels")) DrawLabels(controller, tool);
  DrawIcons(controller, tool);
}

void ControllerLabel::DrawLabels(const NQ::VR::IControllerPtr& controller, const Tool& tool) {
  const VirtualDisplay* const display = m_core != nullptr ? m_core->GetVirtualDisplay() : nullptr;
  const int view = controller->GetIsRightHand() ? VirtualDisplay::kRightRadial : VirtualDisplay::kLeftRadial;
  // While this hand's radial view is visible, its item labels replace the button labels. All the
  // suffixes are tried, and a direction with an empty label draws nothing.
  if (display != nullptr && display->IsViewVisible(view)) {
    for (const char* direction : kRadialLabelSuffixes) DrawTextLabel(controller, tool, direction, false, 0);
    return;
  }
  const int kind = ControllerKind(tool);
  if (kind == NQ::VR::kOculus) {
    DrawActionLabels(controller, tool);
    return;
  }
  // The tool's label state picks the text of the trigger and dial; the other buttons use state 0
  // throughout.
  const int state = tool.GetLabelState();
  DrawTextLabel(controller, tool, "_menu", true, 0);
  DrawTextLabel(controller, tool, "_grip", true, 0);
  DrawTextLabel(controller, tool, "_trigger", true, state);
  DrawTextLabel(controller, tool, "_dial", true, state);
  if (kind == NQ::VR::kWindowsMR) DrawTextLabel(controller, tool, "_face", true, 0);
}

void ControllerLabel::DrawActionLabels(const NQ::VR::IControllerPtr& controller, const Tool& tool) {
  NQ::VRBackend* const backend = LabelBackendOf(tool);
  const bool hasAButton = backend == nullptr || backend->HasAButton();
  const int state = tool.GetLabelState();
  DrawActionLabel(controller, tool, "_menu", 0, 0);
  DrawActionLabel(controller, tool, "_grip", 0, 1);
  // Without an A button the face label's place goes to the grip's label 0, next to its label 1
  // drawn just above. A missing backend counts as having the button.
  DrawActionLabel(controller, tool, hasAButton ? "_face" : "_grip", 0, 0);
  // Up to four labels, two for each control. A combination without a text in the constants is
  // skipped in DrawActionLabel.
  for (const char* button : {"_trigger", "_dial"})
    for (int second : {0, 1}) DrawActionLabel(controller, tool, button, state, second);
  const int runtime = VRSelectorState();
  if (runtime == VRSelector::Oculus && !controller->GetIsRightHand())
    DrawActionLabel(controller, tool, "_mic", 0, 0);
  else if (runtime == VRSelector::Vive)
    DrawActionLabel(controller, tool, "_menu", 0, 1);
}

void ControllerLabel::DrawIcons(const NQ::VR::IControllerPtr& controller, const Tool& tool) {
  if (VRSelectorState() == VRSelector::Oculus && !controller->GetIsRightHand())
    DrawButtonIcon(controller, tool, "mic");
  DrawButtonIcon(controller, tool, "menu");
  const int kind = ControllerKind(tool);
  if (kind == NQ::VR::kOculus || kind == NQ::VR::kWindowsMR || kind == NQ::VR::kOtherModel)
    DrawButtonIcon(controller, tool, "face");
}

// The offset is turned by the controller's orientation before its position is added, which gives a
// point in tracking space; the world transform comes last. Without a Core the tracking point
// itself is returned.
glm::vec3 ControllerLabel::ToWorld(const NQ::VR::IControllerPtr& controller, const glm::vec4& offset) const {
  const glm::vec3 tracking = glm::vec3(controller->GetOrientation() * offset) + controller->GetPosition();
  return m_core != nullptr ? m_core->GetVRWorldTransform()->TransformPoint(tracking) : tracking;
}

const glm::vec4* ControllerLabel::RequireConstant(const std::string& key) {
  const glm::vec4* const value = m_constants.FindConstant(key);
  // Labels are drawn each frame, so a missing key is logged the first time and remembered: insert
  // reports true just once per key.
  if (value == nullptr && m_loggedMissing.insert(key).second)
    LOG_WARNING("Controller label constant missing: %s", key.c_str());
  return value;
}

void ControllerLabel::DrawButtonIcon(const NQ::VR::IControllerPtr& controller, const Tool& tool,
                                     const std::string& button) {
  GeometryRenderer* const renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  if (renderer == nullptr) return;
  const std::string model = IconModelName(ControllerKind(tool));
  const bool right = controller->GetIsRightHand();
  // The Vive keys are shared by both hands, as in "vive_menu_ref_offset", while the other models
  // name the hand, as in "oculus_l_menu_ref_offset".
  const std::string key = model == "vive" ? "vive_" + button + "_ref_offset"
                                          : model + (right ? "_r_" : "_l_") + button + "_ref_offset";
  const glm::vec4* const found = RequireConstant(key);
  if (found == nullptr) return;
  glm::vec3 offset(*found);
  if (model == "oculus" && !right && HasTraceModel(tool)) offset.z -= kTraceModelDrop;
  std::string path;
  // The face button shows the tool's own icon, taken from the first output of GetNames; the other
  // buttons take theirs from the constants.
  if (button == "face") {
    std::string displayName;
    std::string description;
    tool.GetNames(path, displayName, description);
  } else {
    path = m_constants.GetIconPath(button + "_icon");
  }
  if (path.empty()) {
    if (m_loggedMissing.insert(button + "_icon").second) LOG_WARNING("Controller icon missing: %s", button.c_str());
    return;
  }
  // Three corners are queued in the order low left, low right, high left. The low edge has the
  // smaller z and the high edge the larger, which gives the icon its tilt.
  const float low = offset.y - kIconHalfRise + kIconNudge;
  const float near = offset.z - kIconHalfDepth - kIconNudge;
  const glm::ivec4 black(0, 0, 0, 255);
  renderer->AddVertex(ToWorld(controller, glm::vec4(offset.x - kIconHalfWidth, low, near, 1.0f)), 0.0f, black);
  renderer->AddVertex(ToWorld(controller, glm::vec4(offset.x + kIconHalfWidth, low, near, 1.0f)), 0.0f, black);
  renderer->AddVertex(ToWorld(controller, glm::vec4(offset.x - kIconHalfWidth, offset.y + kIconHalfRise + kIconNudge,
                                                    offset.z + kIconHalfDepth - kIconNudge, 1.0f)),
                      0.0f, black);
  // Without a context the icon's corners are still queued, but its picture
  // cannot be uploaded.
  const NQ::TexturePtr icon = HasCurrentGLContext() ? NQ::TextureManager::GetInstance().GetTexture(path, false) : nullptr;
  renderer->SetBillboardTexture(icon, glm::ivec2(kIconPixels), glm::ivec2(0));
  renderer->EndAlphaPlanes(false);
}

void ControllerLabel::DrawActionLabel(const NQ::VR::IControllerPtr& controller, const Tool& tool,
                                      const std::string& button, int state, int second) {
  GeometryRenderer* const renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  if (renderer == nullptr) return;
  const bool twoDigits = IsTwoDigitButton(button);
  // For a two-label button the index comes before the state: "_trigger" with state 2 and second 1
  // ends in "_trigger_str_12". A single-label button has just the state, as in "_face_str0".
  const std::string key = tool.GetName() + button + (twoDigits ? "_str_" + std::to_string(second) : "_str") +
                          std::to_string(state);
  const ControllerLabelConstants::Action* const action = m_constants.FindAction(key);
  if (action == nullptr || action->second.empty()) return;
  const bool right = controller->GetIsRightHand();
  std::map<std::string, NQ::TexturePtr>& cache = m_cache[right ? 1 : 0];
  // Here the state comes before the index, so the same trigger label is cached as "_trigger21".
  // The hand is left out because each hand has its own map.
  const std::string cacheKey = button + std::to_string(state) + std::to_string(second);
  auto cached = cache.find(cacheKey);
  if (cached == cache.end()) {
    // True for the right hand's buttons except dial and mic, and for the left hand's dial and mic.
    // The right trigger gives true, the right dial false, the left dial true and the left grip
    // false.
    const bool leftSide = right != (button == "_dial" || button == "_mic");
    NQ::TexturePtr texture = RenderActionLabel(leftSide, action->first, action->second);
    // A failed render is not cached, so it is tried again on the next draw.
    if (!texture) return;
    cached = cache.emplace(cacheKey, std::move(texture)).first;
  }
  const std::string model = IconModelName(ControllerKind(tool));
  const std::string base = model + (right ? "_r" : "_l") + button + "_offset";
  const std::string digit = twoDigits ? "_" + std::to_string(second) : "";
  // All three corners are collected before the first vertex is queued, so a missing constant
  // leaves no partial label in the renderer. A full key looks like "oculus_r_trigger_offset_bl_1",
  // or "oculus_l_face_offset_bl" for a single-label button.
  glm::vec4 corners[3];
  const char* names[3] = {"_bl", "_br", "_tl"};
  for (int index = 0; index < 3; ++index) {
    const glm::vec4* const corner = RequireConstant(base + names[index] + digit);
    if (corner == nullptr) return;
    corners[index] = *corner;
    // Unlike the icons, right-hand labels are lowered whatever the model; left-hand ones are
    // lowered just for an Oculus model with a trace model.
    if (right || (model == "oculus" && HasTraceModel(tool))) corners[index].z -= kTraceModelDrop;
  }
  for (const glm::vec4& corner : corners) renderer->AddVertex(ToWorld(controller, corner), kActionLabelSize, glm::ivec4(255));
  renderer->SetBillboardTexture(cached->second, glm::ivec2(kLabelWidth, kLabelHeight), glm::ivec2(0));
  renderer->EndRoundedBillboards();
}

NQ::TexturePtr ControllerLabel::RenderActionLabel(bool leftSide, const std::string& action,
                                                  const std::string& description) {
  if (!m_template || !m_frameBuffer) return nullptr;
  // Texts, flags and anchors are set on a clone, so the template stays unchanged for the next
  // label.
  std::unique_ptr<GUIElement> tree = m_template->Clone();
  auto* const actionText = dynamic_cast<Label*>(tree->GetElement("Action"));
  auto* const descriptionText = dynamic_cast<Label*>(tree->GetElement("Description"));
  if (actionText == nullptr || descriptionText == nullptr) {
    if (m_loggedMissing.insert(kLabelTemplateFile).second)
      LOG_WARNING("%s has no Action or Description text: no two-line labels", kLabelTemplateFile);
    return nullptr;
  }
  actionText->SetText("<b><c#E1E0E0FF>[" + action + "]</c></b>");
  descriptionText->SetText("<c#C1C3C7FF>" + description + "</c>");
  // The action hangs on the bottom of its box and the description on the top of its own, so the
  // two lines face each other.
  actionText->SetFlags(leftSide ? Label::kLeft | Label::kBottom : Label::kRight | Label::kBottom);
  descriptionText->SetFlags(leftSide ? Label::kLeft | Label::kTop : Label::kRight | Label::kTop);
  const int side = leftSide ? 1 : 2;
  SetActionLabelAnchors(*actionText, side, 5, 58.0f);
  SetActionLabelAnchors(*descriptionText, side, 4, 55.0f);

  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLabelWidth, kLabelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture has just level 0. The default minifying filter expects mipmaps and would leave it
  // incomplete, so linear filtering has to be set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The storage was allocated by a direct GL call, so the size is entered in the header by hand.
  texture->GetHeader().width = kLabelWidth;
  texture->GetHeader().height = kLabelHeight;
  texture->Unbind();

  // Stands ahead of the frame buffer, viewport, blend and text engine changes below and lives
  // until the function returns, after the last draw.
  const NQ::SavedTextPassState saved;
  m_frameBuffer->SetColorTexture(texture);
  glDisable(GL_CULL_FACE);
  int width = 0;
  int height = 0;
  m_frameBuffer->GetSize(width, height);
  GUIViewport viewport;
  viewport.aspect = static_cast<float>(width) / static_cast<float>(height);
  viewport.widthPx = width;
  viewport.heightPx = height;
  tree->Layout(viewport, 0.0f, true);
  m_frameBuffer->Bind();
  glViewport(0, 0, width, height);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  TextEngine& text = TextEngine::GetInstance();
  text.SetScreenSize(glm::ivec2(width, height));
  text.SetDPI(kActionLabelDpi, kActionLabelDpi);
  glm::mat4 projection(1.0f);
  // Shrinks x by the target's aspect so that the label is not stretched: a target twice as wide as
  // it is high scales x by 0.5.
  projection[0][0] = static_cast<float>(height) / static_cast<float>(width);
  tree->Draw(projection, true);
  // Must run while the frame buffer is still bound, or the text would not land in the label's
  // texture.
  if (text.IsInitialised()) text.Render();
  return texture;
}

// The four-item menu is asked first, then the six-item one. A tool with neither gives an empty
// text, which DrawTextLabel skips.
std::string ControllerLabel::RadialLabel(const Tool& tool, const std::string& direction) const {
  const int item = RadialDirectionFromSuffix(direction);
  if (const RadialMenuComponent* const four = tool.GetComponent<RadialMenuComponent>()) return four->GetItemLabel(item);
  if (const HexaRadialMenuComponent* const six = tool.GetComponent<HexaRadialMenuComponent>())
    return six->GetItemLabel(item);
  return "";
}

// Exhibit mode or demo mode hides teleport labels on both hands; otherwise each hand follows its
// own setting, "primaryTeleport" being the right one.
bool ControllerLabel::IsTeleportHidden(bool right) const {
  const ScreenSaver* const saver = m_core != nullptr ? m_core->GetScreenSaver() : nullptr;
  return (saver != nullptr && saver->GetIsExhibitMode()) || ConfigManager::GetBoolVariable("demoMode") ||
         !ConfigManager::GetBoolVariable(right ? "primaryTeleport" : "secondaryTeleport");
}

void ControllerLabel::DrawTextLabel(const NQ::VR::IControllerPtr& controller, const Tool& tool,
                                    const std::string& button, bool leaderLine, int digit) {
  GeometryRenderer* const renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  LabelTextureFactory* const factory = m_core != nullptr ? m_core->GetLabelTextureFactory() : nullptr;
  if (renderer == nullptr || factory == nullptr) return;
  const std::string key = tool.GetName() + button + "_str" + std::to_string(digit);
  const bool radial = IsRadialLabel(button);
  const std::string text = radial ? RadialLabel(tool, button) : m_constants.GetText(key);
  if (text.empty()) return;
  const bool right = controller->GetIsRightHand();
  // The test is a case-sensitive search in the displayed text, not in the key, so rewording a
  // label can change whether it is hidden.
  if (text.find("Teleport") != std::string::npos && IsTeleportHidden(right)) return;

  const std::string model = TextModelName(ControllerKind(tool));
  // The stem gets "_offset" or "_ref_offset" appended below. Examples are "radialMenu_up",
  // "vive_grip" without a hand, and "win_l_grip" with one.
  const std::string stem = radial ? "radialMenu" + button
                                  : (model == "vive" ? "vive" + button : model + (right ? "_r" : "_l") + button);
  glm::mat4 frame = controller->GetOrientation();
  glm::vec3 origin = controller->GetPosition();
  glm::ivec2 size = m_constants.GetSize(key);
  const NQ::VRWorldTransform& world = *m_core->GetVRWorldTransform();
  if (radial) {
    TextEngine& engine = TextEngine::GetInstance();
    // Radial texts come from the menu at run time, so they are measured here and not at load. The
    // text engine is shared, so its DPI is put back after the measurement.
    const glm::ivec2 dpi = engine.GetDPI();
    engine.SetDPI(0, 0);
    size = engine.IsInitialised() ? engine.MeasureString(text, glm::ivec4(m_constants.GetConstantOrZero("font_color")),
                                                         m_fontIndex)
                                  : glm::ivec2(0);
    engine.SetDPI(dpi.x, dpi.y);
    const glm::mat4 panel = m_core->GetVirtualDisplay()->GetRadialTransform(right);
    // The panel's transform is in world space, but place() ends with the world transform. Taking
    // the panel back to tracking space first lets radial and button labels share that one path.
    origin = world.InverseTransformPoint(glm::vec3(panel[3]));
    frame = world.InverseRotateMatrix(panel);
    // The panel's position is already in origin. Left in the matrix, it would be added a second
    // time to offsets whose w is 1.
    frame[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  }
  const auto place = [&](const std::string& suffix) {
    // A missing constant counts as zero here and is not logged, which puts the label at the
    // controller's or panel's origin.
    return world.TransformPoint(glm::vec3(frame * m_constants.GetConstantOrZero(stem + suffix)) + origin);
  };
  const glm::vec3 position = place("_offset");
  const NQ::TexturePtr texture = factory->GetLabelTexture(text, m_constants.GetConstantOrZero("font_color"),
                                                          m_constants.GetConstantOrZero("bg_color"), m_fontIndex, size, true);
  renderer->AddVertex(position, kTextLabelSize, glm::ivec4(255));
  renderer->SetBillboardTexture(texture, size, size / 2);
  renderer->EndBillboards();
  // The line runs from the label to the button's reference point, and radial labels have none.
  if (!leaderLine || radial) return;
  renderer->AddVertex(position, kLeaderLineSize, glm::ivec4(255, 255, 255, kLeaderLineAlpha));
  renderer->AddVertex(place("_ref_offset"), kLeaderLineSize, glm::ivec4(255, 255, 255, kLeaderLineAlpha));
  renderer->EndLines();
}
