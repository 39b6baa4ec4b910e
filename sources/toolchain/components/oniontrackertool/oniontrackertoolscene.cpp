/*
 * Shows the tool on the controller and steps time with the touchpad. Each Update advances the
 * dial, turns a change of its step into a frame step of the chosen skip, then renders the readout
 * and adds the cursor's geometry. The touch handlers only feed the dial, and its effect comes at
 * the next Update. The colour index kept here also decides, for the logic, whether a trigger press
 * draws or erases.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"

#include <cstdio>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onioncolors.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kOnionReadoutFont = "Small";
const glm::ivec4 kOnionEraserCrossColour(255, 0, 0, 255);
constexpr float kOnionCrossHalfLength = 0.01f;
// This and the two sizes below differ in use: the cross is drawn at a fixed size, while the sphere
// and the point are scaled by "radiusMultiplier".
constexpr float kOnionCrossSize = 0.001f;
constexpr float kOnionSphereSize = 0.003f;
constexpr float kOnionPointSize = 0.001f;

}  // namespace

void OnionTrackerToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  SetUpTimeDial(m_dial, GetTool(), kDialSteps);
  // Both remembered steps start at the dial's own step, so the first Update sees no change unless
  // the dial has really moved.
  m_lastStep = m_dial.currentStep;
  m_stepBefore = m_dial.currentStep;
  m_frameSkip = 1;
  m_readout.Init();
  m_colorIndex = 0;
}

bool OnionTrackerToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad) {
    m_dial.touching = true;
    // A touch at the very centre has no direction, and normalizing a zero vector would give
    // invalid numbers, so the last direction is kept.
    if (controller && !controller->GetAxes().empty() && glm::length(controller->GetAxes()[0]) > 0.01f)
      m_dial.lastDirection = glm::normalize(controller->GetAxes()[0]);
  }
  return DefaultToolScene::OnButtonTouch(controller, other, button);
}

bool OnionTrackerToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                            NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad) m_dial.touching = false;
  return DefaultToolScene::OnButtonUntouch(controller, other, button);
}

// The eraser is never remembered as the previous colour. From colour 3, choosing the eraser stores
// 3, and choosing it again leaves 3 in place, so the grip's release can always return to a drawing
// colour.
void OnionTrackerToolScene::SetColorIndex(int index) {
  if (m_colorIndex != kEraserColor) m_previousColorIndex = m_colorIndex;
  m_colorIndex = index;
}

VoxelProject* OnionTrackerToolScene::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

// The dial is a ring, so the jump between 0 and the last step counts as one step, not a long way
// back. Falling steps give 1 and rising ones -1: 3 to 2 and 0 to last give 1, 2 to 3 and last to 0
// give -1, and no change gives 0. A move over several steps still counts as one.
int OnionTrackerToolScene::StepDirection(int previous, int step) {
  const int last = kDialSteps - 1;
  if ((previous == 0 && step == last) || (step < previous && !(previous == last && step == 0))) return 1;
  if ((previous == last && step == 0) || (step > previous && !(previous == 0 && step == last))) return -1;
  return 0;
}

// A negative track stands for selecting. Frames count from 0 inside and from 1 on the display, so
// frame 0 reads as 1.
std::vector<ReadoutLine> OnionTrackerToolScene::ReadoutLines(int track, int frame, int skip) {
  char text[192];
  if (track < 0) {
    std::snprintf(text, sizeof text,
                  "Current Track: <c#a0a010ff>Selecting</c><n>Frame: <c#a0a010ff>%d</c><n>Frame Skip: "
                  "<c#a0a010ff>%d</c>",
                  frame + 1, skip);
  } else {
    std::snprintf(text, sizeof text,
                  "Current Track: <c#a0a010ff>%d</c><n>Frame: <c#a0a010ff>%d</c><n>Frame Skip: <c#a0a010ff>%d</c>",
                  track, frame + 1, skip);
  }
  return {{text, kOnionReadoutFont, {10.0f, 25.0f}}};
}

void OnionTrackerToolScene::Update(float seconds) {
  VoxelProject* const project = MainProject();
  if (project == nullptr) return;
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  // The old step must be saved before it is overwritten, as the direction comes from comparing the
  // two. With a skip of 4, going from step 3 to 2 asks for 4 frames forward.
  m_stepBefore = m_lastStep;
  m_lastStep = m_dial.currentStep;
  StepFrames(project, StepDirection(m_stepBefore, m_lastStep) * m_frameSkip);
  const auto* const logic = GetTool()->GetComponent<OnionTrackerToolLogic>();
  const OnionTrackingManager* const manager = project->GetOnionTrackingManager();
  // -1 makes ReadoutLines print "Selecting"; without a manager the track reads 0.
  const int track = logic != nullptr && logic->IsSelectingTrack() ? -1
                    : manager != nullptr                          ? manager->GetCurrentSeriesID()
                                                                  : 0;
  m_readout.Render(ReadoutLines(track, project->GetCurrentFrameId(), m_frameSkip));
  DrawCursor();
}

void OnionTrackerToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // The display is a node of the controller model, so it has to be looked up again whenever a
  // model is loaded.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void OnionTrackerToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  DefaultToolScene::DrawQueue(queue, camera);
  m_readout.DrawDisplay(camera);
}

// Drawn with the frame's geometry, which the toolchain's draw step shows.
void OnionTrackerToolScene::DrawCursor() const {
  Core* const core = GetTool()->GetCore();
  if (core->GetGeometryRenderer() == nullptr || core->GetUserGeometrySync() == nullptr) return;
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  UserGeometrySync& sync = *core->GetUserGeometrySync();
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  // The eraser's cross takes precedence over colour-series mode.
  if (m_colorIndex == kEraserColor) {
    AddCross(renderer, sync, tip, kOnionCrossHalfLength, kOnionCrossSize, kOnionEraserCrossColour);
    return;
  }
  const glm::ivec4 colour(GetOnionColorValue(m_colorIndex), 255);
  const float multiplier = ConfigManager::GetFloatVariable("radiusMultiplier");
  const auto* const logic = GetTool()->GetComponent<OnionTrackerToolLogic>();
  if (logic != nullptr && logic->GetColorSeriesMode()) {
    // The vertex alone has no shape: the End calls that follow make it a sphere here and a point
    // below. Each batch therefore has to be closed before other geometry is added.
    renderer.AddVertex(tip, kOnionSphereSize * multiplier, colour);
    sync.EndSpheres();
    renderer.EndSpheres();
    return;
  }
  renderer.AddVertex(tip, kOnionPointSize * multiplier, colour);
  sync.EndPoints();
  renderer.EndPoints();
}
