// The multivariate data tool in a running application: the radial item
// that shows and hides the current source's scatterplot, the tool dimmed
// without columns, and the menu's source steps, its rows and the axis
// choices with their swaps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "support/applicationgltest.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoolmenuhandler.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

class MultivariateDataToolGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone. Without this check the
    // lines below would use an application that may not have started.
    if (HasFatalFailure()) return;
    // The rig is given the application's own core and toolchain, so headset input reaches the same
    // tools and project that the tests inspect.
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "plots");
    tool_ = app_.GetToolchain()->EquipTool("MultivariateDataTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<MultivariateDataToolLogic>();
    handler_ = dynamic_cast<MultivariateDataToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(handler_, nullptr);
    // The None source has no plot, so three plots mean four sources in all, which the stepping
    // test relies on.
    ASSERT_EQ(project_->GetMultivariateDataMap().size(), 3u) << "one plot per source with data";
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    rig_->Frame(0.02f);
  }
  // The rig works on the application's core and toolchain, and the menu's elements belong to its
  // GUI, so both go before the base class takes the application down.
  void TearDown() override {
    menu_.reset();
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  std::shared_ptr<MVD::Visualization> Plot(MVD::DataSource source) const {
    return MultivariateDataToolLogic::PlotOfSource(*project_, source);
  }
  // A set of float columns named `names`, three rows.
  void Fill(MVD::DataSource source, const std::vector<std::string>& names) {
    // `source` must be one that has a plot, since the result of Plot is used unchecked. Replacing
    // the data set also replaces the columns that the axis indices refer to.
    std::vector<MVD::ColumnPtr> columns;
    for (const std::string& name : names) {
      columns.push_back(MVD::MakeColumn(0));
      columns.back()->SetName(name);
    }
    MVD::DataSet set("set", columns);
    // All cells of a row hold the row's number plus one: row 0 is "1" in each column and row 2 is
    // "3".
    for (int row = 0; row < 3; ++row)
      set.AddRow(std::to_string(row), std::vector<std::string>(names.size(), std::to_string(row + 1)));
    Plot(source)->SetDataSet(set);
  }
  void SetSource(MVD::DataSource source) {
    // The source is changed through the multiplayer client, and the assertion confirms that the
    // project took it over. A failure there leaves this helper but does not stop the calling test.
    app_.GetCore()->GetMultiplayerClient()->UpdateMVDSource(static_cast<uint8_t>(source));
    ASSERT_EQ(project_->GetCurrentMultivariateDataSource(), source);
  }
  // Opens the radial menu with the touchpad and chooses its up item.
  void ChooseUpItem() {
    // The stick stays up until a frame after the release, so the direction is still there when the
    // touchpad lets go and the item is chosen. Centring it afterwards gives the next call a
    // neutral start.
    rig_->Press(true, NQ::OpenVR::kAxis0Button);
    rig_->SetStick(true, glm::vec2(0.0f, 0.9f));
    rig_->Frame(0.02f);
    rig_->Frame(0.02f);
    rig_->Unpress(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.02f);
    rig_->SetStick(true, glm::vec2(0.0f));
    rig_->Frame(0.02f);
  }
  std::string UpLabel() const { return GetRadialMenuComponent(tool_.get())->GetItemLabel(RadialDirection::Up); }
  void Act(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  }
  std::string Text(GUIElement* root, const char* name) const {
    // The named child must exist and be a Label, as the cast is not checked.
    return dynamic_cast<Label*>(root->FindChild(name))->GetText();
  }
  // Rows are found by column name in the menu loaded last, so `menu_` must be set. A missing row
  // gives null, which callers can assert on.
  RadioButton* Row(const std::string& column) const {
    GUIElement* const row = menu_->FindChild(column);
    return row != nullptr ? dynamic_cast<RadioButton*>(row->FindChild("radio_button")) : nullptr;
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  MultivariateDataToolLogic* logic_ = nullptr;
  MultivariateDataToolMenuHandler* handler_ = nullptr;
  std::unique_ptr<GUIElement> menu_;
};

TEST_F(MultivariateDataToolGLTest, TheToolIsDimmedUntilAnySourceHasAColumn) {
  EXPECT_TRUE(logic_->IsUnavailable());
  // A single column in one source is enough, and that source need not be the current one.
  Fill(MVD::DataSource::MaskAnnotation, {"area"});
  EXPECT_FALSE(logic_->IsUnavailable());
}

TEST_F(MultivariateDataToolGLTest, TheItemDoesNothingBeforeAPressAndThenHidesAndShowsTheCurrentPlot) {
  SetSource(MVD::DataSource::Annotation);
  Fill(MVD::DataSource::Annotation, {"a", "b"});
  const std::shared_ptr<MVD::Visualization> plot = Plot(MVD::DataSource::Annotation);
  EXPECT_EQ(UpLabel(), "Hide Scatter Plot") << "before any press";
  ASSERT_TRUE(plot->IsEnabled());
  ChooseUpItem();
  EXPECT_FALSE(plot->IsEnabled()) << "the press bound the item to the plot";
  ChooseUpItem();
  // The label is set when the menu opens and not when the item is chosen. The second press found
  // the plot hidden and wrote "Show", the choice then showed the plot, and the text stays until
  // the next press.
  EXPECT_EQ(UpLabel(), "Show Scatter Plot");
  EXPECT_TRUE(plot->IsEnabled());
  SetSource(MVD::DataSource::None);
  // A direct press is enough here, since what is checked is how the press relabels the item and
  // not what choosing it does.
  logic_->OnButtonPress(rig_->GetToolchain().GetRightController(), nullptr, NQ::VR::IController::Touchpad);
  EXPECT_EQ(UpLabel(), "") << "a source without a plot";
}

TEST_F(MultivariateDataToolGLTest, RowsNameEachColumnAndItsNumberAndSit175PointsApart) {
  SetSource(MVD::DataSource::Annotation);
  Fill(MVD::DataSource::Annotation, {"x", "y", "cell_volume", "d", "e"});
  menu_ = handler_->LoadMenu();
  ASSERT_TRUE(menu_);
  EXPECT_EQ(Text(menu_.get(), "label_source"), "Annotation");
  auto* const list = dynamic_cast<ScrollWindow*>(menu_->FindChild("variables_scrollwindow"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetChildCount(), 5u);
  EXPECT_EQ(Text(list->GetChild(0), "var_number"), "1/5");
  EXPECT_EQ(Text(list->GetChild(2), "var_name"), "cell_volume");
  EXPECT_EQ(Text(list->GetChild(4), "var_number"), "5/5");
  // The scroll length follows from the row count: 5 rows of 175 make 875. Row i starts at i * 175,
  // so the third one has its top at 350.
  EXPECT_FLOAT_EQ(list->GetInternalLength(), 5 * 175.0f);
  GUIElement* const third = list->GetChild(2);
  EXPECT_EQ(third->GetName(), "cell_volume");
  // Starting from false makes a row without a top anchor fail as well.
  bool placed = false;
  for (const GUIAnchor& anchor : third->GetAnchors())
    if (anchor.kind == kAnchorTop) placed = anchor.value == 2 * 175.0f;
  EXPECT_TRUE(placed);
}

TEST_F(MultivariateDataToolGLTest, ChoosingAnAxisAnotherColumnHoldsSwapsThemAndColumnsWithUnderscoresWork) {
  SetSource(MVD::DataSource::Annotation);
  Fill(MVD::DataSource::Annotation, {"cell_area", "cell_volume", "c"});
  MVD::Visualization& plot = *Plot(MVD::DataSource::Annotation);
  // SetAxisIndex takes the column and then the axis, with -1 for an empty axis. After these four
  // calls the axes hold [-1, 1, 0, -1].
  plot.SetAxisIndex(-1, 0);
  plot.SetAxisIndex(-1, 3);
  plot.SetAxisIndex(1, 1);  // B on axis 1
  plot.SetAxisIndex(0, 2);  // A on axis 2
  menu_ = handler_->LoadMenu();
  ASSERT_NE(Row("cell_volume"), nullptr);
  // A row's option is its axis plus one, and 0 means no axis: column 1 on axis 1 shows option 2,
  // and column 0 on axis 2 shows option 3.
  ASSERT_EQ(Row("cell_volume")->GetSelectedIndex(), 2);
  ASSERT_EQ(Row("cell_area")->GetSelectedIndex(), 3);
  // The column name is everything after "var_", underscores included. Option 3 is axis 2, which
  // cell_area holds, so cell_area moves to the axis that cell_volume leaves: [-1, 1, 0, -1]
  // becomes [-1, 0, 1, -1].
  Act("var_cell_volume", "3");
  EXPECT_EQ(plot.GetAxisIndex()[2], 1) << "B on axis 2";
  EXPECT_EQ(plot.GetAxisIndex()[1], 0) << "A on axis 1";
  EXPECT_EQ(Row("cell_area")->GetSelectedIndex(), 2) << "A's row shows option 2";
  EXPECT_EQ(plot.GetMenuRefreshFlags(), std::make_pair(true, true));

  // An empty axis for a placed column: the old axis keeps it too.
  Row("c")->Select(0);
  // Column c is put on axis 0 behind the menu's back, so its row is then set to option 1 by hand.
  // The handler takes a column's old axis from what the row shows.
  plot.SetAxisIndex(2, 0);
  Row("c")->Select(1);
  // Axis 3 is empty, so there is no column to swap back and axis 0 is left alone: the axes go from
  // [2, 0, 1, -1] to [2, 0, 1, 2].
  Act("var_c", "4");
  EXPECT_EQ(plot.GetAxisIndex()[3], 2);
  EXPECT_EQ(plot.GetAxisIndex()[0], 2);

  // The event does not move the row's own selection, which still shows option 1. Axis 0 is
  // therefore the one emptied, and c stays on axis 3.
  Act("var_c", "0");
  EXPECT_EQ(plot.GetAxisIndex()[0], -1) << "option 0 empties the axis the row showed";
  Act("var_c", "x");
  EXPECT_EQ(plot.GetAxisIndex()[3], 2) << "a word is no option";
}

TEST_F(MultivariateDataToolGLTest, SourceStepsWrapAndLeaveOnePlotInTheScene) {
  menu_ = handler_->LoadMenu();
  SetSource(MVD::DataSource::None);
  // Stepping back from None wraps round to the last source, and the label of the menu already open
  // follows.
  Act("previous_source");
  EXPECT_EQ(project_->GetCurrentMultivariateDataSource(), MVD::DataSource::MaskAnnotation);
  EXPECT_EQ(Text(menu_.get(), "label_source"), "Mask Annotation");
  menu_ = handler_->LoadMenu();
  EXPECT_EQ(Text(menu_.get(), "label_source"), "Masks Annotations");
  ObjectScene& scene = *app_.GetCore()->GetObjectScene();
  const size_t before = scene.GetObjectCount("Default");
  // Eight steps are two full rounds of the four sources, so the tool ends on the source it began
  // with. The object count can then be compared directly, and a plot left behind on the way would
  // raise it.
  for (int step = 0; step < 8; ++step) Act("next_source");
  EXPECT_EQ(project_->GetCurrentMultivariateDataSource(), MVD::DataSource::MaskAnnotation);
  EXPECT_EQ(scene.GetObjectCount("Default"), before) << "each step takes the old plot out";
}

}  // namespace
