/*
 * Draws what the decorator tool is about to place and runs the dials that set its thickness. Init
 * prepares dials and colour, an anchor call stores the controller tip, and Update works out one
 * radius for the frame, draws at most one preview or cursor and runs the dials last. The draw
 * methods use the core, renderer and project without testing them, because Update has done so;
 * call them from there only.
 */
#include "toolchain/components/decoratortool/decoratortoolscene.h"

#include <glm/vec3.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "geometryrenderer/usergeometry/wirebox.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

// The position in this table is the index SetColor takes. Raising kColorCount without adding a row
// would give a colour of four zeros.
const glm::ivec4 kDecoratorColors[DecoratorToolScene::kColorCount] = {
    {240, 0, 15, 255}, {255, 127, 0, 255}, {255, 240, 15, 255}, {0, 240, 15, 255},
    {0, 255, 255, 255}, {0, 0, 255, 255},  {139, 0, 139, 255}};
// The middle of thickness step 25 of 50.
constexpr float kDecoratorStartThicknessAngle = 160.22124f / DecoratorToolScene::kThicknessSteps;
constexpr int kDecoratorShapeSteps = 4;
constexpr float kDecoratorGuideDash = 0.02f;
constexpr float kDecoratorGuideSize = 0.001f;
constexpr float kDecoratorHeadSize = 0.001f;
constexpr float kDecoratorHeadPlace = 0.33f;
constexpr float kDecoratorHeadWidth = 1.75f;
constexpr float kDecoratorBoxDashPerRadius = 5.0f;
constexpr float kDecoratorBoxLinePerRadius = 0.5f;
constexpr float kDecoratorPlacingSize = 0.003f;
constexpr float kDecoratorDeleteHalfLength = 0.01f;
constexpr float kDecoratorDeleteSize = 0.001f;
const glm::ivec4 kDecoratorDeleteColor(255, 0, 0, 100);

}  // namespace

void DecoratorToolScene::Init(const pugi::xml_node& element) {
  DialPairToolScene::Init(element);
  m_arrowPreview = m_boxPreview = false;
  TouchpadDialPair& dials = GetDials();
  dials.steps[0] = kDecoratorShapeSteps;
  dials.inertia[0] = true;
  dials.steps[kThicknessDial] = kThicknessSteps;
  dials.inertia[kThicknessDial] = false;
  dials.wrap = false;
  dials.angle[kThicknessDial] = kDecoratorStartThicknessAngle;
  dials.velocity[0] = dials.velocity[1] = 0.0f;
  // Relative to the active dial: active 0 requests 1, the thickness dial, while active 1 would
  // request 0.
  dials.requestedIndex = (dials.activeIndex + 1) % 2;
  Tool* const tool = GetTool();
  // The callback keeps the tool, not the scene, and looks the swipe component up at each step, so
  // a tool without one is simply not notified.
  dials.stepCallback = [tool] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
  SetColor(0);
}

void DecoratorToolScene::SetColor(int index) {
  if (index < 0 || index >= kColorCount) return;
  m_colorIndex = index;
  m_color = kDecoratorColors[index];
  m_previewColor = glm::ivec4(glm::ivec3(m_color), kPreviewAlpha);
}

float DecoratorToolScene::GetThickness() const {
  // The + 1 keeps the lowest step above zero: step 0 gives 0.0004, step 25 gives 0.0104 and step
  // 49 gives 0.02.
  return static_cast<float>(GetDials().currentStep[kThicknessDial] + 1) * kThicknessPerStep;
}

void DecoratorToolScene::SetAnchor(bool box) {
  // Project coordinates keep the start on the same spot of the project when the project is moved
  // or scaled before the end is placed.
  m_anchor = glm::vec4(GetControllerTipPositionInProject(GetTool()->GetController()), 1.0f);
  m_arrowPreview = !box;
  m_boxPreview = box;
}

