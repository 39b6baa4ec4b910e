#pragma once
// ToolMenuHandler: the menu handler kind of tool component, which owns a
// tool's menu. Every menu handler class shares ToolMenuHandler's type id,
// so a tool has one menu handler at most. Handlers are hidden (never drawn
// as scenes) and keep the other component defaults.
//
// The menu state machine shows the menu on a hand: it loads it
// (LoadMenu), subscribes both GUI listeners with the hand's tool-menu bit
// (0x08 right, 0x10 left) plus 0x20 when UsesMaskBit20 and 0x01 when
// UsesMaskBit01 answer true, and puts LoadMenuCopy's tree into the hand's
// tool panel.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "toolchain/toolcomponent.h"
#include "toolchain/toolmenulistener.h"

class ToolMenuHandler : public ToolComponent, public ToolMenuListener {
 public:
  static int TypeId();

  explicit ToolMenuHandler(Tool* tool) : ToolComponent(tool) {}

  // A second, independent tree of the menu for the caller; the handler
  // keeps the menu it had before.
  virtual std::unique_ptr<GUIElement> LoadMenuCopy();
  // The project changed; menus that show project data rebuild. Nothing
  // here.
  virtual void ReloadProjectDependentMenu();
  virtual bool UsesMaskBit20() const;
  virtual bool UsesMaskBit01() const;
  // The palette of the colour choosers, as colours (RGBA 0..1) and names,
  // in the same order.
  virtual std::vector<glm::vec4> GetColors() const;
  virtual std::vector<std::string> GetColorNames() const;
};
