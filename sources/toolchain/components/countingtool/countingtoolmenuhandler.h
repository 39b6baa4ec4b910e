#pragma once
// CountingToolMenuHandler: the counting tool's menu, "CountingToolMenu.xml",
// with three tabs. Manual: the counting colour, the show options and a
// locked ROI around the points; Automated: the automatic counter's
// channel, resolution and kernel (in voxels of the x-y plane on the
// slider, in project units in the setting "autoCountKernel"), the run and
// the deletion of every point (after a prompt); Proofread: the set-up of
// the regions, the stride between visited regions and the session's
// start, save and resume. The current tab survives reloading.
//
// The two hands' handlers keep each other current through the counting
// manager's menus-dirty pair: a change here marks the other hand's flag,
// and each handler rebuilds its panel in its update when its own is set.
// Without a project only the tab switches work.
//
// Thread: render thread only; the delete prompt's choice runs later as a
// main-thread job and acts on the project current then.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class CountingPointManager;
class CountingToolScene;
class CountProofreader;
class VoxelProject;

class CountingToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int kManualTab = 0;
  static constexpr int kAutomatedTab = 1;
  static constexpr int kProofreadTab = 2;
  static constexpr int kTabCount = 3;
  static constexpr float kMaxKernelVoxels = 60.0f;

  explicit CountingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  // The wrist menu's selection reaches the handler too (bit 0x20).
  bool UsesMaskBit20() const override { return true; }
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  int GetCurrentTab() const { return m_currentTab; }
  void RefreshMenu();

 private:
  VoxelProject* CurrentProject() const;
  CountingToolScene* CountingScene() const;
  // The scene's colour, 0 in eraser mode.
  int AutoCountColor() const;
  bool HandleTab(const std::string& action);
  void ResetTabs();
  void ShowTab(int tab);
  void MarkOtherMenuDirty(CountingPointManager& manager) const;
  bool HandleShared(const NQ::BasicEvents::GUIAction& event, VoxelProject& project);
  bool HandleManual(const NQ::BasicEvents::GUIAction& event, VoxelProject& project);
  bool HandleAutomated(const NQ::BasicEvents::GUIAction& event, VoxelProject& project);
  bool HandleProofread(const NQ::BasicEvents::GUIAction& event, VoxelProject& project);
  void CreateRoiWithPoints(VoxelProject& project) const;
  void SetKernel(float voxels, VoxelProject& project);
  void SetProofreadStride(float slider, VoxelProject& project);
  void SetUpProofreading(VoxelProject& project);
  void ResumeProofreading(VoxelProject& project);
  void RefreshManual();
  // The show checkboxes of the Manual tab take the manager's flags.
  void ShowDisplayFlags();
  void RefreshAutomated();
  void RefreshProofread();
  void UpdateProofreadButtons();
  void SetLabel(const char* name, const std::string& text) const;
  void SetChecked(const char* name, bool checked) const;
  void SetSlider(const char* name, float minimum, float maximum, float value) const;
  void SetSliderValue(const char* name, float value) const;
  void ColorElement(const char* name, const char* variable) const;
  void SetButtonUsable(const char* name, bool usable) const;

  int m_currentTab = kManualTab;
};
