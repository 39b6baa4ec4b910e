#pragma once
// MultivariateDataToolLogic: the multivariate data tool's logic. Its one
// radial item (up) shows or hides the scatterplot of the current project's
// current data source: each touchpad press binds the item to the plot that
// is current then ("Hide Scatter Plot" while it shows, "Show Scatter Plot"
// while hidden, blank for a source without a plot), so a choice acts on
// that plot even if the source changes before it. Until the first press
// the item reads "Hide Scatter Plot" and does nothing.
//
// The tool is unavailable (dimmed in the tool menus) while the Core's main
// project is not a voxel project or none of its four sources has a data
// column.
//
// Thread: render thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class VoxelProject;
namespace MVD {
class Visualization;
enum class DataSource : int32_t;
}  // namespace MVD

class MultivariateDataToolLogic : public ToolComponent {
 public:
  static int TypeId();

  explicit MultivariateDataToolLogic(Tool* tool) : ToolComponent(tool) {}

  // Touchpad only; never consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Labels the radial item at the first update (after the radial menu has
  // loaded its layout) unless a press came first.
  void Update(float seconds) override;
  bool IsUnavailable() const override;

  // The project's plot of `source`; null when it has none.
  static std::shared_ptr<MVD::Visualization> PlotOfSource(const VoxelProject& project, MVD::DataSource source);

 private:
  enum Icon { kShowIcon, kHideIcon, kIconCount };

  void SetPlotItem(int icon, std::function<void()> choose, const std::string& label);

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  bool m_itemSet = false;
};
