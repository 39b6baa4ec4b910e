/*
 * Fills the menu panel with one row for each column of the current plot and turns button actions
 * into changes of that plot. Actions enter through OnEvent and go to ChooseAxis or StepSource;
 * choosing an axis, or reaching a source that has a plot, leads on to FinishChange, which rebuilds
 * the plot and raises its refresh flags. Update reads those flags later and either moves the
 * existing radio buttons or builds the rows anew. The axes live in the plot and the source in the
 * project, while the handler remembers just which source its rows were made for.
 */
#include "toolchain/components/multivariatedatatool/multivariatedatatoolmenuhandler.h"

#include <charconv>
#include <tuple>
#include <vector>

#include "core.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kPlotVariablePrefix = "var_";
constexpr const char* kPlotSceneName = "Default";
constexpr uint64_t kPlotRightHandChannel = 8;
constexpr uint64_t kPlotLeftHandChannel = 16;
// Option 0 for no axis plus one option for each of the four axis components, so option n stands
// for axis n - 1.
constexpr int kPlotOptionCount = 5;

// Finds a row by the column name that RebuildVariableList gave it. Null covers a missing menu, a
// missing row and a child of another type alike, so callers test the result and carry on without a
// radio.
RadioButton* PlotRowRadio(GUIElement* menu, const std::string& column) {
  GUIElement* const row = menu != nullptr ? menu->FindChild(column) : nullptr;
  return row != nullptr ? dynamic_cast<RadioButton*>(row->FindChild("radio_button")) : nullptr;
}

int PlotColumnIndex(const MVD::Visualization& plot, const std::string& name) {
  const std::vector<MVD::ColumnPtr>& columns = plot.GetDataSet().GetColumns();
  // Null entries are passed over but still counted, which keeps the result usable as an index into
  // GetColumns(). With two columns of one name the lower index is returned.
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] != nullptr && columns[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::string MultivariateDataToolMenuHandler::SourceNameAtLoad(int source) {
  static const char* const kNames[kSourceCount] = {"None", "Annotation", "Mask Statistics", "Masks Annotations"};
  return source >= 0 && source < kSourceCount ? kNames[source] : "";
}

std::string MultivariateDataToolMenuHandler::SourceNameAfterStep(int source) {
  static const char* const kNames[kSourceCount] = {"None", "Annotation", "Mask Statistics", "Mask Annotation"};
  return source >= 0 && source < kSourceCount ? kNames[source] : "";
}

int MultivariateDataToolMenuHandler::SelectedOption(const MVD::Visualization& plot, const std::string& name) {
  const glm::ivec4 axes = plot.GetAxisIndex();
  const std::vector<MVD::ColumnPtr>& columns = plot.GetDataSet().GetColumns();
  for (int axis = 0; axis < 4; ++axis) {
    const int column = axes[axis];
    // An axis can hold -1 for no column, so both bounds are tested before the lookup. With axes
    // (2, -1, 0, -1), the name of column 0 is met at axis 2 and gives option 3.
    if (column >= 0 && column < static_cast<int>(columns.size()) && columns[column] != nullptr &&
        columns[column]->GetName() == name)
      return axis + 1;
  }
  return 0;
}

// A non-null result also proves that the Core exists, which is why code that runs after this check
// uses GetCore() without testing it again.
VoxelProject* MultivariateDataToolMenuHandler::MainProject() const {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  return main != nullptr ? BaseProject::ToVoxelProject(main) : nullptr;
}

std::shared_ptr<MVD::Visualization> MultivariateDataToolMenuHandler::CurrentPlot(const VoxelProject& project) const {
  return MultivariateDataToolLogic::PlotOfSource(project, project.GetCurrentMultivariateDataSource());
}

void MultivariateDataToolMenuHandler::SetSourceLabel(const std::string& text) const {
  SetMenuLabelText(GetMenu(), "label_source", text);
}

std::unique_ptr<GUIElement> MultivariateDataToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MultivariateDataToolMenu.xml");
  // Has to come before the label and list calls below, since they look up their elements through
  // GetMenu(). SetMenu gets a raw pointer; ownership goes to the caller with the returned root.
  SetMenu(root.get());
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr) {
    SetSourceLabel("");
    return root;
  }
  SetSourceLabel(SourceNameAtLoad(static_cast<int>(project->GetCurrentMultivariateDataSource())));
  RebuildVariableList();
  return root;
}

void MultivariateDataToolMenuHandler::ClearVariableList() {
  auto* const container =
      dynamic_cast<ScrollWindow*>(GetMenu() != nullptr ? GetMenu()->FindChild("variables_scrollwindow") : nullptr);
  if (container == nullptr) return;
  // Rows leave the event system before they are destroyed, so that no listener outlives its
  // element.
  container->ForEachChild([](GUIElement* child) { child->UnregisterListeners(); });
  container->DeleteChildren();
}

