#include "toolchain/toolchainattractcontrols.h"

#include "toolchain/toolchain.h"

void ToolchainAttractControls::RestoreDefaultTools() {
  if (const std::shared_ptr<Toolchain> toolchain = m_toolchain.lock()) toolchain->RestoreDefaultTools();
}
