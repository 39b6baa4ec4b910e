#pragma once
// CutPlaneToolMenuHandler: the cut-plane tool's menu, "CutPlaneToolMenu.xml",
// with two tabs. Settings: slab clipping, the head slab, the slab width
// (in project units with the voxel unit), the raw-data patch and its size,
// the orthogonal patches, axis snapping, the blade's angle offset and the
// cutting of surfaces and skeletons. Cuts: one row per non-empty plane of
// the main project (from "CutPlaneItemTemplate.xml", at offset 90 i for
// plane i, so empty planes leave gaps) to select or delete it, and the
// show-all switch of the outlines.
//
// The two hands' handlers keep each other current through the refresh
// pair of the project's CutPlaneManager (right hand first): a change here
// raises the other hand's flag, and each handler refreshes in its update
// when its own is raised. Planes are selected and removed on the main
// project's octree while colours and flags follow the current project.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class CutPlane;
class VoxelProject;

class CutPlaneToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int kSettingsTab = 0;
  static constexpr int kCutsTab = 1;
  static constexpr int kTabCount = 2;
  static constexpr float kCutRowPitch = 90.0f;
  static constexpr float kCutListDragThreshold = 0.2f;

  explicit CutPlaneToolMenuHandler(Tool* tool);
  ~CutPlaneToolMenuHandler() override;

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  // Loads the menu and opens the Settings tab.
  std::unique_ptr<GUIElement> LoadMenu() override;

  // For the logic: clamps the width to what the current project allows,
  // shows and stores it for the tool's hand; nothing without a project.
  void SetSlabWidth(float width);
  void SetSlabClippingCheckbox(bool checked);
  void SetPatchCheckbox(bool checked);
  // Refresh at the next update when `changed`; both hands' flags go up.
  void MarkCutsChanged(bool changed);

  void RefreshMenu();
  int GetCurrentTab() const { return m_currentTab; }
  bool NeedsRefresh() const { return m_needsRefresh; }

 private:
  VoxelProject* CurrentProject() const;
  VoxelProject* MainProject() const;
  CutPlane* Logic() const;
  bool IsRightHand() const;
  bool HandleTab(const std::string& action);
  void ResetTabs();
  void OpenTab(int tab);
  void MarkOtherHandMenu() const;
  void Mark();
  void HandleSettings(const NQ::BasicEvents::GUIAction& event);
  void HandleCuts(const NQ::BasicEvents::GUIAction& event);
  void SetAngleOffset(float value);
  void DeleteCut(int index);
  void RefreshCutList();
  void AddCutRow(GUIElement& container, int index, VoxelProject& main);
  void RefreshSettings();
  void ShowSlabWidth(float width) const;
  bool SharedCutMeshesApply() const;
  bool SharedCutMeshes() const;

  std::unique_ptr<GUIElement> m_itemTemplate;
  int m_currentTab = kSettingsTab;
  bool m_needsRefresh = false;
  bool m_refreshedWithoutProject = false;
};
