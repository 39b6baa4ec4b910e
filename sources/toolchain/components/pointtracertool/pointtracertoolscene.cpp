/*
 * Scrubs the project's frames with the dial and keeps the tool's colour. Touch events start and
 * stop the dial, and each update advances it, moves the target frame by any step and refreshes the
 * readout. Loading is separate from stepping: a timer hands the target to the project at
 * intervals, so several quick steps can end in one load. A pending flag tells a target set by the
 * dial from one that merely follows the project.
 */
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"

#include <algorithm>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kTracerReadoutFont = "Regular";

// Without a controller or axes the thumb reads as the pad's centre, where the dial does not turn.
glm::vec2 TracerThumb(const NQ::VR::IControllerPtr& controller) {
  return controller && !controller->GetAxes().empty() ? controller->GetAxes()[0] : glm::vec2(0.0f);
}

void TurnTracerNode(NQ::SceneNode* node, const glm::mat4& local) {
  if (node == nullptr) return;
  // Slot 0 is overwritten at each call, so turns do not pile up; it has to exist first.
  if (node->m_localTransforms.empty()) node->m_localTransforms.emplace_back(1.0f);
  node->m_localTransforms[0] = local;
  node->MarkDirty();
}

}  // namespace

void PointTracerToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_readout.Init();
  m_dial = PointTracerDial();
  m_targetFrame = 0;
  m_milliseconds = 0;
  m_changePending = false;
  m_colorIndex = 0;
  m_previousColorIndex = 0;
}

bool PointTracerToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                         NQ::VR::IController::Button button) {
  m_dial.Touch(TracerThumb(controller));
  DefaultToolScene::OnButtonTouch(controller, other, button);
  return true;
}

bool PointTracerToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                           NQ::VR::IController::Button button) {
  m_dial.Release();
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  return true;
}

std::string PointTracerToolScene::GetColorName() const { return PointTraceManager::GetColorNameByID(GetColorIndex()); }

void PointTracerToolScene::SetColorIndex(int index) {
  // The guard keeps a real colour to return to: from 3, choosing 7 twice still leaves 3 as the
  // previous one.
  if (GetColorIndex() != kEraserColor) m_previousColorIndex = m_colorIndex;
  m_colorIndex = index;
  SelectMenuColor();
}

void PointTracerToolScene::RestoreColorIndex() {
  m_colorIndex = m_previousColorIndex;
  SelectMenuColor();
}

void PointTracerToolScene::SelectMenuColor() const {
  if (auto* const handler = dynamic_cast<PointTracerToolMenuHandler*>(GetTool()->GetMenuHandler()))
    handler->SelectColor(GetColorIndex());
}

VoxelProject* PointTracerToolScene::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
}

int PointTracerToolScene::FramesPerStep(float frameHz, int frameCount) {
  // The rate is cut to whole frames, at least 1: 24.9 gives 24 and 0.5 gives 1. A rate of 30 on a
  // series of 20 frames gives 1.
  const int step = std::max(static_cast<int>(frameHz), 1);
  return step > frameCount ? 1 : step;
}

std::vector<ReadoutLine> PointTracerToolScene::ReadoutLines(int targetFrame, int colorIndex,
                                                            const std::string& colorName) {
  char frame[64];
  std::snprintf(frame, sizeof frame, "Frame: <c#a0a010ff>%d</c>", targetFrame);
  const std::string colour =
      colorIndex == kEraserColor ? "<c#aa2222ff>ERASER MODE</c>" : "Color: <c#a0a010ff>" + colorName + "</c>";
  return {{frame, kTracerReadoutFont, {10.0f, 30.0f}}, {colour, kTracerReadoutFont, {10.0f, 60.0f}}};
}

void PointTracerToolScene::Update(float seconds) {
  m_milliseconds += static_cast<int>(seconds * 1000.0f);
  // Advanced even without a project, so a released dial goes on coasting; a step made then is
  // dropped.
  const int direction = m_dial.Advance(TracerThumb(GetTool()->GetController()), seconds);
  VoxelProject* const project = MainProject();
  if (project == nullptr) {
    m_targetFrame = 0;
    return;
  }
  if (direction != 0) StepTarget(direction, *project);
  // With updates of 11 ms the tenth one, at 110 ms, applies the target.
  if (m_milliseconds > kApplyMilliseconds) {
    m_milliseconds = 0;
    ApplyTarget(*project);
  }
  m_readout.Render(ReadoutLines(m_targetFrame, GetColorIndex(), GetColorName()));
}

void PointTracerToolScene::StepTarget(int direction, const VoxelProject& project) {
  const int count = project.GetFrameCount();
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController())
    controller->SetHapticPulse(kStepPulseMilliseconds, 0);
  m_changePending = true;
  m_targetFrame += direction * FramesPerStep(project.GetFrameHzValue(), count);
  if (SwipeControlComponent* const swipe = GetTool()->GetSwipeControl()) swipe->NotifyHandler();
  // Adding the count keeps a backward step from going negative: with 100 frames, 5 - 24 = -19
  // becomes 81, and 90 + 24 = 114 becomes 14. An empty series is handled apart, as the remainder
  // would divide by zero.
  m_targetFrame = count > 0 ? std::max(0, (m_targetFrame + count) % count) : 0;
}

// A busy project is tried again after the next 100 ms.
void PointTracerToolScene::ApplyTarget(VoxelProject& project) {
  if (project.GetCurrentFrameId() == m_targetFrame) {
    m_changePending = false;
  } else if (project.IsPlaying()) {
    m_targetFrame = project.GetCurrentFrameId();
    m_changePending = false;
  } else if (!project.IsBusy()) {
    // With no dial change waiting, a difference means the project moved by itself, so the target
    // follows it instead of pulling it back.
    if (m_changePending)
      project.LoadFrame(m_targetFrame, true);
    else
      m_targetFrame = project.GetCurrentFrameId();
    m_changePending = false;
  }
}

void PointTracerToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  NQ::SceneNode* const model = GetControllerModel().get();
  // Looked up again for each model, since the pointer belongs to the model's node tree; it is null
  // without a model, which TurnTracerNode accepts.
  m_trackpad = model != nullptr ? model->FindByName("trackpad") : nullptr;
  m_readout.FindDisplayNode(model);
}

void PointTracerToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  SetHighlighted(false);
  DefaultToolScene::DrawQueue(queue, camera);
  m_readout.DrawDisplay(camera);
}

void PointTracerToolScene::DrawHighlight(const NQ::Camera& camera) {
  // The node is turned before the base class draws, so the pad shows this frame's angle.
  TurnTracerNode(m_trackpad, glm::rotate(glm::mat4(1.0f), m_dial.GetAngle(), glm::vec3(0.0f, 0.0f, 1.0f)));
  DefaultToolScene::DrawHighlight(camera);
}
