#pragma once
// ToolchainRegistry: the component classes the tool definitions file may
// name, each with the creator that adds one to a tool. The process's
// registry is filled while the library loads (the registrar in
// toolchainregistry.cpp), with the 85 classes of RegisterAll in their
// order, and only read afterwards; the tool factory is its user. Names are
// exact: letter case and white space count.
//
// Thread: registration at load; Create on the render thread. No lock.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "toolchain/toolchainclasscreator.h"

class ToolchainRegistry {
 public:
  // The process's registry, complete from load on.
  static ToolchainRegistry& GetInstance();
  // An empty registry of its own (tests fill their own); tools are built
  // with GetInstance().
  ToolchainRegistry() = default;
  ToolchainRegistry(const ToolchainRegistry&) = delete;
  ToolchainRegistry& operator=(const ToolchainRegistry&) = delete;

  // Logs "Registered toolchain class: <name>" and keeps T's creator under
  // the name, replacing the creator registered under it before.
  template <class T>
  void Register(const char* name);
  // The 85 classes of the tool definitions, in their fixed order (first
  // DefaultToolScene, last AutoTrackingToolScene).
  void RegisterAll();
  // Adds one component of the named class to the tool and returns it;
  // null, with the tool unchanged and nothing logged, for a name that is
  // not registered. Neither sets the component up nor rebuilds the tool's
  // dispatch list.
  ToolComponent* Create(Tool* tool, const std::string& name) const;
  bool IsRegistered(const std::string& name) const { return m_creators.count(name) != 0; }
  // Every name registered, in the order of its first registration.
  const std::vector<std::string>& GetNames() const { return m_names; }

 private:
  std::map<std::string, std::unique_ptr<ToolchainClassCreator>> m_creators;
  std::vector<std::string> m_names;
};

template <class T>
void ToolchainRegistry::Register(const char* name) {
  Log(0, "Registered toolchain class: %s", name);
  if (!IsRegistered(name)) m_names.emplace_back(name);
  m_creators[name] = std::make_unique<ToolchainClassCreatorOf<T>>();
}
