/*
 * Builds, edits, lays out and draws a tree of GUI nodes. Layout works from the root down: each
 * node solves its anchors against the rectangle its parent handed it, lets its actor act on the
 * render proxy, then passes its own box and clip rectangle on. Draw reads those stored results, so
 * a node needs a Layout before its first Draw. Editing methods move children in and out as unique
 * pointers, and a child that is not taken over by the caller dies with its parent.
 */
#include "nqframework/nqgui/guielement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nqframework/nqmaterials/nqmaterialinstance.h"

GUIElement::GUIElement() : m_actor(std::make_unique<DefaultGUIActor>()) {}

// Written out by hand because the actor and the children sit in unique pointers. m_children is
// left out on purpose and starts empty. A field added to the class must be added here too, or
// clones silently get its default.
GUIElement::GUIElement(const GUIElement& other)
    : m_renderProxy(other.m_renderProxy),
      m_unitsPerPixel(other.m_unitsPerPixel),
      m_pointsPerPixel(other.m_pointsPerPixel),
      m_name(other.m_name),
      m_hovered(other.m_hovered),
      m_pressed(other.m_pressed),
      m_selected(other.m_selected),
      m_time(other.m_time),
      m_parentRect(other.m_parentRect),
      m_halfSize(other.m_halfSize),
      m_halfSizePixels(other.m_halfSizePixels),
      m_center(other.m_center),
      m_cornerFromTopLeft(other.m_cornerFromTopLeft),
      m_anchors(other.m_anchors),
      m_transform(other.m_transform),
      m_rotation(other.m_rotation),
      m_actor(other.m_actor->Clone()),
      m_transformIndex(other.m_transformIndex),
      m_focusIndex(other.m_focusIndex),
      m_textureIndex(other.m_textureIndex),
      m_texture2Index(other.m_texture2Index),
      m_dimensionsIndex(other.m_dimensionsIndex),
      m_clipRect(other.m_clipRect),
      m_isRoot(other.m_isRoot),
      m_eventMask(other.m_eventMask),
      m_visible(other.m_visible) {}

GUIElement::~GUIElement() = default;

std::unique_ptr<GUIElement> GUIElement::CloneSelf() const {
  // Plain new, because std::make_unique cannot reach the protected copy constructor.
  return std::unique_ptr<GUIElement>(new GUIElement(*this));
}

std::unique_ptr<GUIElement> GUIElement::Clone() const {
  // CloneSelf is virtual, so a subclass that overrides it is copied as itself. The copies keep
  // m_isRoot as it was: a clone of an inner element is still no root, and its Layout uses the
  // copied m_parentRect rather than the viewport.
  std::unique_ptr<GUIElement> copy = CloneSelf();
  for (const std::unique_ptr<GUIElement>& child : m_children) copy->m_children.push_back(child->Clone());
  return copy;
}

void GUIElement::SetNameAndActor(const std::string& name, std::unique_ptr<GUIActor> actor) {
  m_name = name;
  // m_actor must never be null, since Layout and the copy constructor use it unchecked.
  m_actor = actor ? std::move(actor) : std::make_unique<DefaultGUIActor>();
}

void GUIElement::SetRenderProxy(const NQ::RenderProxy& proxy) {
  m_renderProxy = proxy;
  const std::shared_ptr<NQ::MaterialInstance>& material = m_renderProxy.GetMaterial();
  if (material == nullptr) return;
  // The indices are looked up once here so that Draw needs no search by name; -1 marks a parameter
  // to skip. They belong to this material, so a different one has to come in through this method
  // as well.
  m_transformIndex = material->GetParameterIndex("u_local2dTransform");
  m_focusIndex = material->GetParameterIndex("u_focus");
  m_textureIndex = material->GetParameterIndex("u_texture");
  m_texture2Index = material->GetParameterIndex("u_texture2");
  m_dimensionsIndex = material->GetParameterIndex("u_dimensionsInPixels");
}

void GUIElement::AddChild(std::unique_ptr<GUIElement> child) {
  // A child still marked as root would overwrite the rectangle given by its parent with the whole
  // viewport in Layout. The child must not be null.
  child->m_isRoot = false;
  m_children.push_back(std::move(child));
}

GUIElement* GUIElement::FindChild(const std::string& name) {
  if (m_name == name) return this;
  for (const std::unique_ptr<GUIElement>& child : m_children)
    if (GUIElement* found = child->FindChild(name)) return found;
  return nullptr;
}

