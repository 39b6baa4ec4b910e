#pragma once
// DecoratorToolMenuHandler: the decorator tool's menu,
// "DecoratorToolMenu.xml": the colour of new decorations, arrow or box
// mode, and the clearing of all arrows or all boxes of the current project
// behind a prompt ("Delete" clears, "Cancel" changes nothing). Choosing
// the tool in the wrist menu resets the logic to arrows (delete mode stays
// while the grip is held) and drops an anchored start. The logic keeps
// the radios in step when the mode changes from the radial menu
// (SyncMenu).
//
// Thread: render thread only; a prompt's choice runs later as a
// main-thread job and acts on the project current then.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class DecoratorToolLogic;
class DecoratorToolScene;

class DecoratorToolMenuHandler : public ToolMenuHandler {
 public:
  explicit DecoratorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  // The wrist menu's selection reaches the handler too (bit 0x20).
  bool UsesMaskBit20() const override { return true; }
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // The radios after a mode change of the logic (states 0 to 3); nothing
  // before the menu is loaded.
  void SyncMenu(int state);
  int GetColorIndex() const { return m_colorIndex; }

 private:
  DecoratorToolLogic* Logic() const;
  DecoratorToolScene* Scene() const;
  void ShowClearPrompt(bool arrows) const;
  void SelectRadio(const char* name, int index) const;

  int m_colorIndex = 0;
};
