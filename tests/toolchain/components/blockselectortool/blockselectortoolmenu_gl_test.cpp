// The block selector tool's menu on both hands of a running application
// with the grey cube (a quadtree of height 1) open: the cell size kept to
// 3 ... 240 with the settings saved only when they change, the level slider
// counted from one and clamped, shown on the other hand at its next update,
// select all and none, the size box, channel arguments that are not the
// project's, and the channel falling back on a project with fewer channels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/greycubeproject.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/blockselectortool/blockselectortoollogic.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// Plays GUI actions straight into the menu handlers of one tool equipped on both hands, then reads
// the outcome from labels, sliders, the settings and the project's block selector. The cell size
// lives in ConfigManager and the level in the project, so both hands work on the same values while
// each hand has its own loaded menu. The acting hand's labels change within the action, and the
// other hand's labels follow once its handler is updated. SetUp therefore has to equip both tools
// before a menu can be loaded.
class BlockSelectorMenuGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("BlockSelectorTool");
    right_ = tool_;
    left_ = app_.GetToolchain()->EquipToolOtherHand("BlockSelectorTool");
    ASSERT_TRUE(left_);
    logic_ = right_->GetComponent<BlockSelectorToolLogic>();
    ASSERT_NE(logic_, nullptr);
    // A known start value, because the setting is global and an earlier test may have left another
    // one.
    ConfigManager::SetFloatVariable(BlockSelectorToolMenuHandler::kCellSizeSetting, 30.0f);
  }
  void TearDown() override {
    // The callback may capture a test's local counter by reference, so it must not outlive the
    // test.
    ConfigManager::SetVariableChangedCallback({});
    menus_.clear();
    right_.reset();
    left_.reset();
    AnnotationToolApplication::TearDown();
  }
  // Replaces the open project by a converted cube with the given number of channels. The counter
  // gives each conversion its own folder name, so a test can open several. `project_` has to
  // follow, since Blocks() reads through it.
  void Open(int channels) {
    auto* const project = new VoxelProject(app_.GetCore());
    project->Init();
    project->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "channels" + std::to_string(++cubes_), channels).c_str(),
        false, false);
    app_.GetCore()->SetProject(project);
    project_ = project;
  }
  // The cast gives null for a handler of another type. Callers dereference the result unchecked,
  // so pass just the two block selector tools.
  static BlockSelectorToolMenuHandler* Handler(const std::shared_ptr<Tool>& tool) {
    return dynamic_cast<BlockSelectorToolMenuHandler*>(tool->GetMenuHandler());
  }
  // The returned pointer is borrowed: `menus_` owns the element until TearDown, which lets a test
  // hold the menus of both hands at once.
  GUIElement* LoadMenu(const std::shared_ptr<Tool>& tool) {
    menus_.push_back(Handler(tool)->LoadMenu());
    return menus_.back().get();
  }
  // Calls the handler directly instead of publishing the event, so the action's effects can be
  // checked on the next line.
  void Act(const std::shared_ptr<Tool>& tool, const std::string& action, const std::string& argument = "",
           float value = 0.0f, bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.state = state;
    Handler(tool)->OnEvent(event);
  }
  static std::string LabelText(GUIElement* menu, const char* name) {
    auto* const label = dynamic_cast<Label*>(menu->FindChild(name));
    return label != nullptr ? label->GetText() : "<none>";
  }
  BlockSelector& Blocks() const { return *project_->GetBlockSelector(); }

  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  BlockSelectorToolLogic* logic_ = nullptr;
  std::vector<std::unique_ptr<GUIElement>> menus_;
};

TEST_F(BlockSelectorMenuGLTest, TheCellSizeStaysInItsRangeAndTheRefreshSavesOnlyACorrection) {
  GUIElement* const menu = LoadMenu(right_);
  EXPECT_EQ(LabelText(menu, "cell_size_value"), "    30\nvoxels");
  EXPECT_EQ(BlockSelectorToolMenuHandler::CellSizeText(30.0f), std::string("    30\nvoxels"));
  const auto cell = [] { return ConfigManager::GetFloatVariable(BlockSelectorToolMenuHandler::kCellSizeSetting); };
  struct Step {
    float before;
    const char* action;
    float after;
  };
  // The steps start on each bound and one short of it: 240 stays, 239 goes up to 240, 3 stays, 4
  // goes down to 3.
  for (const Step& s : {Step{240.0f, "inc_cell_size", 240.0f}, Step{239.0f, "inc_cell_size", 240.0f},
                        Step{3.0f, "dec_cell_size", 3.0f}, Step{4.0f, "dec_cell_size", 3.0f}}) {
    ConfigManager::SetFloatVariable(BlockSelectorToolMenuHandler::kCellSizeSetting, s.before);
    Act(right_, s.action);
    EXPECT_EQ(cell(), s.after) << s.action << " at " << s.before;
    // Read without an Update in between, so the action itself must move the slider.
    EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(menu->FindChild("cell_size_slider"))->GetValue(), s.after);
  }
  int saves = 0;
  ConfigManager::SetVariableChangedCallback([&saves] { ++saves; });
  // The action stores 500 unclamped, which is the first save. One of the four updates below brings
  // it back to 240, the second save, and the remaining ones find nothing to correct.
  Act(right_, "set_cell_size", "", 500.0f);
  EXPECT_EQ(cell(), 500.0f) << "the slider's value is stored as it is";
  EXPECT_EQ(LabelText(menu, "cell_size_value"), "    500\nvoxels");
  for (int frame = 0; frame < 4; ++frame) Handler(right_)->Update(0.011f);
  EXPECT_EQ(cell(), 240.0f);
  EXPECT_EQ(LabelText(menu, "cell_size_value"), "    240\nvoxels");
  EXPECT_EQ(saves, 2) << "one for the action, one for the correction, none for the other refreshes";
  ConfigManager::SetVariableChangedCallback({});
}

