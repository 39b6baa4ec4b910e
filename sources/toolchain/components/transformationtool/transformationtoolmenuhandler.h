#pragma once
// TransformationToolMenuHandler: the transformation tool's menu,
// "TransformationToolMenu.xml": the registration mode ("None", then
// "Surfaces" with a project open, then "Projects" with an attached one),
// the project lock and surfaces-only switches, and the buttons that clear
// or confirm the points, reset the transformations (after a prompt) and
// bake the surfaces' alignment into their stored meshes.
//
// Only one hand collects points at a time: choosing a mode on one hand
// asks the other hand's handler, through flags both handlers share (index
// 0 the right hand), to return to mode 0 and select "None" at its next
// update. The two hands' switches follow each other through the logic's
// refresh flags.
//
// Thread: render thread only; a prompt's choice runs later on it and acts
// on the projects open then.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class TransformationTool;

class TransformationToolMenuHandler : public ToolMenuHandler {
 public:
  explicit TransformationToolMenuHandler(Tool* tool);
  ~TransformationToolMenuHandler() override;

  void Update(float seconds) override;
  void ReloadProjectDependentMenu() override;
  // The wrist menu's selection reaches the handler too (bit 0x20).
  bool UsesMaskBit20() const override { return true; }
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // "None" selected when `select`; the pending requests of both hands are
  // dropped.
  void ResetPointSetRadio(bool select);

 private:
  TransformationTool* Logic() const;
  int HandIndex() const;
  void EnablePointSet(const std::string& argument);
  void ConfirmPointSet();
  void ShowClearPrompt();
  void ShowResetPrompt();
  void SaveSurfaceAlignment();
  void ShowSwitches() const;
};
