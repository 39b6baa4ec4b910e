/*
 * Turns thumb movement on the touchpad into slice movement. Touch events start and end the dial's
 * contact, Update advances the dial, and the change from the last handled step to the present one
 * goes to the project's DVIDGrabber as +1, -1 or nothing.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"

#include <glm/geometric.hpp>

#include "core.h"
#include "projects/baseproject.h"
#include "projects/dvidgrabber.h"
#include "toolchain/tool.h"

void DVIDSliceToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_dial.steps = kDialSteps;
  m_dial.wrap = true;
  m_dial.inertia = false;
  m_dial.velocity = 0.0f;
}

bool DVIDSliceToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                       NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  if (button != NQ::VR::IController::Touchpad) return false;
  m_dial.touching = true;
  // A thumb almost at the centre has no usable direction, and normalising a zero vector would give
  // NaN, so the earlier direction stays.
  if (controller && !controller->GetAxes().empty() && glm::length(controller->GetAxes()[0]) > kDialMinimumDirection)
    m_dial.lastDirection = glm::normalize(controller->GetAxes()[0]);
  return true;
}

bool DVIDSliceToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                         NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  if (button != NQ::VR::IController::Touchpad) return false;
  m_dial.touching = false;
  return true;
}

// With six steps, 5 to 0 gives (5 + 1) % 6 = 0, hence +1, and 0 to 5 gives (0 + 5) % 6 = 5, hence
// -1. A jump such as 1 to 3 gives 0. Adding kDialSteps - 1 instead of subtracting 1 keeps the
// remainder from going negative.
int DVIDSliceToolScene::SliceSteps(int previous, int current) {
  if (current == (previous + 1) % kDialSteps) return 1;
  if (current == (previous + kDialSteps - 1) % kDialSteps) return -1;
  return 0;
}

void DVIDSliceToolScene::Update(float seconds) {
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  const Core* const core = GetTool()->GetCore();
  const BaseProject* const project = core != nullptr ? core->GetProject() : nullptr;
  DVIDGrabber* const grabber = project != nullptr ? project->GetDVIDGrabber() : nullptr;
  if (grabber == nullptr || !grabber->GetScrollEnabled()) return;
  const int steps = SliceSteps(m_lastStep, m_dial.currentStep);
  if (steps != 0) grabber->MoveSlice(steps);
  m_lastStep = m_dial.currentStep;
}
