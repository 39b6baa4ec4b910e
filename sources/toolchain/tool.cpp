#include "toolchain/tool.h"

#include <algorithm>

#include "core.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/components/meshmover.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/components/teleportcomponent.h"
#include "toolchain/toolmenuhandler.h"
#include "toolchain/toolscene.h"

namespace {

// kAlways first; among the rest, higher priority first.
bool DispatchesBefore(const std::shared_ptr<ToolComponent>& a, const std::shared_ptr<ToolComponent>& b) {
  const bool aAlways = a->GetInputMode() == ToolComponent::kAlways;
  const bool bAlways = b->GetInputMode() == ToolComponent::kAlways;
  if (aAlways != bAlways) return aAlways;
  return !aAlways && a->GetPriority() > b->GetPriority();
}

}  // namespace

Tool::Tool(Core* core, std::string name) : m_core(core), m_name(std::move(name)) {}

ToolComponent* Tool::GetComponent(int typeId) const {
  if (typeId < 0 || static_cast<size_t>(typeId) >= m_components.size()) return nullptr;
  return m_components[static_cast<size_t>(typeId)].get();
}

ToolScene* Tool::GetScene() const { return GetComponent<ToolScene>(); }

ToolMenuHandler* Tool::GetMenuHandler() const { return GetComponent<ToolMenuHandler>(); }

SwipeControlComponent* Tool::GetSwipeControl() const { return GetComponent<SwipeControlComponent>(); }

DefaultToolObjectMover* Tool::GetObjectMover() const { return GetComponent<DefaultToolObjectMover>(); }

MeshMover* Tool::GetMeshMover() const { return GetComponent<MeshMover>(); }

TeleportComponent* Tool::GetTeleport() const { return GetComponent<TeleportComponent>(); }

void Tool::RebuildDispatchList() {
  m_dispatchList.clear();
  for (const std::shared_ptr<ToolComponent>& component : m_components)
    if (component) m_dispatchList.push_back(component);
  std::sort(m_dispatchList.begin(), m_dispatchList.end(), DispatchesBefore);
}

bool Tool::Dispatch(const Offer& offer) const {
  bool handled = false;
  for (const std::shared_ptr<ToolComponent>& component : m_dispatchList) {
    if (component->GetInputMode() == ToolComponent::kAlways) {
      if (offer(component)) handled = true;
    } else if (component->GetInputMode() == ToolComponent::kQueue) {
      if (handled) return true;
      handled = offer(component);
    }
  }
  return handled;
}

void Tool::SetUpScene() {
  if (!m_sceneSetUpPending) return;
  ToolScene* const scene = GetScene();
  if (scene == nullptr || scene->IsHidden()) return;
  scene->SetMaterialFactory(m_core != nullptr ? m_core->GetMaterialFactory() : nullptr);
  scene->LoadControllerModel(m_isRight);
  m_sceneSetUpPending = false;
}

void Tool::SetNames(const std::string& icon, const std::string& displayName, const std::string& description) {
  m_icon = icon;
  m_displayName = displayName;
  m_description = description;
}

void Tool::GetNames(std::string& icon, std::string& displayName, std::string& description) const {
  icon = m_icon;
  displayName = m_displayName;
  description = m_description;
}
