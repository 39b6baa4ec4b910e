#pragma once
// CoordinateToolMenuHandler: the coordinate tool's menu,
// "CoordinateToolMenu.xml", which only explains the tool; none of its
// actions is handled.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class CoordinateToolMenuHandler : public ToolMenuHandler {
 public:
  explicit CoordinateToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
};