TEST_F(BlockSelectorMenuGLTest, TheLevelSliderCountsFromOneIsClampedAndShowsOnTheOtherHandAtItsNextUpdate) {
  GUIElement* const right = LoadMenu(right_);
  GUIElement* const left = LoadMenu(left_);
  // The label is the level plus one: the selector starts at level 1, the cube's highest, and shows
  // 2.
  EXPECT_EQ(LabelText(right, "resolution_level_value"), "2");
  // Selected at level 1, so that the change to level 0 has a selection to carry over to the single
  // block there.
  Blocks().SetCellSelected({1, 1, 0}, true);
  Act(right_, "set_resolution_level", "", 1.0f);
  EXPECT_EQ(Blocks().GetSelectionLevel(), 0);
  EXPECT_EQ(Blocks().GetSelectedNodes(), std::vector<uint64_t>{0}) << "the one block of level 0";
  EXPECT_EQ(LabelText(right, "resolution_level_value"), "1");
  EXPECT_EQ(LabelText(left, "resolution_level_value"), "2") << "not before its update";
  Handler(left_)->Update(0.011f);
  EXPECT_EQ(LabelText(left, "resolution_level_value"), "1");
  // Taken literally, 9 would mean level 8. The selector stops at 1, which the label shows as 2.
  Act(left_, "set_resolution_level", "", 9.0f);
  EXPECT_EQ(Blocks().GetSelectionLevel(), 1) << "the pyramid height";
  // The same hand-over in the other direction: the left hand acted, so the right menu needs the
  // update.
  Handler(right_)->Update(0.011f);
  EXPECT_EQ(LabelText(right, "resolution_level_value"), "2");
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(right->FindChild("resolution_level_slider"))->GetValue(), 2.0f);
}

TEST_F(BlockSelectorMenuGLTest, SelectAllAndNoneTheSizeBoxAndChannelsThatAreNotTheProjectsAreIgnored) {
  LoadMenu(right_);
  Act(right_, "select_all");
  // At level 1 of the quadtree the cube splits into 2 x 2 blocks.
  EXPECT_EQ(Blocks().GetSelectedNodes().size(), 4u);
  Act(right_, "unselect_all");
  EXPECT_TRUE(Blocks().GetSelectedNodes().empty());
  EXPECT_FALSE(Blocks().GetHasSelection());
  Act(right_, "show_size", "", 0.0f, true);
  EXPECT_TRUE(logic_->GetShowSize());
  // One channel leaves 0 as the sole valid index. The list tries an index just past it, a
  // non-number, a negative one, a trailing space and an empty text, and the choice has to stay at
  // 0 for all five.
  for (const char* argument : {"1", "x", "-1", "1 ", ""}) {
    Act(right_, "select_inference_channel", argument);
    EXPECT_EQ(Handler(right_)->GetInferenceChannel(), 0) << '"' << argument << "\" on one channel";
  }
  Act(right_, "select_ml_model", "1");
  EXPECT_EQ(Handler(right_)->GetModel(), BlockSelectorToolMenuHandler::kOrganModel);
}

TEST_F(BlockSelectorMenuGLTest, AChannelBeyondANewProjectsChannelsFallsBackToTheFirst) {
  Open(4);
  GUIElement* const menu = LoadMenu(right_);
  Act(right_, "select_inference_channel", "2");
  // Asserted first, because the fallback to 0 further down would prove nothing if channel 2 had
  // not been taken.
  ASSERT_EQ(Handler(right_)->GetInferenceChannel(), 2);
  Open(2);
  // Channel 2 exists among four (0 to 3) but not among two (0 and 1), so the refresh returns to 0.
  Handler(right_)->RefreshPanel();
  EXPECT_EQ(Handler(right_)->GetInferenceChannel(), 0);
  // Looked up in the menu loaded for the four-channel project, which has to keep the element
  // through the refresh.
  auto* const radio = menu->FindChild("inference_channels_radio_button");
  ASSERT_NE(radio, nullptr);
}

}  // namespace
