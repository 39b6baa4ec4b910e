/*
 * Keeps a table of named actor prototypes and hands out clones of them. A static object at the end
 * fills the process's registry during static initialisation, so Create works on a finished table
 * and the prototypes themselves never leave it.
 */
#include "nqframework/nqgui/guiactorregistry.h"

#include "nqframework/nqgui/buttonactors.h"
#include "nqframework/nqbase/nqlog.h"

GUIActorRegistry& GUIActorRegistry::GetInstance() {
  // Built on the first call, so it exists even when another file's static initialiser asks for it
  // first.
  static GUIActorRegistry registry;
  return registry;
}

void GUIActorRegistry::RegisterButtonActors() {
  Register("SlidingButton", std::make_unique<SlidingButtonActor>());
  Register("HighlightGrowButton", std::make_unique<HighlightGrowButtonActor>());
  Register("VRSelectorButtom", std::make_unique<HighlightGrowButtonActor>());
  Register("NavBarButton", std::make_unique<NavBarButtonActor>());
  Register("TransparentBackgroundButton", std::make_unique<TransparentBackgroundButtonActor>());
}

void GUIActorRegistry::Register(const char* name, std::unique_ptr<GUIActor> prototype) {
  Log(0, "Registered GUI actor %s class", name);
  // Must run before the assignment below, which would make a new name look registered and keep it
  // out of m_names.
  if (!IsRegistered(name)) m_names.emplace_back(name);
  m_prototypes[name] = std::move(prototype);
}

std::unique_ptr<GUIActor> GUIActorRegistry::Create(const std::string& name) const {
  const auto found = m_prototypes.find(name);
  if (found == m_prototypes.end()) return std::make_unique<DefaultGUIActor>();
  return std::unique_ptr<GUIActor>(found->second->Clone());
}

namespace {

// Registers the engine's actors while the library loads.
struct ButtonActorRegistrar {
  ButtonActorRegistrar() { GUIActorRegistry::GetInstance().RegisterButtonActors(); }
};

const ButtonActorRegistrar g_buttonActorRegistrar;

}  // namespace