void DecoratorToolScene::SetArrowAnchor() { SetAnchor(false); }

void DecoratorToolScene::SetBoxAnchor() { SetAnchor(true); }

void DecoratorToolScene::ClearPreview() { m_arrowPreview = m_boxPreview = false; }

void DecoratorToolScene::Update(float seconds) {
  Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  const ITransformation* const transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr || core->GetGeometryRenderer() == nullptr || core->GetUserGeometrySync() == nullptr)
    return;
  // With thickness 0.0104, scale 2 when anchored and scale 4 now, the radius is 0.0104 / 2 * 4 =
  // 0.0208. The anchor scale must not be 0.
  const float radius = GetThickness() / m_anchorScale * transformation->GetScale();
  if (m_arrowPreview) {
    DrawArrowPreview(radius);
  } else if (m_boxPreview) {
    DrawBoxPreview(radius);
  } else if (m_placingCursor) {
    DrawPlacingCursor();
  } else if (m_deleteCursor) {
    DrawDeleteCursor();
  }
  // Runs after the drawing, so a step turned here shows in the next frame's preview.
  RunDials(seconds);
}

void DecoratorToolScene::DrawArrowPreview(float radius) {
  Core& core = *GetTool()->GetCore();
  GeometryRenderer& renderer = *core.GetGeometryRenderer();
  UserGeometrySync& sync = *core.GetUserGeometrySync();
  const ITransformation& transformation = *core.GetCurrentProject()->GetTransformation();
  const glm::vec3 anchor = transformation.LocalToWorld(glm::vec3(m_anchor));
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  DrawLineSegment(renderer, sync, tip, anchor, kDecoratorGuideDash, kDecoratorGuideSize, m_color);
  const float scale = transformation.GetScale();
  const glm::vec3 head = anchor + (tip - anchor) * kDecoratorHeadPlace;
  renderer.AddVertex(anchor, scale * kDecoratorHeadSize, m_previewColor);
  // The same point is added twice with different sizes: at radius 0.01 the head widens to 0.0175
  // here and the shaft starts again at 0.01, which makes the arrow's shoulder.
  renderer.AddVertex(head, radius * kDecoratorHeadWidth, m_previewColor);
  renderer.AddVertex(head, radius, m_previewColor);
  renderer.AddVertex(tip, radius, m_previewColor);
  sync.EndCylinders();
  renderer.EndCylinders();
}

void DecoratorToolScene::DrawBoxPreview(float radius) {
  Core& core = *GetTool()->GetCore();
  const ITransformation& transformation = *core.GetCurrentProject()->GetTransformation();
  // Both corners stay in project coordinates and the transform goes along with them, whereas the
  // arrow is converted to world coordinates first. Radius 0.01 gives 0.05 for the dashes and 0.005
  // for the lines.
  DrawWireBox(*core.GetGeometryRenderer(), *core.GetUserGeometrySync(),
              GetControllerTipPositionInProject(GetTool()->GetController()), glm::vec3(m_anchor),
              transformation.GetCorrectedTransform(), radius * kDecoratorBoxDashPerRadius,
              radius * kDecoratorBoxLinePerRadius, m_previewColor);
}

void DecoratorToolScene::DrawPlacingCursor() {
  Core& core = *GetTool()->GetCore();
  GeometryRenderer& renderer = *core.GetGeometryRenderer();
  renderer.AddVertex(GetControllerTipPosition(GetTool()->GetController()), kDecoratorPlacingSize, m_previewColor);
  core.GetUserGeometrySync()->EndPoints();
  renderer.EndPoints();
}

void DecoratorToolScene::DrawDeleteCursor() {
  Core& core = *GetTool()->GetCore();
  AddCross(*core.GetGeometryRenderer(), *core.GetUserGeometrySync(),
           GetControllerTipPosition(GetTool()->GetController()), kDecoratorDeleteHalfLength, kDecoratorDeleteSize,
           kDecoratorDeleteColor);
}
