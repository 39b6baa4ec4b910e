/*
 * Offers a radial menu item that shows or hides the scatter plot of the project's current data
 * source. Update puts a first item in place, and each touchpad press rebuilds it from the plot's
 * state at that moment. The item's callback holds the plot itself, so a later selection acts on
 * the plot found at the press.
 */
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"

#include "core.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kPlotIconFiles[] = {"show.pvr", "hide.pvr"};
// Not an index into m_icons; SetPlotItem tests for it before indexing and passes no icon.
constexpr int kPlotNoIcon = -1;
constexpr int kPlotSourceCount = 4;

}  // namespace

int MultivariateDataToolLogic::TypeId() { return ComponentTypeIdOf<MultivariateDataToolLogic>(); }

// Null stands both for a source without an entry and for an entry without a plot, so callers need
// one test.
std::shared_ptr<MVD::Visualization> MultivariateDataToolLogic::PlotOfSource(const VoxelProject& project,
                                                                            MVD::DataSource source) {
  const VoxelProject::MultivariateDataMap& plots = project.GetMultivariateDataMap();
  const auto found = plots.find(source);
  return found != plots.end() ? found->second : nullptr;
}

void MultivariateDataToolLogic::SetPlotItem(int icon, std::function<void()> choose, const std::string& label) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Set only after the menu was found, so Update keeps trying until the component exists.
  m_itemSet = true;
  LoadToolIcons(kPlotIconFiles, m_icons.data(), kIconCount);
  menu->SetItemIcon(RadialDirection::Up, icon == kPlotNoIcon ? nullptr : m_icons[icon]);
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, std::move(choose));
  menu->SetItemLabel(RadialDirection::Up, label);
}

void MultivariateDataToolLogic::Update(float) {
  // The first item is a placeholder whose selection does nothing; the first touchpad press with a
  // project replaces it.
  if (!m_itemSet)
    SetPlotItem(
        kHideIcon, [] {}, "Hide Scatter Plot");
}

bool MultivariateDataToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                              NQ::VR::IController::Button button) {
  if (button != NQ::VR::IController::Touchpad) return false;
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr) return false;
  std::shared_ptr<MVD::Visualization> plot = PlotOfSource(*project, project->GetCurrentMultivariateDataSource());
  if (!plot)
    SetPlotItem(kPlotNoIcon, {}, "");
  else if (plot->IsEnabled())
    SetPlotItem(
        kHideIcon, [plot] { plot->SetEnabled(false); }, "Hide Scatter Plot");
  else
    SetPlotItem(
        kShowIcon, [plot] { plot->SetEnabled(true); }, "Show Scatter Plot");
  // False even after the item was rebuilt, unlike a press that is reported as handled.
  return false;
}

bool MultivariateDataToolLogic::IsUnavailable() const {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  const VoxelProject* const project = main != nullptr ? BaseProject::ToVoxelProject(main) : nullptr;
  if (project == nullptr) return true;
  // One source with data is enough, whichever is current: if only source 2 has a filled plot, the
  // loop ends there and the tool is available.
  for (int source = 0; source < kPlotSourceCount; ++source) {
    const std::shared_ptr<MVD::Visualization> plot = PlotOfSource(*project, static_cast<MVD::DataSource>(source));
    if (plot && !plot->GetDataSet().IsEmpty()) return false;
  }
  return true;
}
