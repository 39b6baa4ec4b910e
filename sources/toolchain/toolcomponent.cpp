/*
 * Supplies the neutral defaults a tool component inherits, and the pose helpers it calls. Siblings
 * and the Core are reached through the owning tool at each call, with nothing cached, so m_tool
 * must be valid whenever these helpers run. Controller poses start in tracking space and pass
 * through the Core's VR world transform; the project variant then goes on into model space.
 */
#include "toolchain/toolcomponent.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "core.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/tool.h"

namespace {

// The tip ahead of the controller's position, in tracking space.
constexpr float kControllerTipDistance = 0.07f;

}  // namespace

// Returning false leaves the event unhandled, so queued components of lower priority are still
// offered it.
bool ToolComponent::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) {
  return false;
}

bool ToolComponent::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) {
  return false;
}

bool ToolComponent::OnButtonTouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) {
  return false;
}

bool ToolComponent::OnButtonUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) {
  return false;
}

void ToolComponent::OnControllersChanged(const std::vector<NQ::VR::IControllerPtr>&, NQ::VR::IControllerPtr,
                                         NQ::VR::IControllerPtr) {}

void ToolComponent::Init(const pugi::xml_node&) {}

void ToolComponent::Update(float) {}

bool ToolComponent::IsHidden() const { return true; }

bool ToolComponent::IsUnavailable() const { return false; }

ToolScene* ToolComponent::GetScene() const { return m_tool->GetScene(); }

DefaultToolDevices* ToolComponent::GetDevices() const { return m_tool->GetComponent<DefaultToolDevices>(); }

LinePointerComponent* ToolComponent::GetLinePointer() const { return m_tool->GetComponent<LinePointerComponent>(); }

glm::vec3 ToolComponent::GetControllerTipPosition(NQ::VR::IControllerPtr controller) const {
  if (!controller) return glm::vec3(0.0f);
  const glm::mat4& orientation = controller->GetOrientation();
  // Column 2 is the controller's z axis, so subtracting it moves forward: with an identity
  // orientation and position (1, 1.5, 2) the tip is (1, 1.5, 1.93).
  const glm::vec3 local =
      controller->GetPosition() + glm::vec3(orientation[3]) - kControllerTipDistance * glm::vec3(orientation[2]);
  const Core* const core = m_tool->GetCore();
  return core != nullptr ? core->GetVRWorldTransform()->TransformPoint(local) : local;
}

glm::vec3 ToolComponent::GetControllerTipPositionInProject(NQ::VR::IControllerPtr controller) const {
  const Core* const core = m_tool->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr || project->GetTransformation() == nullptr) return glm::vec3(0.0f);
  const glm::mat4 model = project->GetTransformation()->GetTransform();
  // Needs an invertible model matrix. With a model that scales by 2 and then shifts z by 1, a
  // world tip of (2, 0, 5) becomes (1, 0, 2).
  return glm::vec3(glm::inverse(model) * glm::vec4(GetControllerTipPosition(std::move(controller)), 1.0f));
}

glm::mat4 ToolComponent::GetControllerWorldMatrix(const NQ::VR::IControllerPtr& controller) const {
  if (!controller) return glm::mat4(1.0f);
  const Core* const core = m_tool->GetCore();
  glm::mat4 local = controller->GetOrientation();
  // Clears any translation in the orientation matrix, since the position is handed over
  // separately.
  local[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  if (core == nullptr) {
    local[3] = glm::vec4(controller->GetPosition(), 1.0f);
    return local;
  }
  return core->GetVRWorldTransform()->TransformPose(local, controller->GetPosition());
}

// Without a controller the matrix is the identity, so the result is (0, 0, -1).
glm::vec3 ToolComponent::GetControllerWorldForward(const NQ::VR::IControllerPtr& controller) const {
  return glm::normalize(-glm::vec3(GetControllerWorldMatrix(controller)[2]));
}

int32_t ToolComponent::ButtonState(const NQ::VR::IControllerPtr& controller, NQ::VR::IController::Button button) {
  if (!controller) return 0;
  const std::vector<int32_t>& buttons = controller->GetButtons();
  // A button beyond the controller's list reads as 0: with three entries, index 3 is not looked
  // up.
  return static_cast<size_t>(button) < buttons.size() ? buttons[static_cast<size_t>(button)] : 0;
}

bool ToolComponent::IsMirrorModeOn() const {
  const Core* const core = m_tool->GetCore();
  return core != nullptr && core->GetWorldState() != nullptr && core->GetWorldState()->GetIsMirrorModeEnabled();
}
