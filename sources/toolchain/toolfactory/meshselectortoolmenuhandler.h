#pragma once
// MeshSelectorToolMenuHandler: the surface tool's wrist menu,
// "MeshSelectorToolMenu.xml". It sets how transparent the current
// project's surfaces are: one slider for all surfaces and one per mesh tag
// (rows from "MeshSelectorItemTemplate.xml" in "mesh_tags_scrollwindow"),
// whether a surface with several tags takes the lowest or the highest of
// their opacities, and all opacities to 0 or 1 at once.
//
// While a slider is dragged everything else hides: the other rows, the
// menu's background, the hand's tool-menu frame and the other views of the
// virtual display (but this hand's tool menu), so that the surfaces can be
// watched; the release shows them again (each view as it was) and stores
// the tag's opacity under "tagOpacities::" + tag. Nothing is stored while
// dragging.
//
// The two hands keep each other current through the mesh manager's menu
// refresh pair (right hand first): a final change here raises the other
// hand's flag, and each hand refreshes its values at its next update.
//
// Actions that need a project do nothing without one. A precedence
// argument that is not a decimal number is refused with a warning.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/tool.h"
#include "toolchain/toolmenuhandler.h"

class GUIElement;
class VoxelProject;

class MeshSelectorToolMenuHandler : public ToolMenuHandler {
 public:
  // The key of the all-surfaces row in the opacity map.
  static const char* const kAllSurfaces;
  static constexpr float kRowPitch = 165.0f;
  static constexpr float kListDragThreshold = 0.3f;

  explicit MeshSelectorToolMenuHandler(Tool* tool);
  ~MeshSelectorToolMenuHandler() override;

  std::unique_ptr<GUIElement> LoadMenu() override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  // Refreshes the values when the other hand asked; rebuilds the list
  // once after the project closed.
  void Update(float seconds) override;

  void RebuildTagList();
  void RefreshTagValues();

 private:
  VoxelProject* CurrentProject() const;
  bool IsRightHand() const { return GetTool()->GetIsRight(); }
  void SetTagOpacity(const NQ::BasicEvents::GUIAction& event);
  void SetPrecedence(const std::string& argument);
  void SetAllOpacities(const std::string& argument);
  void AddTagRow(GUIElement& list, const std::string& tag, float opacity, int position, int count);
  void IsolateTag(const std::string& tag, bool dragging);
  void IsolateDisplayViews(bool dragging);
  void MarkOtherHandMenu() const;

  std::unique_ptr<GUIElement> m_itemTemplate;
  bool m_listCleared = false;
};
