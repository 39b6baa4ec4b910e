#pragma once
// SWCToolMenuHandler: the tracing tool's menu, "SWCToolMenu.xml", with two
// tabs. Manual: the node type of new nodes, the hand's assisted-tracing
// channel and patch size, the radius lock, the cut plane, node-type
// editing and Sholl analysis. Assisted: linking mode, the counting points'
// visibility, the helper graph (compute, clear after a prompt) and its
// neighbour radius. Per-hand settings end in "R" or "L" by the tool's
// hand; "swcTypes" ("id:name;id:name...") is shared.
//
// While the helper-graph job runs the graph controls take no input. The
// current tab survives reloading; a project change zeroes both hands'
// channels and clears the helper graph.
//
// Thread: render thread only; the prompt's choice runs later as a
// main-thread job on the project current then.
#include <memory>
#include <string>
#include <vector>

#include "toolchain/toolmenuhandler.h"

class SWCToolLogic;
class VoxelProject;

class SWCToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int kManualTab = 0;
  static constexpr int kAssistedTab = 1;
  static constexpr int kTabCount = 2;

  struct SWCType {
    int id = 0;
    std::string name;
  };

  explicit SWCToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  // The wrist menu's selection reaches the handler too (bit 0x20).
  bool UsesMaskBit20() const override { return true; }
  // Both hands' channels back to none; the helper graph cleared.
  void ReloadProjectDependentMenu() override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  void ResetTabs();
  void ShowTab();
  void SetGraphControlsActive(bool active);
  void RefreshModeCheckboxes();
  int GetCurrentTab() const { return m_currentTab; }

  // "None" and "Ch. 1" to "Ch. 4": channel count + 1 names, at most five.
  static std::vector<std::string> ChannelNames(int channelCount);
  // The entries of "swcTypes"; an id that is not a decimal number reads 0.
  static std::vector<SWCType> ParseSWCTypes(const std::string& types);

 private:
  VoxelProject* CurrentProject() const;
  SWCToolLogic* Logic() const;
  bool HandleManual(const NQ::BasicEvents::GUIAction& event);
  bool HandleAssisted(const NQ::BasicEvents::GUIAction& event);
  void HandleShared(const NQ::BasicEvents::GUIAction& event);
  void SelectNodeType(const std::string& argument);
  void ChooseChannel(const std::string& argument);
  void SetModeWithProject(bool on, int mode);
  void AskToClearNodes();
  void BuildChannelRadio();
  void BuildTypeRadio();
  void SetLabel(const char* name, const std::string& text) const;
  void SetChecked(const char* name, bool checked) const;
  void SetSliderValue(const char* name, float value) const;
  void ColorElement(const char* name, const char* variable) const;
  const char* HandSetting(const char* right, const char* left) const;

  int m_currentTab = kManualTab;
};
