/*
 * Shows where the controller tip is, as a red point in the room and as numbers on the tablet.
 * Update measures the tip in the chosen system, renders the readout and adds the point; DrawQueue
 * then draws the controller, the queue and the display. The readout follows the current project,
 * while a trigger release moves the crosshair of the main one. The touchpad changes just the
 * system name, and the next Update with a project open brings the unit and position into line.
 */
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"

#include <cstdio>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/crosshair.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kCoordinateReadoutFont = "Small";
const glm::ivec4 kCoordinateTipColour(255, 0, 0, 255);

}  // namespace

void CoordinateReaderScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_readout.Init();
  // Starts again in world metres even if an earlier use left the object system selected.
  m_coordinateSystem = "World";
  m_unit = "m";
}

bool CoordinateReaderScene::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad) {
    m_coordinateSystem = m_coordinateSystem == "World" ? "Object" : "World";
    return true;
  }
  // The answer stays false even after the crosshair has moved, so the trigger release is not
  // consumed, unlike the touchpad release.
  if (button == NQ::VR::IController::Trigger) MoveCrosshairToTip(controller);
  return false;
}

void CoordinateReaderScene::MoveCrosshairToTip(const NQ::VR::IControllerPtr& controller) const {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  VoxelProject* const project = BaseProject::ToVoxelProject(main);
  // Without a voxel project, a crosshair or a transformation the release changes nothing.
  if (project == nullptr || !project->GetCrosshair() || project->GetTransformation() == nullptr) return;
  // The main project's own coordinates, also while the attached one is current.
  project->GetCrosshair()->SetPosition(project->GetTransformation()->WorldToLocal(GetControllerTipPosition(controller)));
}

std::vector<ReadoutLine> CoordinateReaderScene::ReadoutLines(const std::string& system, const std::string& unit,
                                                             const glm::vec3& position) {
  // The markup takes 54 characters, which leaves 105 for the three numbers and one for the
  // terminator. snprintf cuts longer output instead of writing past the array.
  char numbers[160];
  std::snprintf(numbers, sizeof(numbers),
                "<c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c>", position.x, position.y,
                position.z);
  return {{"CoordSys: <c#a0a010ff>" + system + " / " + unit + "</c>", kCoordinateReadoutFont, {10.0f, 20.0f}},
          {numbers, kCoordinateReadoutFont, {10.0f, 40.0f}}};
}

void CoordinateReaderScene::Update(float) {
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr) return;
  m_projectUnit = project->GetProjectUnit();
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  // Unit and position are set together here, so the readout does not pair metres with project
  // coordinates after a switch.
  if (m_coordinateSystem == "World") {
    m_unit = "m";
    m_position = tip;
  } else {
    m_unit = m_projectUnit;
    m_position = project->GetTransformation() != nullptr ? project->GetTransformation()->WorldToLocal(tip) : tip;
  }
  m_readout.Render(ReadoutLines(m_coordinateSystem, m_unit, m_position));
  AddTipPoint();
}

void CoordinateReaderScene::AddTipPoint() const {
  Core* const core = GetTool()->GetCore();
  // Nothing is drawn during a key frame capture. Both the renderer and the sync are required,
  // because the point is closed on each of them.
  if (core == nullptr || IsKeyFrameCapture(core) || core->GetGeometryRenderer() == nullptr ||
      core->GetUserGeometrySync() == nullptr)
    return;
  core->GetGeometryRenderer()->AddVertex(GetControllerTipPosition(GetTool()->GetController()), kTipPointSize,
                                         kCoordinateTipColour);
  // One vertex serves both: the sync is called before the renderer closes the points, the same
  // order as in the counting tool's cursor.
  core->GetUserGeometrySync()->EndPoints();
  core->GetGeometryRenderer()->EndPoints();
}

void CoordinateReaderScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // Runs after the base class has loaded the model for this hand, so that the display node is
  // searched for in that model.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void CoordinateReaderScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  // Cleared before Draw reads the description, so the controller is drawn without its highlight.
  SetHighlighted(false);
  Draw(GetDescription(), GetTool()->GetController(), queue, camera);
  // Update returns early without a project, so this call is what keeps the tip marked then.
  AddTipPoint();
  queue.Draw(camera);
  m_readout.DrawDisplay(camera);
}
