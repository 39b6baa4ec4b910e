/*
 * Turns menu actions into changes of the block selector, the settings and the handler's own
 * choices, and writes the resulting state back to the widgets. LoadMenu hands over the widget
 * tree, in which the refresh methods then look up their elements by name. OnEvent takes the model
 * choice itself and passes other actions to HandleProjectAction once it has a block selector. The
 * resolution level is refreshed only when this hand's dirty flag is set, while channels, cell size
 * and check box are read again from their sources on each update that finds a block selector.
 */
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/blockselectortool/blockselectortoollogic.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

constexpr int kBlockSelectorNoticeMs = 2000;
constexpr int kBlockSelectorWrapWidth = 700;
// The number of labels is also the limit of the channel choice: RefreshChannels offers no more
// channels than there are entries here.
const std::vector<std::string> kBlockSelectorChannelLabels = {"Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
// The radio group's own colour (it then takes "AccentDark").
const glm::vec4 kBlockSelectorDefaultColour(-1.0f);

// Gives null for a missing root, an unknown name or an element of another type, so callers test
// one result for all three.
RadioButton* FindBlockSelectorRadio(GUIElement* root, const char* name) {
  return root != nullptr ? dynamic_cast<RadioButton*>(root->FindChild(name)) : nullptr;
}

float ClampedCellSize(float cell) {
  return std::clamp(cell, BlockSelectorToolMenuHandler::kMinCellSize, BlockSelectorToolMenuHandler::kMaxCellSize);
}

}  // namespace

BlockSelectorToolMenuHandler::BlockSelectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

// Destruction releases m_lifeToken, which makes the weak copies held by queued runs expire; they
// then leave the handler alone.
BlockSelectorToolMenuHandler::~BlockSelectorToolMenuHandler() = default;

// The cast cuts the fraction off, so 30.9 is shown as 30.
std::string BlockSelectorToolMenuHandler::CellSizeText(float cell) {
  return "    " + std::to_string(static_cast<int>(cell)) + "\nvoxels";
}

VoxelProject* BlockSelectorToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

BlockSelector* BlockSelectorToolMenuHandler::CurrentBlocks() const {
  VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetBlockSelector() : nullptr;
}

// Wrapping needs the text engine's fonts, so before the engine is initialised the text is shown
// unwrapped. Without a HUD nothing is shown.
void BlockSelectorToolMenuHandler::ShowText(const std::string& text, int milliseconds, bool wrapped) const {
  const Core* const core = GetTool()->GetCore();
  HUD* const hud = core != nullptr ? core->GetHUD() : nullptr;
  if (hud == nullptr) return;
  TextEngine& engine = TextEngine::GetInstance();
  const bool wrap = wrapped && engine.IsInitialised();
  hud->ShowText(wrap ? engine.GetWordWrappedString(text, kBlockSelectorWrapWidth, engine.GetFontIndex("Large")) : text,
                milliseconds, true);
}

std::unique_ptr<GUIElement> BlockSelectorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("BlockSelectorToolMenu.xml");
  // Must come before the refresh calls below, which reach the widgets through GetMenu(). The
  // handler passes on a plain pointer; ownership of the tree goes to the caller with the return
  // value.
  SetMenu(root.get());
  if (RadioButton* const models = FindBlockSelectorRadio(root.get(), "ml_model_radio_button")) {
    models->Build({2, 1}, kCellModel,
                  {"<b>Cellpose-SAM:</b>\nUse it to annotate cell bodies",
                   "<b>TotalSegmentator:</b>\nSegment organs from CT scan data"},
                  GUILoader::GetInstance().GetColorVariable("AccentSolid"));
  }
  m_totalSegmentatorRunning = false;
  RefreshResolutionLevel();
  // Matches the entry the radio group was just built with, so the display and the stored model
  // start out equal.
  m_model = kCellModel;
  RefreshPanel();
  return root;
}

void BlockSelectorToolMenuHandler::RefreshResolutionLevel() {
  VoxelProject* const project = CurrentProject();
  const BlockSelector* const blocks = project != nullptr ? project->GetBlockSelector() : nullptr;
  if (blocks == nullptr) return;
  // The block selector counts levels from 0, the menu from 1. A pyramid height of 5 gives a slider
  // from 1 to 6, and level 0 is shown as 1.
  const int level = blocks->GetSelectionLevel() + 1;
  SetMenuLabelText(GetMenu(), "resolution_level_value", std::to_string(level));
  SetMenuSliderRange(GetMenu(), "resolution_level_slider", 1.0f,
                     static_cast<float>(project->GetProjectFile().GetPyramidHeight() + 1));
  SetMenuSliderValue(GetMenu(), "resolution_level_slider", static_cast<float>(level));
}

void BlockSelectorToolMenuHandler::RefreshPanel() {
  RefreshChannels();
  RefreshCellSize();
  const auto* const logic = GetTool()->GetComponent<BlockSelectorToolLogic>();
  SetMenuCheckBox(GetMenu(), "show_size_checkbox", logic != nullptr && logic->GetShowSize());
}