std::unique_ptr<GUIElement> GUIElement::Detach(const std::function<bool(const GUIElement&)>& matches) {
  for (auto it = m_children.begin(); it != m_children.end(); ++it) {
    if (matches(**it)) {
      // The pointer is moved out before the erase, which would otherwise destroy the element. The
      // erase invalidates the iterator, so the loop ends here.
      std::unique_ptr<GUIElement> detached = std::move(*it);
      m_children.erase(it);
      return detached;
    }
    if (std::unique_ptr<GUIElement> found = (*it)->Detach(matches)) return found;
  }
  return nullptr;
}

std::unique_ptr<GUIElement> GUIElement::RemoveChildByName(const std::string& name) {
  return Detach([&name](const GUIElement& element) { return element.m_name == name; });
}

std::unique_ptr<GUIElement> GUIElement::RemoveChild(const GUIElement* child) {
  // Only addresses are compared; a null pointer or one from another tree matches nothing.
  return Detach([child](const GUIElement& element) { return &element == child; });
}

void GUIElement::DeleteChildren() { m_children.clear(); }

void GUIElement::ForEachChild(const std::function<void(GUIElement*)>& function) {
  // The loop runs over a copy of the pointers because adding or detaching changes m_children. The
  // callback must not destroy a sibling whose turn is still to come, as its pointer is already in
  // the copy.
  std::vector<GUIElement*> children;
  children.reserve(m_children.size());
  for (const std::unique_ptr<GUIElement>& child : m_children) children.push_back(child.get());
  for (GUIElement* child : children) function(child);
}

void GUIElement::CallForChild(int index, const std::function<void(GUIElement*)>& function) {
  // An index out of range throws std::out_of_range; a negative one turns into a huge size_t and
  // throws too.
  function(m_children.at(static_cast<size_t>(index)).get());
}

void GUIElement::AddAnchor(int32_t kind, int32_t unit, float value) { m_anchors.push_back({kind, unit, value}); }

void GUIElement::SetAnchor(int32_t kind, int32_t unit, float value) {
  for (GUIAnchor& anchor : m_anchors) {
    if (anchor.kind != kind) continue;
    anchor.unit = unit;
    anchor.value = value;
    return;
  }
}

void GUIElement::SetFirstAnchorValue(float value) {
  if (!m_anchors.empty()) m_anchors.front().value = value;
}

void GUIElement::SetClipRect(glm::vec2 leftTop, glm::vec2 rightBottom) {
  // The base Layout of a root writes the viewport back over these rectangles throughout the tree,
  // so a narrower clip has to be set again after it and before Draw.
  m_clipRect = {leftTop.x, leftTop.y, rightBottom.x, rightBottom.y};
  for (const std::unique_ptr<GUIElement>& child : m_children) child->SetClipRect(leftTop, rightBottom);
}

void GUIElement::UpdateTransform() {
  const float cosine = m_rotation.x;
  const float sine = m_rotation.y;
  // The columns are the rotated half width, the rotated half height and the centre. With half size
  // (2, 1), rotation (0, 1) and centre (5, 3), the point (1, 1) goes to (5 - 1, 3 + 2) = (4, 5).
  m_transform = glm::mat3(glm::vec3(m_halfSize.x * cosine, m_halfSize.x * sine, 0.0f),
                          glm::vec3(-m_halfSize.y * sine, m_halfSize.y * cosine, 0.0f),
                          glm::vec3(m_center.x, m_center.y, 1.0f));
}

void GUIElement::SetCollapsed(const std::string& keep, bool collapsed, const glm::vec4& colour) {
  for (const std::unique_ptr<GUIElement>& child : m_children)
    if (child->m_name != keep) child->m_visible = !collapsed;
  // The element itself stays visible and only loses its colour, because Draw skips the whole
  // subtree of an invisible element and `keep` would vanish with it.
  m_renderProxy.SetColor(collapsed ? glm::vec4(0.0f) : colour);
}

void GUIElement::SetMaterialFloat(NQ::MaterialInstance* material, const std::string& name, float value) {
  if (material == nullptr) return;
  const int index = material->GetParameterIndex(name);
  if (index < 0) return;
  material->GetMaterial()->GetParameter(index)->SetFloat(material->GetValues(), value);
}

void GUIElement::SetMaterialInt(NQ::MaterialInstance* material, const std::string& name, int value) {
  if (material == nullptr) return;
  const int index = material->GetParameterIndex(name);
  if (index < 0) return;
  material->GetMaterial()->GetParameter(index)->SetInt(material->GetValues(), value);
}

void GUIElement::RegisterListeners(NQ::EventManager* manager, uint64_t mask) {
  for (const std::unique_ptr<GUIElement>& child : m_children) child->RegisterListeners(manager, mask);
}

void GUIElement::UnregisterListeners() {
  for (const std::unique_ptr<GUIElement>& child : m_children) child->UnregisterListeners();
}

