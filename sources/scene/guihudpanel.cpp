/*
 * Adapts the HUD's panel interface to a GUI toolkit tree. Named calls look the element up through
 * FindElement and do nothing, or answer false or null, when it is missing or of the wrong type.
 * Layout hands the frame's size and resolution to the root, and Draw renders the same tree.
 */
#include "scene/guihudpanel.h"

#include <utility>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guitrianglemesh.h"
#include "nqframework/nqgui/nqguiloader.h"

// The panel's anchor vocabulary is the toolkit's, number for number.
namespace {
// Taking both as int lets constants of two unrelated enums be compared.
constexpr bool SameNumber(int panel, int toolkit) { return panel == toolkit; }
}  // namespace
// SetAnchor passes its anchor and unit on unconverted, so a renumbered constant on either side has
// to stop the build here.
static_assert(SameNumber(HUDPanel::Left, kAnchorLeft) && SameNumber(HUDPanel::Right, kAnchorRight) &&
              SameNumber(HUDPanel::Width, kAnchorWidth) && SameNumber(HUDPanel::Top, kAnchorTop) &&
              SameNumber(HUDPanel::Bottom, kAnchorBottom) && SameNumber(HUDPanel::Height, kAnchorHeight));
static_assert(SameNumber(HUDPanel::Absolute, kUnitAbsolute) && SameNumber(HUDPanel::Relative, kUnitPercent) &&
              SameNumber(HUDPanel::Points, kUnitPoints));

std::unique_ptr<GUIHUDPanel> GUIHUDPanel::Load(const std::string& file) {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC(file);
  if (root == nullptr) return nullptr;
  return std::make_unique<GUIHUDPanel>(std::move(root));
}

GUIHUDPanel::GUIHUDPanel(std::unique_ptr<GUIElement> root) : m_root(std::move(root)) {}

// Defined here, where GUIElement is complete, since unique_ptr needs the full type to delete the
// tree.
GUIHUDPanel::~GUIHUDPanel() = default;

GUIElement* GUIHUDPanel::FindElement(const std::string& name) const { return m_root->FindChild(name); }

TriangleMesh* GUIHUDPanel::GetAvatarMirror() const {
  // The cast gives null both for a missing element and for one that is no TriangleMesh.
  return dynamic_cast<TriangleMesh*>(FindElement("AvatarInMirror"));
}

bool GUIHUDPanel::HasElement(const std::string& name) const { return FindElement(name) != nullptr; }

bool GUIHUDPanel::IsVisible(const std::string& name) const {
  const GUIElement* element = FindElement(name);
  return element != nullptr && element->IsVisible();
}

void GUIHUDPanel::SetVisible(const std::string& name, bool visible) {
  if (GUIElement* element = FindElement(name)) element->SetVisible(visible);
}

void GUIHUDPanel::SetText(const std::string& name, const std::string& text, bool convertToUtf8) {
  auto* label = dynamic_cast<Label*>(FindElement(name));
  if (label == nullptr) return;
  label->SetText(text);
  label->SetConvert(convertToUtf8);
}

void GUIHUDPanel::SetAnchor(const std::string& name, Anchor anchor, Unit unit, float value) {
  GUIElement* element = FindElement(name);
  if (element == nullptr) return;
  for (const GUIAnchor& existing : element->GetAnchors()) {
    if (existing.kind != anchor) continue;
    // Returns at once, so one anchor per kind is changed and no duplicate is added.
    element->SetAnchor(anchor, unit, value);
    return;
  }
  element->AddAnchor(anchor, unit, value);
}

glm::vec2 GUIHUDPanel::GetSizeInPoints() const {
  // Half size doubled, then pixels turned into points: a half width of 960 pixels at 0.5 points
  // per pixel gives 960 points.
  return 2.0f * m_root->GetHalfSizePixels() * m_root->GetPointsPerPixel();
}

void GUIHUDPanel::Layout(float dt, const LayoutContext& context) {
  GUIViewport viewport;
  // The context's scale is half the view's height in layout units; the width follows from the
  // aspect.
  viewport.halfHeight = context.scale;
  viewport.aspect = context.aspect;
  viewport.widthPx = context.width;
  viewport.heightPx = context.height;
  viewport.pointsPerPixelX = context.pointsPerPixel.x;
  viewport.pointsPerPixelY = context.pointsPerPixel.y;
  m_root->Layout(viewport, dt, true);
}

void GUIHUDPanel::Draw(const glm::mat4& transform) { m_root->Draw(transform, true); }
