#pragma once
// StandInMenuHandler: what the tool class registry creates for a menu
// handler class that is not built yet: a menu handler without a menu
// (LoadMenu gives null) that ignores every GUI action. It shares the menu
// handler type id like every handler.
//
// Thread: render thread only.
#include "toolchain/toolmenuhandler.h"

class StandInMenuHandler final : public ToolMenuHandler {
 public:
  explicit StandInMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
};
