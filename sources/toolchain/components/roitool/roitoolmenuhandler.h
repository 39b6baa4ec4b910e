#pragma once
// RoiToolMenuHandler: the ROI tool's menu panel, "RoiToolMenu.xml", with
// four tabs: General (the ROI list, locking, saving, the fixed resolution,
// the mask by number and dilation; RoiToolGeneralTab), Masks (brush
// options, mask stepping, names, visibility and colours; RoiToolMasksTab),
// Meshes (surface extraction and supervoxels; RoiToolMeshesTab) and Proof
// (proofreading sessions and ROIs; RoiToolProofTab). The menu always opens
// on General.
//
// A tab button's action works from any tab; every other action goes to
// the tab shown, and an action of another tab's widget changes nothing.
// Actions ask for a rebuild on the next update (RequestRefresh) or
// rebuild at once (RefreshMenu).
//
// Two hands: each hand's tool has its own handler and panel. A change the
// other hand's panel shows marks that panel through the ROI manager's
// menus-dirty pair (the first flag is the right-hand instance's, the
// second the left's); each handler rebuilds in its update when its own
// flag is set and clears it. Without a project the panel is rebuilt once
// and the mask colour check box is unchecked and disabled.
//
// The list rows of the General tab ("RoiItemTemplate.xml") are registered
// with the hand's tool-menu channel, 8 on the right and 16 on the left,
// so their actions reach this hand's handler only. The mask row template
// ("MaskItemTemplate.xml") is loaded with the row template and kept for
// layouts that list masks. Both load with the first menu: GUI files need
// the GL context that tools made without a display do not have.
//
// Thread: render thread only; prompt answers run later as main-thread
// jobs.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "toolchain/components/roitool/roitoolmenutab.h"
#include "toolchain/toolmenuhandler.h"

class Core;
class DenseVoxelRenderer;
class ROIManager;
class RoiToolLogic;
class VoxelProject;

class RoiToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int kGeneralTab = 0;
  static constexpr int kMasksTab = 1;
  static constexpr int kMeshesTab = 2;
  static constexpr int kProofTab = 3;
  static constexpr int kTabCount = 4;
  static constexpr uint64_t kRightHandChannel = 8;
  static constexpr uint64_t kLeftHandChannel = 16;

  explicit RoiToolMenuHandler(Tool* tool);
  ~RoiToolMenuHandler() override;

  void Update(float seconds) override;
  // A new project: the tool's surface review ends.
  void ReloadProjectDependentMenu() override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  // A copy opens on General too, and the panel kept goes on with its tab.
  std::unique_ptr<GUIElement> LoadMenuCopy() override;

  // Rebuilds every widget of the panel from the current state.
  void RefreshMenu();
  // The panel is rebuilt on the next update.
  void RequestRefresh() { m_refreshRequested = true; }
  // The other hand's panel (or both) rebuilds on its next update; nothing
  // without a project.
  void MarkOtherMenuDirty() const;
  void MarkBothMenusDirty() const;
  // The proofreading session buttons for a session state (0 running, 1
  // paused, 2 none): start usable unless running, stop unless there is no
  // session, pause only while running. Another state changes no button
  // and is logged as a warning.
  void UpdateLoggingButtons(int state);

  int GetCurrentTab() const { return m_currentTab; }
  bool IsRefreshRequested() const { return m_refreshRequested; }
  Core* GetCore() const;
  VoxelProject* CurrentProject() const;
  // The current project's ROI manager; null without one.
  ROIManager* CurrentRoi() const;
  // The current project's renderer while it exists.
  std::shared_ptr<DenseVoxelRenderer> Renderer() const;
  // The open project whose renderer is `bound`, else null: an answer that
  // arrives after its project closed acts on nothing. The renderer lives
  // and dies with its project, and the lock keeps its address from being
  // taken by the renderer of a project opened since.
  VoxelProject* OpenProjectOf(const std::weak_ptr<DenseVoxelRenderer>& bound) const;
  RoiToolLogic* Logic() const;
  uint64_t HandChannel() const;
  const GUIElement* GetRoiItemTemplate() const { return m_roiItemTemplate.get(); }
  const GUIElement* GetMaskItemTemplate() const { return m_maskItemTemplate.get(); }

 private:
  bool SwitchTab(const std::string& action);
  void ResetTabs();
  void ShowTab(int tab);
  RoiMenuState ReadMenuState() const;
  void EmptyRoiList();
  void ShowWithoutProject();
  void ConsumeMenusDirty(ROIManager& roi);

  std::unique_ptr<GUIElement> m_roiItemTemplate;
  std::unique_ptr<GUIElement> m_maskItemTemplate;
  std::array<std::unique_ptr<RoiToolMenuTab>, kTabCount> m_tabs;
  bool m_refreshRequested = false;
  bool m_noProjectShown = false;
  int m_currentTab = kGeneralTab;
};
