#pragma once
// MultivariateDataToolMenuHandler: the multivariate data tool's menu,
// "MultivariateDataToolMenu.xml". It names the current project's current
// data source, steps through the four sources (the old source's plot
// leaves the scene, the new one joins it, and the room is told), and lists
// the current source's columns, one row of "MultivariateDataItemTemplate.xml"
// each, 175 points apart. A row's five options put its column on no axis
// or on one of the plot's four axes (x, y, z, colour); choosing an axis
// another column holds swaps the two columns' axes. After a change the
// plot is rebuilt, its placement and axes go to the room, and the other
// hand's panel re-syncs through the plot's menu-refresh flags.
//
// A row's action is "var_" followed by the column name, so names with
// underscores ("cell_volume") work.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class VoxelProject;
namespace MVD {
class Visualization;
}

class MultivariateDataToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr float kRowPitch = 175.0f;
  static constexpr int kSourceCount = 4;

  explicit MultivariateDataToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // The names of the sources: on loading (3 "Masks Annotations") and
  // after a step (3 "Mask Annotation"); "" for other values.
  static std::string SourceNameAtLoad(int source);
  static std::string SourceNameAfterStep(int source);
  // The radio option of the column named `name`: 1 + the first axis that
  // shows a column of that name, 0 for none.
  static int SelectedOption(const MVD::Visualization& plot, const std::string& name);

 private:
  VoxelProject* MainProject() const;
  std::shared_ptr<MVD::Visualization> CurrentPlot(const VoxelProject& project) const;
  void RebuildVariableList();
  void ClearVariableList();
  void SyncVariableRadios(const MVD::Visualization& plot);
  void ChooseAxis(const std::string& column, const std::string& option, MVD::Visualization& plot);
  void StepSource(int delta, VoxelProject& project);
  void FinishChange(MVD::Visualization& plot) const;
  void SetSourceLabel(const std::string& text) const;

  int m_listSource = 0;
  bool m_sourceChanged = false;
};
