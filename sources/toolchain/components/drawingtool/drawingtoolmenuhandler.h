#pragma once
// DrawingToolMenuHandler: the drawing tool's menu, "DrawingToolMenu.xml":
// the brush colour radio (also the colour the eraser returns to when the
// grip is let go) and the brush radio, "Plane" (0) or "Cube" (1). Both
// write the current project's DrawingManager for the tool's hand. The
// update keeps the brush radio in step with the manager (the radial
// menu's Swap Brush), and once a menu of the other hand has chosen a
// colour, the colour radio shows this hand's own saved colour.
//
// Without a current project the actions and the update do nothing and the
// radios show entry 0. An argument that is not an entry number is
// ignored.
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class DrawingManager;

class DrawingToolMenuHandler : public ToolMenuHandler {
 public:
  explicit DrawingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void Update(float seconds) override;

  int GetShownBrushType() const { return m_shownBrushType; }

 private:
  DrawingManager* CurrentManager() const;
  void SelectRadio(const char* name, int index) const;

  int m_shownBrushType = 0;
};
