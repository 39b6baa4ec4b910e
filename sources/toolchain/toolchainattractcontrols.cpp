#include "toolchain/toolchainattractcontrols.h"

#include "toolchain/toolchain.h"

void ToolchainAttractControls::RestoreDefaultTools() {
  if (const std::shared_ptr<Toolchain> toolchain = m_toolchain.lock()) toolchain->RestoreDefaultTools();
}

void ToolchainAttractControls::SetPlayIntroSequence(bool play) {
  if (m_keyFrames != nullptr) m_keyFrames->SetPlayIntroSequence(play);
}

void ToolchainAttractControls::RestartCameraPath() {
  if (m_keyFrames != nullptr) m_keyFrames->RestartCameraPath();
}

void ToolchainAttractControls::SetDroneEnabled(bool enabled) {
  if (m_drone != nullptr) m_drone->SetDroneEnabled(enabled);
}
