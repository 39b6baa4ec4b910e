#pragma once
// MeshReviewToolMenuHandler: the surface review tool's wrist menu,
// "MeshReviewToolMenu.xml": "begin_mesh_review" starts the review (back to
// the project's base menu, then, once no mesh is still waiting to be taken
// into the set, the stored review points are loaded, the set switches to
// review mode and the review list opens), "select_review_color" sets the
// point colour of the tool's scene (the eraser is the eighth),
// "laser_mode" the logic's laser mode and "color_all_supervoxels" the
// "colorMeshesByLabel" setting.
//
// Without a current project every action does nothing. A colour argument
// that is not a decimal number is refused with a warning.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class MeshReviewToolMenuHandler : public ToolMenuHandler {
 public:
  explicit MeshReviewToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  std::unique_ptr<GUIElement> LoadMenu() override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

 private:
  void BeginReview();
  void SelectColor(const std::string& argument);
};
