/*
 * Keeps one record per element name in a map that the constructor fills once. Setters change
 * existing records and ignore other names, while getters answer false, an empty text or 0 for
 * them. Layout stores the context from which Draw derives the root's size, so it has to run before
 * Draw for the timed text to land in the right place. Draw checks the visibility of the enclosing
 * panels and passes their labels to the text engine; it doesn't call the engine's Render itself.
 */
#include "scene/plainhudpanel.h"

#include "nqframework/nqtextengine/textengine.h"

namespace {
const char* const kElementNames[] = {
    "MicOffIcon", "GrabToMove", "ProgressBar", "ProgressBarOverlay", "ProgressValue", "AvatarInMirror",
    "AvatarTextPanel", "PreviewText", "WarningPanel", "RecordingPanel", "Timestamp", "VoiceControl",
    "MicDevice", "bar1", "bar2", "bar3", "bar4", "bar5", "HudTextPanel", "HudText"};
const glm::ivec4 kTextColour(255, 255, 255, 255);
// Centre alignment, both ways.
constexpr int kCentred = 0x20 | 0x04;
// Fixed places of the other captions, in points from the root's centre
// (y down), for a root about 1380 by 780 points.
const glm::vec2 kTimestampCentre(0.0f, -300.0f);
const glm::vec2 kMicDeviceCentre(0.0f, 120.0f);
const glm::vec2 kPreviewCentre(0.0f, 300.0f);
}  // namespace

PlainHUDPanel::PlainHUDPanel() {
  // Indexing creates the record with its defaults, so an element starts visible, with no text and
  // no anchors.
  for (const char* name : kElementNames) m_elements[name];
}

bool PlainHUDPanel::HasElement(const std::string& name) const { return m_elements.count(name) != 0; }

bool PlainHUDPanel::IsVisible(const std::string& name) const {
  auto found = m_elements.find(name);
  return found != m_elements.end() && found->second.visible;
}

void PlainHUDPanel::SetVisible(const std::string& name, bool visible) {
  auto found = m_elements.find(name);
  if (found != m_elements.end()) found->second.visible = visible;
}

void PlainHUDPanel::SetText(const std::string& name, const std::string& text, bool convertToUtf8) {
  auto found = m_elements.find(name);
  if (found == m_elements.end()) return;
  found->second.text = text;
  found->second.convertToUtf8 = convertToUtf8;
}

void PlainHUDPanel::SetAnchor(const std::string& name, Anchor anchor, Unit unit, float value) {
  auto found = m_elements.find(name);
  // Setting the same anchor again replaces both its unit and its value.
  if (found != m_elements.end()) found->second.anchors[anchor] = {unit, value};
}

const std::string& PlainHUDPanel::GetText(const std::string& name) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string kNone;
  auto found = m_elements.find(name);
  return found == m_elements.end() ? kNone : found->second.text;
}

float PlainHUDPanel::GetAnchor(const std::string& name, Anchor anchor) const {
  auto found = m_elements.find(name);
  if (found == m_elements.end()) return 0.0f;
  auto value = found->second.anchors.find(anchor);
  return value == found->second.anchors.end() ? 0.0f : value->second.second;
}

glm::vec2 PlainHUDPanel::GetSizeInPoints() const {
  return glm::vec2(static_cast<float>(m_context.width) * m_context.pointsPerPixel.x,
                   static_cast<float>(m_context.height) * m_context.pointsPerPixel.y);
}

void PlainHUDPanel::Layout(float, const LayoutContext& context) { m_context = context; }

glm::vec2 PlainHUDPanel::TextPanelCentre() const {
  const glm::vec2 root = GetSizeInPoints();
  const glm::vec2 corner(GetAnchor("HudTextPanel", Left), GetAnchor("HudTextPanel", Top));
  const glm::vec2 size(GetAnchor("HudTextPanel", Width), GetAnchor("HudTextPanel", Height));
  // Moves the origin from the root's top-left corner to its centre. With a root of 1380 by 780, a
  // corner at (480, 40) and a size of (420, 100), the centre is (480 + 210 - 690, 40 + 50 - 390) =
  // (0, -300).
  return corner + size * 0.5f - root * 0.5f;
}

void PlainHUDPanel::Draw(const glm::mat4&) {
  if (IsVisible("HudTextPanel")) DrawLabel("HudText", "Heading1", TextPanelCentre());
  if (IsVisible("RecordingPanel")) DrawLabel("Timestamp", "Large", kTimestampCentre);
  if (IsVisible("VoiceControl")) DrawLabel("MicDevice", "Large", kMicDeviceCentre);
  if (IsVisible("AvatarTextPanel")) DrawLabel("PreviewText", "Large", kPreviewCentre);
}

void PlainHUDPanel::DrawLabel(const std::string& label, const char* style, glm::vec2 centre) {
  // at() throws for a name without a record, so a label passed here must be listed in
  // kElementNames.
  const Element& element = m_elements.at(label);
  if (element.text.empty()) return;
  TextEngine& engine = TextEngine::GetInstance();
  if (!engine.IsInitialised()) return;
  engine.DrawString(element.text, kTextColour, engine.GetFontIndex(style), centre, kCentred, element.convertToUtf8);
}
