/*
 * Passes each attract-loop request on to the object that can carry it out, and silently does
 * nothing when that object is absent, so the caller gets no sign of it. The menu, display and
 * project are fetched from the Core anew at each call, so none of their pointers is kept between
 * calls.
 */
#include "toolchain/toolchainattractcontrols.h"

#include "core.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

void ToolchainAttractControls::RestoreDefaultTools() {
  // The locked pointer keeps the toolchain alive until the call returns; once it has expired,
  // nothing is restored.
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

void ToolchainAttractControls::CloseMenu() {
  MenuStateMachine* menus = m_core != nullptr ? m_core->GetMenuStateMachine() : nullptr;
  if (menus != nullptr) menus->SetIsMenuOpen(false, true);
}

// The views that hold menu panels, so that none is left open for visitors.
void ToolchainAttractControls::HideMenuViews() {
  VirtualDisplay* display = m_core != nullptr ? m_core->GetVirtualDisplay() : nullptr;
  if (display == nullptr) return;
  for (int view : {2, 4, 3, 5}) display->SetViewVisible(view, false);
}

void ToolchainAttractControls::SetFoveated(bool foveated) {
  VoxelProject* project = m_core != nullptr ? BaseProject::ToVoxelProject(m_core->GetProject()) : nullptr;
  // Two conditions give null here: no voxel project, or a renderer that has already gone.
  // Otherwise the shared pointer holds the renderer through the switch below.
  const std::shared_ptr<DenseVoxelRenderer> renderer = project != nullptr ? project->GetDVR().lock() : nullptr;
  if (renderer != nullptr) renderer->SetFoveated(foveated);
}
