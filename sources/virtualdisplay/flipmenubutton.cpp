/*
 * Joins a touch point, a model, a text label and a translucent marker sphere into one button.
 * Place computes a single position that all of them use, and Draw must come after it to show the
 * current pose. The label, the sphere and the model are each skipped when the renderer or resource
 * they need is absent, so a button can work with only some of its parts.
 */
#include "virtualdisplay/flipmenubutton.h"

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/objectscene.h"
#include "interactiveobject/touchpoint.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"
#include "scene/primativemeshrenderer.h"
#include "scene/scenemodel.h"

namespace {

constexpr const char* kFlipMenuScene = "Default";
constexpr const char* kFlipLabelFont = "ControllerLabel";
constexpr int kFlipLabelDpi = 72;
const glm::ivec4 kFlipLabelWhite(255, 255, 255, 255);
// The label floats above the button and a little towards the user.
constexpr float kFlipLabelRise = 0.04f;
constexpr float kFlipLabelForward = 0.02f;
constexpr float kFlipLabelScale = 0.0005f;
constexpr float kFlipMarkerAlpha = 0.275f;
// The marker model is a sphere of unit diameter; it shows the reach of the
// touch point.
constexpr float kFlipMarkerDiameter = 2.0f * FlipMenuButton::kPickRadius;
constexpr float kFlipMarkerHighlight = 1.5f;
const glm::vec4 kFlipModelPartColour(0.5f, 0.5f, 0.5f, 1.0f);

}  // namespace

FlipMenuButton::FlipMenuButton(Core* core, const std::string& modelPath, const glm::vec3& offset)
    : m_core(core), m_touchPoint(std::make_shared<TouchPoint>()), m_offset(offset) {
  // The touch point exists even without an object scene, so the menu can attach its handler and
  // switch it in either case; the scene shares its ownership.
  m_touchPoint->SetRadius(kPickRadius);
  if (ObjectScene* scene = m_core->GetObjectScene()) scene->AddObject(m_touchPoint, kFlipMenuScene);
  m_root = LoadSceneModel(m_core->GetMaterialFactory(), modelPath, "FlipMenuButton");
}

FlipMenuButton::~FlipMenuButton() = default;

void FlipMenuButton::SetLabel(const std::string& text) {
  m_label = text;
  LabelTextureFactory* factory = m_core->GetLabelTextureFactory();
  TextEngine& engine = TextEngine::GetInstance();
  // The text is kept even when no texture can be made; DrawLabel then draws nothing.
  if (factory == nullptr || !engine.IsInitialised()) return;
  // The resolution belongs to the shared engine, so it is saved here and restored at the end;
  // otherwise other text would be laid out at the label's setting. Measuring and texture creation
  // both have to happen in between to agree on the size.
  const glm::ivec2 dpi = engine.GetDPI();
  engine.SetDPI(kFlipLabelDpi, kFlipLabelDpi);
  const int font = engine.GetFontIndex(kFlipLabelFont);
  m_labelSize = engine.MeasureString(text, kFlipLabelWhite, font);
  m_labelTexture = factory->GetLabelTexture(text, glm::vec4(kFlipLabelWhite), glm::vec4(0.0f), font, m_labelSize, false);
  engine.SetDPI(dpi.x, dpi.y);
}

void FlipMenuButton::SetState(bool on) {
  m_state = on;
  m_colour = on ? kOnColour : kOffColour;
}

void FlipMenuButton::Place(const glm::mat4& rotation, const glm::vec3& base, float scale) {
  m_rotation = rotation;
  // With w = 0 the offset is only turned, never moved. Under an identity rotation, offset (0.1, 0,
  // 0) and base (0, 1, 0) give (0.1, 1, 0).
  m_position = glm::vec3(rotation * glm::vec4(m_offset, 0.0f)) + base;
  // Gets the unscaled rotation, so the touch radius stays the same while the model grows.
  m_touchPoint->SetTransform(rotation, m_position);
  glm::mat4 model = rotation;
  // Scaling the first three columns shrinks the model about its own origin; the position goes into
  // the fourth column unscaled.
  model[0] *= scale;
  model[1] *= scale;
  model[2] *= scale;
  model[3] = glm::vec4(m_position, 1.0f);
  m_modelMatrix = model;
}

NQ::SceneNode* FlipMenuButton::FindNode(const std::string& name) const {
  return m_root != nullptr ? m_root->FindByName(name) : nullptr;
}

void FlipMenuButton::Draw(NQ::RenderQueue& queue) {
  DrawLabel();
  DrawModel(queue);
  if (PrimativeMeshRenderer* spheres = m_core->GetInstancedMeshRenderer()) {
    const bool near = m_touchPoint->m_hoveredByFirstHand || m_touchPoint->m_hoveredBySecondHand;
    // Built on the scaled model matrix, so the sphere grows with the menu and matches the touch
    // reach only at full size.
    const glm::mat4 marker = glm::scale(m_modelMatrix, glm::vec3(kFlipMarkerDiameter));
    // A hand nearby brightens the colour by half; the transparency stays the same.
    spheres->AddSphere(marker, glm::vec4(near ? m_colour * kFlipMarkerHighlight : m_colour, kFlipMarkerAlpha));
  }
}

void FlipMenuButton::DrawLabel() const {
  GeometryRenderer* geometry = m_core->GetGeometryRenderer();
  if (geometry == nullptr || m_labelTexture == nullptr) return;
  // Uses the unscaled axes, so the label keeps its distance even while the button is small.
  const glm::vec3 at =
      m_position + kFlipLabelRise * glm::vec3(m_rotation[1]) - kFlipLabelForward * glm::vec3(m_rotation[2]);
  geometry->AddVertex(at, kFlipLabelScale, kFlipLabelWhite);
  geometry->SetBillboardTexture(m_labelTexture, m_labelSize / 2, m_labelSize / 4);
  geometry->EndBillboards();
}

void FlipMenuButton::DrawModel(NQ::RenderQueue& queue) {
  const NQ::Camera* camera = m_core->GetCamera();
  if (m_root == nullptr || camera == nullptr) return;
  // A node may come without a transform, and front() on an empty list is undefined, so one is
  // added first.
  if (m_root->m_localTransforms.empty()) m_root->m_localTransforms.emplace_back(1.0f);
  m_root->m_localTransforms.front() = m_modelMatrix;
  // Must follow the matrix change and precede queueing, so that the node is drawn at the new
  // place.
  m_root->MarkDirty();
  for (int index = 0; index < m_root->GetChildCount(); ++index) {
    NQ::SceneNode* child = m_root->GetChild(index);
    // Recolours the first proxy of each direct child on every draw; children without proxies and
    // deeper nodes are left alone.
    if (!child->m_renderProxies.empty()) child->m_renderProxies.front().SetColor(kFlipModelPartColour);
  }
  queue.AddNode(*m_root);
  queue.Draw(*camera);
}