void BlockSelectorToolMenuHandler::RefreshChannels() {
  const VoxelProject* const project = CurrentProject();
  // At least one channel is offered even without a project, and at most four: a project with 6
  // channels shows 4 buttons.
  const int count = std::clamp(project != nullptr ? project->GetChannelCount() : 1, 1,
                               static_cast<int>(kBlockSelectorChannelLabels.size()));
  // A choice left over from a project with more channels falls back to the first: channel 3
  // becomes 0 when only 2 are offered. This keeps the index valid for the Build call below.
  if (m_inferenceChannel >= count) m_inferenceChannel = 0;
  RadioButton* const channels = FindBlockSelectorRadio(GetMenu(), "inference_channels_radio_button");
  if (channels == nullptr) return;
  channels->Build({1, count}, m_inferenceChannel,
                  std::vector<std::string>(kBlockSelectorChannelLabels.begin(), kBlockSelectorChannelLabels.begin() + count),
                  kBlockSelectorDefaultColour);
}

// A stored size outside the panel's range is corrected here; the settings
// file is written only when that changes the stored value, not on every
// refresh.
void BlockSelectorToolMenuHandler::RefreshCellSize() {
  const float stored = ConfigManager::GetFloatVariable(kCellSizeSetting);
  const float cell = ClampedCellSize(stored);
  // The exact comparison works because clamping returns a value inside the range unchanged.
  if (cell != stored) ConfigManager::SetFloatVariable(kCellSizeSetting, cell);
  SetMenuLabelText(GetMenu(), "cell_size_value", CellSizeText(cell));
  SetMenuSliderValue(GetMenu(), "cell_size_slider", cell);
}

void BlockSelectorToolMenuHandler::Update(float) {
  BlockSelector* const blocks = CurrentBlocks();
  if (blocks == nullptr) return;
  std::pair<bool, bool> dirty = blocks->GetAreMenusDirty();
  // Refers into the local copy of the pair, so clearing it changes nothing in the block selector
  // until SetAreMenusDirty writes the pair back, with the other hand's flag as it was read.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (mine) {
    RefreshResolutionLevel();
    mine = false;
    blocks->SetAreMenusDirty(dirty);
  }
  RefreshPanel();
}

// Marks this hand's own flag as well, so its next Update also reads the level back from the block
// selector.
void BlockSelectorToolMenuHandler::MarkMenusDirty(BlockSelector& blocks) const { blocks.SetAreMenusDirty({true, true}); }

void BlockSelectorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "select_ml_model") {
    // An argument that is no integer keeps the previous model. Other integers are stored as they
    // are; RunInference acts only on the two known ones.
    if (const std::optional<int> model = ParseMenuInteger(event.argument)) m_model = *model;
    return;
  }
  BlockSelector* const blocks = CurrentBlocks();
  if (blocks == nullptr) {
    ShowText("Please open a project", kBlockSelectorNoticeMs);
    return;
  }
  HandleProjectAction(event, *blocks);
}

// Returns false for an action it doesn't know. The caller got the blocks from the current project,
// which is why the project is used below without a null test.
bool BlockSelectorToolMenuHandler::HandleProjectAction(const NQ::BasicEvents::GUIAction& event, BlockSelector& blocks) {
  if (event.action == "select_inference_channel") {
    const std::optional<int> channel = ParseMenuInteger(event.argument);
    const VoxelProject* const project = CurrentProject();
    // The test is against the project's own channel count, not the four buttons; a higher index
    // accepted here is reset to 0 by the next RefreshChannels.
    if (channel && *channel >= 0 && *channel < project->GetChannelCount()) m_inferenceChannel = *channel;
  } else if (event.action == "select_all") {
    blocks.SelectAll();
  } else if (event.action == "unselect_all") {
    blocks.UnselectAll();
  } else if (event.action == "set_cell_size") {
    // A NaN value selects the default of 30 voxels. The slider isn't moved from here; the next
    // refresh does that.
    StoreCellSize(std::isnan(event.value) ? kDefaultCellSize : event.value, false);
    MarkMenusDirty(blocks);
  } else if (event.action == "inc_cell_size" || event.action == "dec_cell_size") {
    const float step = event.action == "inc_cell_size" ? 1.0f : -1.0f;
    // Clamped before it is stored, so a step up from 240 stays at 240 and one down from 3 stays at
    // 3. The slider has to be moved as well, since the change came from a button.
    StoreCellSize(ClampedCellSize(ConfigManager::GetFloatVariable(kCellSizeSetting) + step), true);
    MarkMenusDirty(blocks);
  } else if (event.action == "set_resolution_level") {
    // The cast drops the fraction before the change to counting from 0: a slider value of 3.7
    // becomes 3 and selects level 2.
    blocks.SetSelectionLevel(static_cast<int>(event.value) - 1);
    MarkMenusDirty(blocks);
    // Reads the level back instead of using the slider's value, so the label shows what the block
    // selector holds.
    SetMenuLabelText(GetMenu(), "resolution_level_value", std::to_string(blocks.GetSelectionLevel() + 1));
  } else if (event.action == "show_size") {
    // The switch is kept in the logic component of this same tool, so it applies to this tool
    // alone and is not written to the settings.
    if (auto* const logic = GetTool()->GetComponent<BlockSelectorToolLogic>()) logic->SetShowSize(event.state);
  } else if (event.action == "do_inference") {
    StartInference(HeadsetInUse());
  } else {
    return false;
  }
  return true;
}

// Saved and announced by the settings themselves; the slider's own value
// is not clamped here so that the next refresh shows the correction.
void BlockSelectorToolMenuHandler::StoreCellSize(float cell, bool moveSlider) {
  ConfigManager::SetFloatVariable(kCellSizeSetting, cell);
  SetMenuLabelText(GetMenu(), "cell_size_value", CellSizeText(cell));
  if (moveSlider) SetMenuSliderValue(GetMenu(), "cell_size_slider", cell);
}
