/*
 * Turns touches on the controller's pad into a radius. A touch starts a rest timer, Update opens
 * the dial once the timer has run out and feeds the pad to the dial pair, and the release clears
 * that state. Dial steps come back through NotifySwipe, which suppresses the swipe handler for the
 * same thumb motion. The readout text is cleared in each Update and rebuilt only while a recorded
 * touch lasts.
 */
#include "toolchain/components/swctool/swctoolscene.h"

#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

constexpr int kSWCSceneDialSteps = 4;
constexpr float kSWCReadoutOffset = 0.075f;
constexpr float kSWCReadoutSize = 0.00025f;
constexpr float kSWCDialMinimumDirection = 0.001f;

}  // namespace

SWCToolScene::SWCToolScene(Tool* tool) : DefaultToolScene(tool) {
  m_dials.steps[0] = kSWCSceneDialSteps;
  m_dials.inertia[0] = true;
  m_dials.steps[kRadiusDial] = kRadiusSteps;
  m_dials.inertia[kRadiusDial] = false;
  m_dials.angle[kRadiusDial] = kRadiusDialStartAngle;
  m_dials.wrap = false;
  // Asks for the dial that is not active: from active index 0 the request is 1, which is
  // kRadiusDial.
  m_dials.requestedIndex = 1 - m_dials.activeIndex;
  m_dials.stepCallback = [this] { NotifySwipe(); };
}

void SWCToolScene::Init(const pugi::xml_node& element) { DefaultToolScene::Init(element); }

bool SWCToolScene::IsRadiusLocked(bool rightHand) {
  return ConfigManager::GetBoolVariable(rightHand ? "lockRadiusR" : "lockRadiusL");
}

void SWCToolScene::NotifySwipe() const {
  if (SwipeControlComponent* const swipe = GetTool()->GetSwipeControl()) swipe->NotifyHandler();
}

// Aims at the middle of the step, away from the borders where rounding could pick a neighbour:
// step 7 gives 2 pi / 50 * 6.5, about 0.817 rad. The step is not range-checked here. GetRadiusStep
// keeps its old value until Update runs the dials, which needs a touched pad and an unlocked
// radius.
void SWCToolScene::SetRadiusStep(int step) {
  m_dials.angle[kRadiusDial] =
      (glm::two_pi<float>() / static_cast<float>(kRadiusSteps)) * (static_cast<float>(step - 1) + 0.5f);
  NotifySwipe();
}

bool SWCToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                 NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, std::move(other), button);
  if (button != NQ::VR::IController::Touchpad || !controller) return false;
  // A touch that begins while the hand is locked is not recorded, so it starts neither the rest
  // timer nor the readout.
  if (IsRadiusLocked(GetTool()->GetIsRight())) return false;
  m_touching = std::move(controller);
  m_restTimer = 0.0f;
  m_activated = false;
  return false;
}

// Does not ask for the lock, so a touch recorded before the radius was locked still ends here.
bool SWCToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                   NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(std::move(controller), std::move(other), button);
  if (button != NQ::VR::IController::Touchpad) return false;
  m_touching.reset();
  m_activated = false;
  m_restTimer = 0.0f;
  m_dials.touching = false;
  return false;
}

void SWCToolScene::Update(float seconds) {
  if (m_touching && !m_activated) m_restTimer += seconds;
  // Runs once per touch, as m_activated then stops the timer. With updates of 0.125 s the timer
  // reads 0.125, 0.25 and 0.375, so the dial starts in the third.
  if (m_restTimer > kRestSeconds && m_touching) {
    m_dials.touching = true;
    glm::vec2 direction = m_touching->GetAxes().empty() ? glm::vec2(0.0f) : m_touching->GetAxes()[0];
    // A thumb at the pad's centre has no direction, and normalising a zero vector would divide by
    // zero, so very short vectors stay as they are.
    if (glm::length(direction) > kSWCDialMinimumDirection) direction = glm::normalize(direction);
    m_dials.lastDirection = direction;
    m_activated = true;
    m_restTimer = 0.0f;
  }
  m_readoutText.clear();
  if (m_touching) DrawReadout();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const bool touched = (ButtonState(controller, NQ::VR::IController::Touchpad) & NQ::VR::kButtonTouched) != 0;
  if (touched && !IsRadiusLocked(GetTool()->GetIsRight())) UpdateTouchpadDials(m_dials, controller, seconds);
}

std::string SWCToolScene::RadiusReadoutText(float radius, const std::string& unit) {
  char text[160];
  std::snprintf(text, sizeof(text), "<c#555555ff><b>Radius:</b></c> %.2f <b>%s</b>", radius, unit.c_str());
  return text;
}

void SWCToolScene::DrawReadout() {
  Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (core == nullptr || core->GetProject() == nullptr || project == nullptr) return;
  const SWCToolGeometry geometry(*project);
  // Step 10 is 0.03 m in the world; with a project scale of 0.01 and a skeleton scale of 1 the
  // readout says 3.00.
  const float radius = static_cast<float>(GetRadiusStep()) * kRadiusStepMetres / geometry.projectScale /
                       geometry.skeletonScale;
  m_readoutText = RadiusReadoutText(radius, project->GetProjectUnit());
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (renderer == nullptr || labels == nullptr || !controller) return;
  TextEngine& text = TextEngine::GetInstance();
  const int font = text.GetFontIndex("Large");
  const glm::ivec2 size = text.IsInitialised() ? text.MeasureString(m_readoutText, glm::ivec4(255), font) : glm::ivec2(0);
  const glm::mat4 pose = GetControllerWorldMatrix(controller);
  // Columns 0 and 2 of the pose are the controller's own x and z axes, so the label follows the
  // hand as it turns.
  const glm::vec3 position = GetControllerTipPosition(controller) + kSWCReadoutOffset * glm::vec3(pose[0]) +
                             kSWCReadoutOffset * glm::vec3(pose[2]);
  renderer->AddVertex(position, kSWCReadoutSize, glm::ivec4(255));
  renderer->SetBillboardTexture(
      labels->GetLabelTexture(m_readoutText, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font, size, false),
      size, size / 2);
  renderer->EndBillboards();
}

void SWCToolScene::DrawHighlight(const NQ::Camera& camera) {
  if (const std::shared_ptr<NQ::SceneNode> model = GetControllerModel())
    PoseDialPairModel(m_dials, model->FindByName("trackpad"), model->FindByName("arrow"));
  DefaultToolScene::DrawHighlight(camera);
}
