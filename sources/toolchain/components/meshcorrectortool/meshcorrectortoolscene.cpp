/*
 * Configures the touchpad's dial pair, runs it each frame while a project is open, and turns the
 * brush dial's current step into a radius.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"

#include "core.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

// The middle of brush step 25 of 50.
constexpr float kCorrectorStartBrushAngle = 160.22124f / MeshCorrectorToolScene::kBrushSteps;

}  // namespace

void MeshCorrectorToolScene::Init(const pugi::xml_node& element) {
  DialPairToolScene::Init(element);
  TouchpadDialPair& dials = GetDials();
  dials.steps[0] = kSpareDialSteps;
  dials.steps[kBrushDial] = kBrushSteps;
  // One step spans 2 pi / 50 = 0.1257 rad, so the start angle of 3.2044 rad is 25.5 steps.
  dials.angle[kBrushDial] = kCorrectorStartBrushAngle;
  dials.inertia[0] = true;
  dials.inertia[kBrushDial] = false;
  dials.velocity[0] = dials.velocity[1] = 0.0f;
  dials.wrap = true;
  dials.requestedIndex = (dials.activeIndex + 1) % 2;
  Tool* const tool = GetTool();
  dials.stepCallback = [tool] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
}

void MeshCorrectorToolScene::Update(float seconds) {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetCurrentProject() == nullptr) return;
  RunDials(seconds);
}

float MeshCorrectorToolScene::GetBrushRadius() const {
  // The + 1 keeps the radius above zero: step 0 gives 0.0008, not 0.
  return static_cast<float>(GetDials().currentStep[kBrushDial] + 1) * kBrushRadiusPerStep;
}
