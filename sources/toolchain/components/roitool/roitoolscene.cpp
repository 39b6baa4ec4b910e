/*
 * Draws the ROI tool's controller with a readout of the current mask, and turns thumb movement on
 * the touchpad into brush sizes. The touch handlers only record whether and where the thumb rests;
 * Update advances the dial from that and passes a new size to RoiToolLogic. The readout works by
 * request: RefreshReadout sets two flags, and a later Update draws what CurrentLines gathers from
 * the project. Init has to run before the dial is used, as it sets the number of steps.
 */
#include "toolchain/components/roitool/roitoolscene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "misc/colorpalette.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int kRoiReadoutPalette = 24;
constexpr float kRoiDialStartStep = 15.5f;
constexpr float kRoiDialMinimumDirection = 0.001f;

// Null when there is no core or no open project; callers have to check.
const VoxelProject* RoiSceneProject(const Tool* tool) {
  const Core* const core = tool->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

}  // namespace

RoiToolScene::RoiToolScene(Tool* tool) : DefaultToolScene(tool) {
  m_brushDial.inertia = true;
  m_brushDial.wrap = true;
  m_brushDial.steps = 0;
}

void RoiToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_brushDial.steps = kDialSteps;
  m_brushDial.inertia = false;
  m_brushDial.wrap = false;
  m_brushDial.velocity = 0.0f;
  // With 16 steps each one spans 22.5 degrees, so 15.5 steps is 348.75 degrees, the middle of step
  // 15, which covers 337.5 to 360.
  m_brushDial.angle = kRoiDialStartStep * glm::two_pi<float>() / static_cast<float>(kDialSteps);
  // The step the angle lies in: the dial settles towards its step's middle.
  m_brushDial.currentStep = kDialSteps - 1;
  // The callback holds the tool, not the scene, and asks for the swipe control at each step, since
  // a tool may have none.
  m_brushDial.stepCallback = [tool = GetTool()] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
  m_readout.Init();
}

// The default handling runs for every button, but its result is not passed on. True is returned
// only for a touchpad touch while the ROI is locked.
bool RoiToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                 NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  const VoxelProject* const project = RoiSceneProject(GetTool());
  const ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (button != NQ::VR::IController::Touchpad || roi == nullptr || !roi->GetLocked() || !controller) return false;
  m_brushDial.touching = true;
  const std::vector<glm::vec2>& axes = controller->GetAxes();
  const glm::vec2 finger = axes.empty() ? glm::vec2(0.0f) : axes[0];
  // Only the direction matters, so (0.3, 0.4) becomes (0.6, 0.8). Close to the centre the vector
  // stays as it is, because normalising a zero length would divide by zero.
  m_brushDial.lastDirection = glm::length(finger) > kRoiDialMinimumDirection ? glm::normalize(finger) : finger;
  return true;
}

bool RoiToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                   NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  if (button != NQ::VR::IController::Touchpad) return false;
  // Unlike the touch, this does not ask for a locked ROI, so the dial is let go even if the ROI
  // was unlocked while the thumb rested on the pad.
  m_brushDial.touching = false;
  return true;
}

void RoiToolScene::Update(float seconds) {
  const VoxelProject* const project = RoiSceneProject(GetTool());
  const ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) {
    m_readoutDirty = true;
    // A project opened later therefore starts with an empty readout until RefreshReadout is called
    // with `locked` true.
    m_readoutLocked = false;
    DrawReadout();
    return;
  }
  if (m_readoutDirty || !roi->GetLocked()) DrawReadout();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // The comparison takes in every state from pressed upwards. In these cases the dial is not
  // advanced at all, so its step and the brush size stay as they were.
  if (ButtonState(controller, NQ::VR::IController::Touchpad) >= NQ::VR::kButtonPressed ||
      roi->GetMaskEditMode() != RoiToolLogic::kPaintMode)
    return;
  UpdateTouchpadDial(m_brushDial, controller, seconds);
  if (!m_brushDial.moved) return;
  if (RoiToolLogic* const logic = GetRoiToolLogic(GetTool()))
    logic->SetBrushSize(std::abs(m_brushDial.currentStep - kDialSteps));
}

void RoiToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // The node belongs to the model just loaded, so the search has to follow the default loading and
  // be repeated for each new model.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void RoiToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  Draw(GetDescription(), GetTool()->GetController(), queue, camera);
  DrawHighlight(camera);
  queue.Draw(camera);
  m_readout.DrawDisplay(camera);
}

// Only sets flags; the drawing waits for Update. Calling it again before then costs no extra draw.
void RoiToolScene::RefreshReadout(bool locked, bool alsoOtherHand) {
  m_readoutDirty = true;
  m_readoutLocked = locked;
  if (!alsoOtherHand) return;
  const DefaultToolDevices* const devices = GetToolDevicesComponent(GetTool());
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  const NQ::VR::IControllerPtr other = devices != nullptr ? devices->GetOtherHandController() : nullptr;
  if (toolchain == nullptr || !other) return;
  const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(other);
  if (tool == nullptr || tool.get() == GetTool() || GetRoiToolLogic(tool.get()) == nullptr) return;
  // Passing false for the other hand ends the exchange after one hop; with true the two scenes
  // would call each other without end.
  if (auto* const scene = dynamic_cast<RoiToolScene*>(tool->GetScene())) scene->RefreshReadout(locked, false);
}

std::vector<ReadoutLine> RoiToolScene::ReadoutLines(int id, const std::string& name, const std::string& hex,
                                                    float volume, const std::string& unit) {
  // The ids run through 24 palette entries starting at 1: id 24 gives 24 and id 25 gives 1 again.
  const std::string swatch = hex.empty() ? GetHexString(((id - 1) % kRoiReadoutPalette) + 1) : hex;
  // One decimal, as the readout has room for; a mask too small to reach
  // 0.05 units reads in two significant digits, not as an empty 0.0.
  const bool small = volume > 0.0f && volume < 0.05f;
  // Large enough for any finite float: the largest has 39 digits before the point, and the markup
  // adds 16 characters.
  char volumeText[64];
  // For example, 0.034 reads "0.034", while 0.05 takes the other format and reads "0.1".
  std::snprintf(volumeText, sizeof(volumeText), small ? "<c#888888ff>%.2g</c>" : "<c#888888ff>%1.1f</c>",
                static_cast<double>(volume));
  const std::string shownUnit = unit.empty() || unit == "??" ? "units" : unit;
  // The name is joined as typed, never read as a format.
  return {{"<c#" + swatch + ">\u25A0</c>  <b>" + name + "</b>", "Regular", {15.0f, 35.0f}},
          {volumeText, "Small", {15.0f, 55.0f}},
          {"<c#888888ff>3</c>", "Small", {135.0f, 50.0f}},
          {"<c#888888ff>" + shownUnit + "</c>", "Small", {130.0f, 55.0f}}};
}

std::vector<ReadoutLine> RoiToolScene::CurrentLines() const {
  VoxelProject* const project = GetTool()->GetCore() != nullptr ? GetTool()->GetCore()->GetCurrentProject() : nullptr;
  const ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  // Both the ROI's present lock and the flag from the last refresh are needed. No lines means an
  // empty display.
  if (roi == nullptr || !roi->GetLocked() || !m_readoutLocked) return {};
  const uint16_t id = roi->GetMaskID();
  const float volume = project->GetOctree() != nullptr ? project->GetOctree()->GetMaskedVolumeByID(id) : 0.0f;
  return ReadoutLines(id, roi->GetMaskNameByID(id), roi->GetMaskColorHexStringByID(id), volume,
                      project->GetProjectUnit());
}

void RoiToolScene::DrawReadout() {
  m_readout.Render(CurrentLines());
  m_readoutDirty = false;
}
