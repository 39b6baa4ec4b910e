#pragma once
// PointTracerToolMenuHandler: the point tracer tool's menu,
// "PointTracerToolMenu.xml", whose colour group picks the trace the
// trigger sets (choosing a colour leaves the eraser). An argument that is
// not a decimal 0 to 7 is ignored.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class PointTracerToolMenuHandler : public ToolMenuHandler {
 public:
  explicit PointTracerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  // Selects the entry in the colour group; nothing without the group.
  void SelectColor(int index) const;
};
