#pragma once
// MeshCorrectorToolMenuHandler: the mesh corrector tool's menu,
// "MeshCorrectorToolMenu.xml". The wrist menu's selection action
// ("wrist_selection_action", reaching the handler through bit 0x20)
// cancels the logic's selection; the "mesh_bounded_slice" toggle is
// accepted and changes nothing; other actions are logged. A rebuild of the
// project-dependent menus (a new project) resets the logic to split mode.
// Without the logic component every action does nothing.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class MeshCorrectorToolLogic;

class MeshCorrectorToolMenuHandler : public ToolMenuHandler {
 public:
  explicit MeshCorrectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  bool UsesMaskBit20() const override { return true; }
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void ReloadProjectDependentMenu() override;

 private:
  MeshCorrectorToolLogic* Logic() const;
};