void MultivariateDataToolMenuHandler::RebuildVariableList() {
  // Clearing comes ahead of the early returns, so a missing project, a source without a plot or an
  // empty data set leaves an empty list and not the rows of an earlier source.
  ClearVariableList();
  auto* const container =
      dynamic_cast<ScrollWindow*>(GetMenu() != nullptr ? GetMenu()->FindChild("variables_scrollwindow") : nullptr);
  const VoxelProject* const project = MainProject();
  // Held for the whole function: the columns reference taken below points into this plot's data
  // set.
  const std::shared_ptr<MVD::Visualization> plot = project != nullptr ? CurrentPlot(*project) : nullptr;
  if (container == nullptr || !plot || plot->GetDataSet().IsEmpty()) return;
  const std::unique_ptr<GUIElement> pattern = GUILoader::GetInstance().LoadDOC("MultivariateDataItemTemplate.xml");
  if (pattern == nullptr) return;
  const std::vector<MVD::ColumnPtr>& columns = plot->GetDataSet().GetColumns();
  const size_t count = columns.size();
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  for (size_t i = 0; i < count; ++i) {
    const std::string name = columns[i] != nullptr ? columns[i]->GetName() : std::string();
    std::unique_ptr<GUIElement> item = pattern->Clone();
    SetMenuLabelText(item.get(), "var_name", name);
    SetMenuLabelText(item.get(), "var_number", std::to_string(i + 1) + "/" + std::to_string(count));
    if (auto* const radio = dynamic_cast<RadioButton*>(item->FindChild("radio_button"))) {
      radio->SetAction(kPlotVariablePrefix + name);
      // Starts the radio on the axis the column holds now. The labels are five empty strings, one
      // for each option.
      radio->Build({1, kPlotOptionCount}, SelectedOption(*plot, name), std::vector<std::string>(kPlotOptionCount),
                   glm::vec4(-1.0f));
    }
    item->ClearAnchors();
    // Rows are placed by hand from the row index: the third row (i = 2) starts at 350 points and
    // is 175 high.
    const float top = kRowPitch * static_cast<float>(i);
    for (const auto& [kind, unit, value] : {std::tuple{kAnchorLeft, kUnitAbsolute, 0.0f},
                                            {kAnchorRight, kUnitAbsolute, 0.0f},
                                            {kAnchorTop, kUnitPoints, top},
                                            {kAnchorHeight, kUnitPoints, kRowPitch}})
      item->AddAnchor(kind, unit, value);
    if (GUIElement* const root = item->FindChild("item_root")) root->SetName(name);
    // PlotRowRadio searches for the row under this name, so it has to stay equal to the column's
    // name.
    item->SetName(name);
    if (events != nullptr)
      item->RegisterListeners(events, GetTool()->GetIsRight() ? kPlotRightHandChannel : kPlotLeftHandChannel);
    container->AddChild(std::move(item));
  }
  // The scrollable length covers all rows, null columns included: 4 columns give 700 points.
  container->SetInternalLength(kRowPitch * static_cast<float>(count));
  container->SetItemSpacing(kRowPitch);
}

// Moves the radios of rows that already exist, which is enough while the source is the same and
// only axes have changed.
void MultivariateDataToolMenuHandler::SyncVariableRadios(const MVD::Visualization& plot) {
  for (const MVD::ColumnPtr& column : plot.GetDataSet().GetColumns()) {
    if (column == nullptr) continue;
    if (RadioButton* const radio = PlotRowRadio(GetMenu(), column->GetName()))
      radio->Select(SelectedOption(plot, column->GetName()));
  }
}

void MultivariateDataToolMenuHandler::Update(float) {
  VoxelProject* const project = MainProject();
  if (project == nullptr) {
    ClearVariableList();
    SetSourceLabel("");
    return;
  }
  const std::shared_ptr<MVD::Visualization> plot = CurrentPlot(*project);
  if (!plot) return;
  const std::pair<bool, bool> dirty = plot->GetMenuRefreshFlags();
  // The first flag belongs to the right hand and the second to the left. Without a raised flag for
  // this hand the list is left alone, so the rows are not rebuilt on each update.
  if (!(GetTool()->GetIsRight() ? dirty.first : dirty.second)) return;
  const int source = static_cast<int>(project->GetCurrentMultivariateDataSource());
  // The rows can be kept only if they were made for this source and no step was taken since.
  // LoadMenu does not set m_listSource, so the first flagged update after loading rebuilds the
  // list for a source other than 0.
  if (!m_sourceChanged && m_listSource == source) {
    SyncVariableRadios(*plot);
  } else {
    RebuildVariableList();
    m_sourceChanged = false;
    m_listSource = source;
  }
  plot->SetMenuRefreshFlags(false, false);
}

void MultivariateDataToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  VoxelProject* const project = MainProject();
  if (project == nullptr) return;
  const std::string prefix = kPlotVariablePrefix;
  // Only the leading prefix is cut off: "var_cell_volume" yields the column "cell_volume". An
  // action shorter than the prefix compares unequal and falls through to the source buttons.
  if (event.action.compare(0, prefix.size(), prefix) == 0) {
    if (const std::shared_ptr<MVD::Visualization> plot = CurrentPlot(*project))
      ChooseAxis(event.action.substr(prefix.size()), event.argument, *plot);
  } else if (event.action == "next_source") {
    StepSource(1, *project);
  } else if (event.action == "previous_source") {
    StepSource(-1, *project);
  }
}

void MultivariateDataToolMenuHandler::ChooseAxis(const std::string& column, const std::string& option,
                                                 MVD::Visualization& plot) {
  const bool right = GetTool()->GetIsRight();
  plot.SetMenuRefreshFlags(!right, right);
  RadioButton* const radio = PlotRowRadio(GetMenu(), column);
  const int previous = radio != nullptr ? radio->GetSelectedIndex() : 0;
  int value = 0;
  const auto parsed = std::from_chars(option.data(), option.data() + option.size(), value);
  // The whole argument must be a number: "3" passes, while an empty text or "3x" is dropped.
  if (parsed.ec != std::errc() || parsed.ptr != option.data() + option.size()) return;
  if (value == 0) {
    if (previous > 0) plot.SetAxisIndex(-1, previous - 1);
    return;
  }
  // Keeps axis within 0 to 3, the valid components of the axis index read below.
  if (value < 1 || value > 4) return;
  const int axis = value - 1;
  const int chosen = PlotColumnIndex(plot, column);
  if (chosen >= 0) {
    // Swaps the axes if another column holds the chosen one. Say A reports option 1 and B holds
    // axis 2: choosing option 3 for A sets B's radio to 1, puts B on axis 0 and then A on axis 2.
    // If A had no axis, previous is 0, so B's radio goes to 0 and A simply replaces B.
    const int holder = plot.GetAxisIndex()[axis];
    if (holder != -1) {
      const MVD::ColumnPtr& held = plot.GetDataSet().GetColumns()[holder];
      if (RadioButton* const other = held != nullptr ? PlotRowRadio(GetMenu(), held->GetName()) : nullptr)
        other->Select(previous);
      if (previous > 0) plot.SetAxisIndex(holder, previous - 1);
    }
    plot.SetAxisIndex(chosen, axis);
  }
  FinishChange(plot);
}

void MultivariateDataToolMenuHandler::StepSource(int delta, VoxelProject& project) {
  Core* const core = GetTool()->GetCore();
  const int old = static_cast<int>(project.GetCurrentMultivariateDataSource());
  // The old plot's frame object is taken out of the scene before the plot is cleared.
  if (const std::shared_ptr<MVD::Visualization> oldPlot = CurrentPlot(project)) {
    if (ObjectScene* const scene = core->GetObjectScene())
      scene->RemoveObject(oldPlot->GetFrameObject(), kPlotSceneName);
    oldPlot->Clear();
  }
  // Adding kSourceCount keeps the left side of % from going negative: stepping back from 0 gives
  // (0 - 1 + 4) % 4 = 3, and stepping on from 3 gives 0.
  const int next = (old + delta + kSourceCount) % kSourceCount;
  if (MultiplayerClient* const client = core->GetMultiplayerClient())
    client->UpdateMVDSource(static_cast<uint8_t>(next));
  SetSourceLabel(SourceNameAfterStep(next));
  if (next == static_cast<int>(MVD::DataSource::MaskStatistics) ||
      next == static_cast<int>(MVD::DataSource::MaskAnnotation))
    project.GetOctree()->SetCountVolume(true);
  // Looked up by the new number and not through CurrentPlot, so the result does not depend on
  // which source the project reports at this moment.
  const std::shared_ptr<MVD::Visualization> plot =
      MultivariateDataToolLogic::PlotOfSource(project, static_cast<MVD::DataSource>(next));
  // Makes the next flagged Update rebuild the rows, as the columns of another source have other
  // names.
  m_sourceChanged = true;
  if (plot) FinishChange(*plot);
}

void MultivariateDataToolMenuHandler::FinishChange(MVD::Visualization& plot) const {
  Core* const core = GetTool()->GetCore();
  if (MultiplayerClient* const client = core->GetMultiplayerClient()) {
    client->UpdateMVDTransform(plot.GetFrameTransform());
    client->UpdateMVDAxisIndex(plot.GetAxisIndex());
  }
  if (ObjectScene* const scene = core->GetObjectScene()) {
    // Taken out first so that the plot is listed once however often it
    // was added.
    scene->RemoveObject(plot.GetFrameObject(), kPlotSceneName);
    scene->AddObject(plot.GetFrameObject(), kPlotSceneName);
  }
  plot.Rebuild();
  // Raised for both hands and after the rebuild; this replaces the one-hand flags that ChooseAxis
  // set at its start.
  plot.SetMenuRefreshFlags(true, true);
}
