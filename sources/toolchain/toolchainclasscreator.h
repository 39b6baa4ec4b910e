#pragma once
// ToolchainClassCreator: the tool class registry's entry for one class name:
// adds one component of its class to a tool (Tool::AddComponent, which
// replaces a component of the same type id). ToolchainClassCreatorOf<T> is
// the creator of T; T's constructor takes the owning tool and nothing else.
//
// Ownership: the registry owns its creators; the component belongs to the
// tool and the returned pointer is lent.
// Thread: render thread (the tool factory).
#include "toolchain/tool.h"

class ToolchainClassCreator {
 public:
  virtual ~ToolchainClassCreator() = default;
  virtual ToolComponent* Create(Tool* tool) const = 0;
};

template <class T>
class ToolchainClassCreatorOf final : public ToolchainClassCreator {
 public:
  ToolComponent* Create(Tool* tool) const override { return tool->AddComponent<T>(); }
};
