/*
 * Turns the controller's pose into a slice request for the main project's DVID grabber and moves,
 * fixes or hides that slice. The button handlers record what is held and act on release, while
 * Update does the continuous work: timing the touchpad hold, following the hand and placing the
 * slice again while the trigger is down. Both paths place it through RequestSliceAtController,
 * which builds the plane with SliceAtController and sets the cut plane beside it. The grabber
 * holds the shared state: whether the slice is shown, and whether scrolling is enabled, which here
 * means that the slice no longer follows the hand.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "projects/dvidgrabber.h"
#include "projects/itransformation.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/components/handsettings.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"
#include "vrselector/vrselector.h"

namespace {

using DVIDSliceButton = NQ::VR::IController::Button;

constexpr float kDVIDPromptVertexSize = 0.0012f;
constexpr float kDVIDPromptLift = 0.01f;
const glm::ivec4 kDVIDPromptWhite(255, 255, 255, 255);

}  // namespace

int DVIDSliceToolLogic::TypeId() { return ComponentTypeIdOf<DVIDSliceToolLogic>(); }

BaseProject* DVIDSliceToolLogic::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetProject() : nullptr;
}

// A null project gives a null grabber, so a caller that has a grabber also knows that its project
// exists.
DVIDGrabber* DVIDSliceToolLogic::GrabberOf(const BaseProject* project) {
  return project != nullptr ? project->GetDVIDGrabber() : nullptr;
}

int DVIDSliceToolLogic::ClampedSliceSize(int size) { return std::clamp(size, kMinSliceSize, kMaxSliceSize); }

bool DVIDSliceToolLogic::IsUnavailable() const {
  const BaseProject* const project = MainProject();
  const DVIDGrabber* const grabber = GrabberOf(project);
  // A project with no grabber at all does not count as unavailable; only a grabber without a
  // server does.
  return grabber != nullptr && !grabber->HasServer();
}

bool DVIDSliceToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  if (button == DVIDSliceButton::Trigger) {
    m_triggerHeld = true;
    return true;
  }
  if (button == DVIDSliceButton::Touchpad) {
    m_touchpadHeld = true;
    // Each press times its hold from zero, so several short presses never add up to a hide.
    m_holdTime = 0.0f;
    return true;
  }
  return false;
}

bool DVIDSliceToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  DVIDGrabber* const grabber = GrabberOf(MainProject());
  if (button == DVIDSliceButton::Trigger) {
    m_triggerHeld = false;
    if (grabber == nullptr) return false;
    // Places the slice once more where the trigger is let go, so even a press and release between
    // two updates places one.
    RequestSliceAtController();
    return true;
  }
  if (button == DVIDSliceButton::Touchpad) {
    m_touchpadHeld = false;
    // Also runs when the touchpad is released after a hold that hid the slice.
    if (grabber != nullptr) grabber->SetScrollEnabled(!grabber->GetScrollEnabled());
  }
  return false;
}

DVIDSlicePlane DVIDSliceToolLogic::SliceAtController(const BaseProject& project) const {
  const Core* const core = GetTool()->GetCore();
  const VRSelector* const selector = core != nullptr ? core->GetVRSelector() : nullptr;
  // Without a Core or a selector the controller's own position is used, not the tip.
  return SliceAtController(project, selector != nullptr && selector->GetCurrentState() == VRSelector::Oculus);
}

DVIDSlicePlane DVIDSliceToolLogic::SliceAtController(const BaseProject& project, bool fromTip) const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const Core* const core = GetTool()->GetCore();
  const ITransformation* const placement = project.GetTransformation();
  // An empty plane is returned when the controller, the Core or the project's transformation is
  // missing.
  if (!controller || core == nullptr || placement == nullptr) return {};
  const glm::mat4& pose = controller->GetOrientation();
  glm::vec3 position = controller->GetPosition();
  if (fromTip) position += glm::vec3(pose * glm::vec4(0.0f, 0.0f, -kOculusTipDistance, 1.0f));
  const glm::vec3 tip = core->GetVRWorldTransform()->TransformPoint(position);
  const glm::mat4 world = core->GetVRWorldTransform()->RotateMatrix(pose);
  // Taking the 3x3 part drops the translation, as the axes are directions and must only be turned.
  // They are normalised afterwards to serve as unit axes.
  const glm::mat3 unscaled(placement->GetInverseUnscaledMatrix());
  const glm::vec3 u = glm::normalize(unscaled * -glm::vec3(world[0]));
  const glm::vec3 v = glm::normalize(unscaled * -glm::vec3(world[2]));
  const glm::vec3 centre = placement->WorldToLocal(tip);
  // The zero fourth component keeps the transform's translation out of the normal.
  const glm::vec3 normal =
      glm::normalize(glm::vec3(placement->GetInverseCorrectedTransform() * glm::vec4(glm::vec3(world[1]), 0.0f)));
  // Each hand has its own setting. A stored 32 is used as 64 and 5000 as 2048.
  const int side =
      ClampedSliceSize(ConfigManager::GetIntVariable(HandSettingName("sliceSize", GetTool()->GetIsRight()).c_str()));
  const float half = 0.5f * static_cast<float>(side);
  DVIDSlicePlane plane;
  plane.centre = centre + half * u + half * v;
  plane.normal = normal;
  plane.width = side;
  plane.height = side;
  plane.firstAxis = u;
  plane.secondAxis = v;
  return plane;
}

void DVIDSliceToolLogic::RequestSliceAtController() {
  BaseProject* const project = MainProject();
  DVIDGrabber* const grabber = GrabberOf(project);
  if (grabber == nullptr || !GetTool()->GetController()) return;
  const DVIDSlicePlane plane = SliceAtController(*project);
  const float distance =
      static_cast<float>(ConfigManager::GetIntVariable(HandSettingName("sliceDist", GetTool()->GetIsRight()).c_str()));
  const float scale = project->GetTransformation() != nullptr ? project->GetTransformation()->GetScale() : 1.0f;
  // sliceDist is in hundredths of a world metre, and dividing by the scale turns it into project
  // units: 50 at a scale of 0.001 gives 0.5 / 0.001 = 500 units along the normal.
  const glm::vec3 through = plane.centre + plane.normal * distance * 0.01f / scale;
  // The expression is zero on the plane and positive on the side the normal points away from. With
  // normal (0, 1, 0) through y = 500, a point at y = 400 gives 100 and one at y = 600 gives -100.
  project->SetCutPlaneObject(glm::vec4(-plane.normal, glm::dot(plane.normal, through)), false);
  grabber->RequestSlice(plane);
  // Fixes the slice where it was placed; while this is off, FollowHand would go on moving it.
  grabber->SetScrollEnabled(true);
  grabber->SetActive(true);
}

void DVIDSliceToolLogic::Update(float seconds) {
  DVIDGrabber* const grabber = GrabberOf(MainProject());
  if (grabber == nullptr) return;
  // Time counts only while a slice is shown, so holding on after the hide does not trigger it
  // again. With updates of 0.016 s the limit is passed on the 63rd, at 1.008 s.
  if (m_touchpadHeld && grabber->IsActive()) m_holdTime += seconds;
  if (m_holdTime > kHideHoldSeconds && grabber->IsActive()) {
    m_holdTime = 0.0f;
    if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController())
      controller->SetHapticPulse(kHidePulseMs, 0);
    grabber->SetActive(false);
  }
  if (!grabber->HasServer()) {
    DrawAddressPrompt();
    return;
  }
  FollowHand(*grabber);
  // Runs after FollowHand, so a slice that was loose is moved first and then replaced by the one
  // at the controller.
  if (m_triggerHeld) RequestSliceAtController();
}

void DVIDSliceToolLogic::FollowHand(DVIDGrabber& grabber) {
  // Measured in project space, the space of the grabber's normal, so the dot product below is a
  // distance in project units.
  const glm::vec3 tip = GetControllerTipPositionInProject(GetTool()->GetController());
  // Whole units only: a hand at rest (or moving less than a unit in a
  // frame) asks the server for nothing.
  const int steps = static_cast<int>(glm::dot(tip - m_lastTip, grabber.GetNormal()));
  if (!grabber.GetScrollEnabled() && steps != 0) grabber.MoveSlice(steps);
  // Updated even while the slice is fixed, so that freeing it does not make it jump by the
  // distance the hand moved in the meantime.
  m_lastTip = tip;
}

void DVIDSliceToolLogic::DrawAddressPrompt() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  Core* const core = GetTool()->GetCore();
  LabelTextureFactory* const labels = core != nullptr ? core->GetLabelTextureFactory() : nullptr;
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  TextEngine& engine = TextEngine::GetInstance();
  // The prompt is left out when there is no controller, label factory or renderer, or before the
  // text engine is initialised.
  if (!controller || labels == nullptr || renderer == nullptr || !engine.IsInitialised()) return;
  // The lift follows the controller's own y axis, so the prompt keeps its place relative to the
  // hand when the hand tilts. The zero fourth component makes it a pure direction.
  const glm::vec3 lift = core->GetVRWorldTransform()->RotateMatrix(controller->GetOrientation()) *
                         glm::vec4(0.0f, kDVIDPromptLift, 0.0f, 0.0f);
  const glm::vec3 position = GetControllerTipPosition(controller) + lift;
  const glm::ivec2 size(kPromptWidth, kPromptHeight);
  renderer->SetBillboardTexture(
      labels->GetLabelTexture(kAddressPrompt, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                              engine.GetFontIndex("ScaleBar"), size, false),
      size, size / 2);
  renderer->AddVertex(position, kDVIDPromptVertexSize, kDVIDPromptWhite);
  renderer->EndBillboards();
}
