#pragma once
// Tool: one VR tool on one hand, nothing but a set of components, at most
// one per component type id (so one scene and one menu handler at most).
// The tool factory makes two per tool definition, one per hand, adds the
// components through the tool class registry, sets them up and builds the
// dispatch list; the component set never changes afterwards. The toolchain
// equips it on a hand, offers it controller events (Dispatch), updates its
// components and draws its scene.
//
// Ownership: held by std::shared_ptr (the tool selector's maps); owns its
// components; the Core and the toolchain (weak) are borrowed.
// Destruction releases the texts and name, the owner, the controller, the
// dispatch list and the components, in that order.
//
// Thread: render thread only; no locks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqvr/vrcontroller.h"
#include "toolchain/toolcomponent.h"

class Core;
class DefaultToolObjectMover;
class MeshMover;
class SwipeControlComponent;
class TeleportComponent;
class Toolchain;
class ToolMenuHandler;

class Tool {
 public:
  // Offers one event to one component (its own shared reference); true
  // when the component handled it.
  using Offer = std::function<bool(std::shared_ptr<ToolComponent>)>;

  Tool(Core* core, std::string name);
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // Creates a T owned by this tool into the entry of T's type id, growing
  // the vector as needed and releasing whatever the entry held; the
  // dispatch list is left alone. Returns the new component.
  template <class T>
  T* AddComponent();
  // The component of T's type id, or null (also for an id past the end).
  template <class T>
  T* GetComponent() const {
    return static_cast<T*>(GetComponent(T::TypeId()));
  }
  ToolComponent* GetComponent(int typeId) const;
  ToolScene* GetScene() const;
  ToolMenuHandler* GetMenuHandler() const;
  // The shared locomotion and grabbing components, each null when the
  // tool's definition does not list it.
  SwipeControlComponent* GetSwipeControl() const;
  DefaultToolObjectMover* GetObjectMover() const;
  TeleportComponent* GetTeleport() const;
  // The surface dragger of the surface tool; null when the tool has none.
  MeshMover* GetMeshMover() const;

  // The non-empty components, kAlways ones first (in no defined order),
  // then the others by descending priority (equal priorities in no
  // defined order).
  void RebuildDispatchList();
  // Offers an event along the dispatch list: every kAlways component, and
  // kQueue components until one handles it; none of these sees an event
  // that an earlier component handled. Other modes are skipped. True when
  // something handled it.
  bool Dispatch(const Offer& offer) const;
  // The first-use scene set-up: while pending, and the tool has a scene
  // that is not hidden, gives the scene the Core's material factory, loads
  // the controller model of this tool's hand and clears the pending flag.
  void SetUpScene();

  const std::vector<std::shared_ptr<ToolComponent>>& GetComponents() const { return m_components; }
  const std::vector<std::shared_ptr<ToolComponent>>& GetDispatchList() const { return m_dispatchList; }

  void SetController(NQ::VR::IControllerPtr controller) { m_controller = std::move(controller); }
  const NQ::VR::IControllerPtr& GetController() const { return m_controller; }
  void SetOwner(std::weak_ptr<Toolchain> owner) { m_owner = std::move(owner); }
  const std::weak_ptr<Toolchain>& GetOwner() const { return m_owner; }
  Core* GetCore() const { return m_core; }
  const std::string& GetName() const { return m_name; }

  // Icon path, name shown to the user, description.
  void SetNames(const std::string& icon, const std::string& displayName, const std::string& description);
  void GetNames(std::string& icon, std::string& displayName, std::string& description) const;
  std::vector<std::string> GetNameList() const { return {m_icon, m_displayName, m_description}; }
  const std::string& GetIcon() const { return m_icon; }
  const std::string& GetDisplayName() const { return m_displayName; }
  const std::string& GetDescription() const { return m_description; }

  void SetVoiceCmd(const std::string& voiceCmd) { m_voiceCmd = voiceCmd; }
  const std::string& GetVoiceCmd() const { return m_voiceCmd; }
  void SetOrder(int order) { m_order = order; }
  int GetOrder() const { return m_order; }
  // Which button label set applies (the tool logics set it).
  void SetLabelState(int state) { m_labelState = state; }
  int GetLabelState() const { return m_labelState; }
  // True for the right hand's instance.
  void SetIsRight(bool isRight) { m_isRight = isRight; }
  bool GetIsRight() const { return m_isRight; }
  void SetSceneSetUpPending(bool pending) { m_sceneSetUpPending = pending; }
  // Set by a tool's logic while a modal mode of it runs (the
  // transformation tool's point collection); the toolchain's button
  // gestures do not switch a busy tool away, the menus still do.
  void SetBusy(bool busy) { m_busy = busy; }
  bool IsBusy() const { return m_busy; }
  bool GetSceneSetUpPending() const { return m_sceneSetUpPending; }

 private:
  // Indexed by component type id; empty entries for classes it lacks.
  std::vector<std::shared_ptr<ToolComponent>> m_components;
  std::vector<std::shared_ptr<ToolComponent>> m_dispatchList;
  NQ::VR::IControllerPtr m_controller;
  std::weak_ptr<Toolchain> m_owner;
  Core* m_core;
  std::string m_name;
  std::string m_icon;
  std::string m_displayName;
  std::string m_description;
  std::string m_voiceCmd;
  int m_order = 0;
  int m_labelState = 0;
  bool m_isRight = false;
  bool m_sceneSetUpPending = true;
  bool m_busy = false;
};

template <class T>
T* Tool::AddComponent() {
  const size_t id = static_cast<size_t>(T::TypeId());
  if (id >= m_components.size()) m_components.resize(id + 1);
  auto component = std::make_shared<T>(this);
  T* const added = component.get();
  m_components[id] = std::move(component);
  return added;
}
