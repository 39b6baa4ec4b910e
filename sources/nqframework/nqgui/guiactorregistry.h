#pragma once
// GUIActorRegistry: the actor classes a GUI layout may name, each as a
// prototype under its name. The engine's button actors register in the
// process's registry while the library loads, before any layout is read;
// the GUI loader's element parser asks Create for each element's actor.
//
// Thread: registration at load; Create on the render thread. No lock.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqgui/guiactor.h"

class GUIActorRegistry {
 public:
  // The process's registry, the engine's button actors in it from load on.
  static GUIActorRegistry& GetInstance();
  // An empty registry of its own; layouts are read with GetInstance().
  GUIActorRegistry() = default;

  // Registers the engine's five button actors, in this order:
  // SlidingButton, HighlightGrowButton, VRSelectorButtom, NavBarButton,
  // TransparentBackgroundButton.
  void RegisterButtonActors();
  // Logs "Registered GUI actor %s class" and keeps `prototype` under
  // `name`, replacing the prototype of a name registered before.
  void Register(const char* name, std::unique_ptr<GUIActor> prototype);
  // A clone of the prototype registered under `name`; a default actor for
  // a name that is not registered. Owned by the caller.
  std::unique_ptr<GUIActor> Create(const std::string& name) const;
  bool IsRegistered(const std::string& name) const { return m_prototypes.count(name) != 0; }
  // Every name registered, in the order of its first registration.
  const std::vector<std::string>& GetNames() const { return m_names; }

 private:
  std::map<std::string, std::unique_ptr<GUIActor>> m_prototypes;
  std::vector<std::string> m_names;
};
