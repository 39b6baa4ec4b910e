/*
 * Turns a finger's movement on the touchpad into time-point changes and shows the time point
 * reached. The touch handlers record on the dial whether a finger is down and where; Update then
 * advances the dial, compares its step with the one from the previous update and moves the project
 * by the difference. Init has to run before the other methods, since it sets up the dial and the
 * readout they share.
 */
#include "toolchain/components/autotrackingtool/autotrackingtoolscene.h"

#include <cstdio>

#include <glm/geometric.hpp>

#include "core.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/tool.h"

void AutoTrackingToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  SetUpTimeDial(m_dial, GetTool(), kDialSteps);
  // Both remembered steps start at the dial's own step, so the first Update sees no difference and
  // the project stays at its time point.
  m_lastStep = m_dial.currentStep;
  m_previousStep = m_dial.currentStep;
  m_framesPerStep = 1;
  m_readout.Init();
}

// Every touch is the dial's: none reaches the components after the scene.
bool AutoTrackingToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  if (button == NQ::VR::IController::Touchpad) {
    m_dial.touching = true;
    // A touch at the very centre has no direction and normalizing a zero vector gives NaN, so
    // lastDirection then keeps its earlier value.
    if (controller && !controller->GetAxes().empty() && glm::length(controller->GetAxes()[0]) > 0.001f)
      m_dial.lastDirection = glm::normalize(controller->GetAxes()[0]);
  }
  return true;
}

bool AutoTrackingToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                            NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  if (button == NQ::VR::IController::Touchpad) m_dial.touching = false;
  return true;
}

std::vector<ReadoutLine> AutoTrackingToolScene::ReadoutLines(int frame) {
  char text[64];
  std::snprintf(text, sizeof text, "Frame: <c#a0a010ff>%d</c>", frame + 1);
  return {{text, "Small", {10.0f, 25.0f}}};
}

void AutoTrackingToolScene::Update(float seconds) {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr) return;
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  // The old step has to be saved before it is overwritten: the pair is what StepDirection
  // compares.
  m_previousStep = m_lastStep;
  m_lastStep = m_dial.currentStep;
  // The same eight-step reading as the onion tracker's dial: clockwise
  // lowers the step and moves forward.
  StepFrames(project, OnionTrackerToolScene::StepDirection(m_previousStep, m_lastStep) * m_framesPerStep);
  if (const VoxelProject* const main = BaseProject::ToVoxelProject(core->GetProject()))
    m_readout.Render(ReadoutLines(main->GetCurrentFrameId()));
}

void AutoTrackingToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // The base class loads the model first; the readout then looks for its display node in it.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void AutoTrackingToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  DefaultToolScene::DrawQueue(queue, camera);
  m_readout.DrawDisplay(camera);
}
