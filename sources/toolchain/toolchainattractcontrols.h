#pragma once
// ToolchainAttractControls: the attract loop's controls that the toolchain
// serves: restoring the hands' default tools when exhibit mode starts. The
// other controls keep their defaults until their services exist.
//
// Ownership: the toolchain is held weakly, so the controls may outlive it.
// Render thread only.
#include <memory>

#include "attractloopcontrols.h"

class Toolchain;

class ToolchainAttractControls : public AttractLoopControls {
 public:
  explicit ToolchainAttractControls(std::weak_ptr<Toolchain> toolchain) : m_toolchain(std::move(toolchain)) {}

  void RestoreDefaultTools() override;

 private:
  std::weak_ptr<Toolchain> m_toolchain;
};
