#include "toolchain/toolcomponent.h"

#include "toolchain/tool.h"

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