void GUIElement::SetActive(bool active) {
  for (const std::unique_ptr<GUIElement>& child : m_children) child->SetActive(active);
}

void GUIElement::SetViewRect(glm::vec2, glm::vec2) {}

void GUIElement::Layout(const GUIViewport& viewport, float dt, bool withChildren) {
  const GUIRect whole = ViewportRect(viewport);
  // A root starts from the viewport again on each call, so a resized target takes effect at once.
  if (m_isRoot) m_parentRect = m_clipRect = whole;
  // A target of no pixels (a minimised window) is laid out as one pixel.
  m_unitsPerPixel = {whole.Width() / static_cast<float>(std::max(viewport.widthPx, 1)),
                     whole.Height() / static_cast<float>(std::max(viewport.heightPx, 1))};
  m_pointsPerPixel = {viewport.pointsPerPixelX, viewport.pointsPerPixelY};

  const GUIRect placed = SolveAnchors(m_anchors, m_parentRect, m_unitsPerPixel, m_pointsPerPixel);
  m_halfSize = placed.HalfSize();
  m_center = placed.Centre();
  // For example, a half width of 0.5 at 0.01 units per pixel is 50 pixels.
  m_halfSizePixels = m_halfSize / m_unitsPerPixel;

  m_actor->Apply(&m_renderProxy, m_halfSize, m_center, m_hovered[0] || m_hovered[1], m_pressed, m_selected);
  m_time += dt;
  m_renderProxy.SetTime(m_time);
  // With the viewport centred on the origin, this is the element's bottom left corner measured
  // from the top left, y downwards. In a viewport reaching 1.6 right and 1 up, a centred element
  // of half size (0.5, 0.25) gives (1.1, 1.25).
  m_cornerFromTopLeft = {whole.right + (m_center.x - m_halfSize.x), whole.top - (m_center.y - m_halfSize.y)};

  if (!withChildren) return;
  // The order is left, top, right, bottom, with y up. Rotation plays no part, so children of a
  // rotated element are placed in its unrotated box.
  const GUIRect own{m_center.x - m_halfSize.x, m_center.y + m_halfSize.y, m_center.x + m_halfSize.x,
                    m_center.y - m_halfSize.y};
  for (const std::unique_ptr<GUIElement>& child : m_children) {
    // Both rectangles must be in place before the child's Layout, which reads them.
    child->m_parentRect = own;
    child->m_clipRect = m_clipRect;
    child->Layout(viewport, dt, true);
  }
}

void GUIElement::WriteGUIParameters() {
  // Draw has already checked that there is a material.
  NQ::MaterialInstance& material = *m_renderProxy.GetMaterial();
  uint32_t* values = material.GetValues();
  NQ::Material& definition = *material.GetMaterial();
  if (m_transformIndex != -1) definition.GetParameter(m_transformIndex)->SetMat3(values, m_transform);
  if (m_focusIndex != -1) definition.GetParameter(m_focusIndex)->SetFloat(values, 1.0f);
  if (m_textureIndex != -1) definition.GetParameter(m_textureIndex)->SetInt(values, 0);
  if (m_texture2Index != -1) definition.GetParameter(m_texture2Index)->SetInt(values, 1);
  // These are half sizes: an element of 100 by 40 pixels sends (50, 20).
  if (m_dimensionsIndex != -1) definition.GetParameter(m_dimensionsIndex)->SetVec2(values, m_halfSizePixels);
}

void GUIElement::Draw(const glm::mat4& viewProjection, bool withChildren) {
  if (!m_visible) return;
  const glm::vec2 clipCentre = m_clipRect.Centre();
  const glm::vec2 clipHalf = m_clipRect.HalfSize();
  // The boxes are apart when their centres lie further from each other than both half sizes
  // together. With a clip half width of 1 around 0, an element of half width 0.3 is drawn at 1.2
  // but skipped at 1.4. Skipping takes the children along, even those reaching outside this box.
  if (std::fabs(clipCentre.x - m_center.x) > clipHalf.x + m_halfSize.x ||
      std::fabs(clipCentre.y - m_center.y) > clipHalf.y + m_halfSize.y) {
    return;
  }
  UpdateTransform();
  // An element without mesh or material draws nothing itself but still acts as a container for its
  // children.
  if (m_renderProxy.GetMesh() != nullptr && m_renderProxy.GetMaterial() != nullptr) {
    WriteGUIParameters();
    m_renderProxy.Draw(viewProjection, glm::vec3(0.0f));
  }
  if (!withChildren) return;
  for (const std::unique_ptr<GUIElement>& child : m_children) child->Draw(viewProjection, true);
}
