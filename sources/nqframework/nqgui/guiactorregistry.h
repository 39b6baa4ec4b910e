#pragma once
// GUIActorRegistry: the actor classes a GUI layout may name, each as a
// prototype under its name. The engine's button actors register while the
// library loads, before any layout is read; the GUI loader's element
// parser asks Create for each element's actor.
//
// Thread: registration at load; Create on the render thread. No lock.
#include <map>
#include <memory>
#include <string>

#include "nqframework/nqgui/guiactor.h"

class GUIActorRegistry {
 public:
  static GUIActorRegistry& GetInstance();

  // Logs "Registered GUI actor %s class" and keeps `prototype` under
  // `name`, replacing the prototype of a name registered before.
  void Register(const char* name, std::unique_ptr<GUIActor> prototype);
  // A clone of the prototype registered under `name`; a default actor for
  // a name that is not registered. Owned by the caller.
  std::unique_ptr<GUIActor> Create(const std::string& name) const;
  bool IsRegistered(const std::string& name) const { return m_prototypes.count(name) != 0; }

 private:
  GUIActorRegistry() = default;

  std::map<std::string, std::unique_ptr<GUIActor>> m_prototypes;
};
