// The block selector tool on a headset with the grey 8-voxel cube (a
// quadtree of height 1: 2 x 2 blocks, one layer in z): painting, erasing
// and outlining blocks under the tip, the tip marker, and the cell
// segmentation run with a registered segmenter.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <array>
#include <set>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/autoannotation/cellsegmentation/icellsegmenter.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/maskeditstate.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/publishedactions.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/blockselectortool/blockselectortoollogic.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using BlockButton = NQ::VR::IController::Button;

// Green is the outline and marker colour without the grip, pink the one with it, whether or not
// the trigger is down.
const glm::ivec4 kGreen(100, 255, 100, 255);
const glm::ivec4 kPink(255, 100, 150, 255);
// A segmenter that records its calls.
class RecordingSegmenter : public ICellSegmenter {
 public:
  // Notes the channel and flags, leaves the project alone and reports success, so the test sees
  // exactly what the run asked for.
  bool Segment(VoxelProject&, int channel, int flags) override {
    calls.emplace_back(channel, flags);
    return true;
  }
  std::vector<std::pair<int, int>> calls;
};

glm::ivec4 ColourOf(const GeometryVertex& vertex) {
  return {vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]};
}

class BlockSelectorToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    Open(1);
    right_ = rig_->GetToolchain().EquipTool("BlockSelectorTool");
    ASSERT_TRUE(right_);
    logic_ = right_->GetComponent<BlockSelectorToolLogic>();
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(Handler(right_), nullptr);
    // The setting outlives a test, and the marker test changes it to 60, so each test starts from
    // 30 again.
    ConfigManager::SetFloatVariable(BlockSelectorToolMenuHandler::kCellSizeSetting, 30.0f);
  }
  void TearDown() override {
    // The factory is static too: emptying it lets go of the recording segmenter captured by the
    // last test and keeps it out of the next.
    CellSegmentation::SetFactory({});
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  // Opening a second project leaves the tool equipped; Blocks and Bounds look through project_ and
  // so refer to the new one at once.
  void Open(int channels) {
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "blocks" + std::to_string(++cubes_), channels).c_str(),
        false, false);
    rig_->GetCore().SetProject(project_);
  }
  static BlockSelectorToolMenuHandler* Handler(const std::shared_ptr<Tool>& tool) {
    return dynamic_cast<BlockSelectorToolMenuHandler*>(tool->GetMenuHandler());
  }
  void Act(const std::shared_ptr<Tool>& tool, const std::string& action, const std::string& argument = "",
           float value = 0.0f, bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.state = state;
    Handler(tool)->OnEvent(event);
  }
  BlockSelector& Blocks() const { return *project_->GetBlockSelector(); }
  BoundingBox Bounds() const { return project_->GetTransformation()->GetBoundingBox(); }
  // The centre of block (x, y) of level 1 in project units.
  glm::vec3 BlockCentre(int x, int y) const {
    // The tree splits x and y in two but leaves z whole, hence the divisor of 1. For bounds from 0
    // to (1, 1, 0.5), block (1, 0) has its centre at (0.75, 0.25, 0.25).
    const BoundingBox box = Bounds();
    const glm::vec3 size = (box.maximum - box.minimum) / glm::vec3(2.0f, 2.0f, 1.0f);
    return box.minimum + (glm::vec3(x, y, 0) + 0.5f) * size;
  }
  // Poses the right hand so that its tip is at `point` (project units):
  // once where it is, then moved by what the tip missed in the world.
  void PlaceTip(const glm::vec3& point) {
    // Only sets the pose. The tip is where the last frame left it, so a frame has to follow before
    // this is called again or the tip is relied on.
    const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
    const glm::vec3 missed = ProjectToWorldPoint(*project_, point) -
                             ProjectToWorldPoint(*project_, logic_->GetControllerTipPositionInProject(hand));
    handPosition_ += missed;
    rig_->PoseHand(true, handPosition_);
  }
  // One frame with the tip at `point`, after the renderers were emptied.
  void FrameAt(const glm::vec3& point) {
    // The approach takes three corrections, with a frame time of 0 so that no time passes for the
    // tool. Clearing comes after them, so the renderers then hold only what the last frame drew.
    for (int pass = 0; pass < 3; ++pass) {
      PlaceTip(point);
      rig_->Frame(0.0f);
    }
    project_->GetGrFront()->Clear(false);
    rig_->GetCore().GetGeometryRenderer()->Clear(false);
    rig_->Frame(0.011f);
  }
  // The colours of the outline of the block under the tip in the project's
  // front renderer (its lines are 0.003 wide; the selected blocks' 0.001).
  std::set<std::array<int, 4>> OutlineColours() const {
    std::set<std::array<int, 4>> colours;
    // Many vertices share one colour and the set keeps it once, so a plain outline gives a single
    // entry and a missing one an empty set.
    for (const GeometryVertex& vertex : project_->GetGrFront()->GetVertices()) {
      const glm::ivec4 colour = ColourOf(vertex);
      if (std::abs(vertex.size - 0.003f) < 1e-6f) colours.insert({colour.r, colour.g, colour.b, colour.a});
    }
    return colours;
  }
  // std::set needs an ordering, which glm::ivec4 does not offer and std::array does.
  static std::array<int, 4> Array(const glm::ivec4& colour) { return {colour.r, colour.g, colour.b, colour.a}; }
  // The vertices at the tip in the Core's renderer: the marker.
  std::vector<GeometryVertex> MarkerVertices() const {
    // Found by position, in world units, since other geometry may be in the same renderer. The tip
    // is read when this is called, so call it before the hand moves again.
    const glm::vec3 tip = logic_->GetControllerTipPosition(rig_->GetToolchain().GetRightController());
    std::vector<GeometryVertex> marker;
    for (const GeometryVertex& vertex : rig_->GetCore().GetGeometryRenderer()->GetVertices())
      if (glm::distance(vertex.position, tip) < 1e-5f) marker.push_back(vertex);
    return marker;
  }
  // Collects what is published on the menu state machine's event manager while `act` runs; events
  // from before or after are not in the result.
  std::vector<NQ::BasicEvents::GUIAction> Published(const std::function<void()>& act) {
    return testing_support::PublishedActions(*rig_->GetCore().GetMenuStateMachine()->GetEventManager(), 1, act);
  }
  // Let go of the buttons; the grip is held past a short click first, which
  // would switch the hand's tool.
  void Release(bool grip, bool trigger) {
    if (grip) {
      rig_->Frame(0.3f);
      rig_->Unpress(true, NQ::OpenVR::kGripButton);
    }
    // No frame runs between the two releases: one with the trigger alone would paint the block
    // under the tip again after an erasing pass.
    if (trigger) rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.011f);
    // Confirms that the grip did not count as a short click; otherwise the following passes would
    // be driving another tool.
    ASSERT_EQ(rig_->ActiveTool(true), right_);
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> right_;
  BlockSelectorToolLogic* logic_ = nullptr;
  glm::vec3 handPosition_{0.3f, 0.0f, 1.1f};
  int cubes_ = 0;
};

TEST_F(BlockSelectorToolTest, TheTriggerPaintsTheBlocksSweptGripAndTriggerEraseThemAndTheGripAloneOnlyTurnsPink) {
  // The sweep and the expected count of 4 hold only for a tree that splits into four with
  // selection on level 1, so this is checked first.
  ASSERT_EQ(project_->GetProjectFile().GetTreeK(), 4);
  ASSERT_EQ(Blocks().GetSelectionLevel(), 1);
  // Goes round the square so that each move crosses one edge into a neighbour, and visits all four
  // blocks once.
  const std::vector<glm::vec3> sweep = {BlockCentre(0, 0), BlockCentre(1, 0), BlockCentre(1, 1), BlockCentre(0, 1)};
  struct Pass {
    bool grip, trigger;
    size_t selectedAfter;
    glm::ivec4 outline;
  };
  // The passes build on one another: the trigger selects 4, the grip alone must leave those 4,
  // grip and trigger bring them to 0, and hovering without buttons must keep it at 0. Another
  // order would need other counts.
  for (const Pass& pass : {Pass{false, true, 4, kGreen}, Pass{true, false, 4, kPink}, Pass{true, true, 0, kPink},
                           Pass{false, false, 0, kGreen}}) {
    if (pass.grip) rig_->Press(true, NQ::OpenVR::kGripButton);
    if (pass.trigger) rig_->Press(true, NQ::OpenVR::kAxis1Button);
    for (const glm::vec3& point : sweep) {
      FrameAt(point);
      EXPECT_EQ(OutlineColours(), (std::set<std::array<int, 4>>{Array(pass.outline)})) << pass.grip << pass.trigger;
    }
    EXPECT_EQ(Blocks().GetSelectedNodes().size(), pass.selectedAfter) << pass.grip << pass.trigger;
    Release(pass.grip, pass.trigger);
  }
}

TEST_F(BlockSelectorToolTest, ATipOutsideTheBoundsDrawsTheMarkerButNoBoxAndSelectsNothing) {
  // The tip leaves the bounds before the trigger goes down, so no block is painted at the starting
  // pose or on the way out.
  FrameAt(Bounds().maximum + glm::vec3(1.0f));
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  FrameAt(Bounds().maximum + glm::vec3(1.0f));
  EXPECT_TRUE(OutlineColours().empty());
  EXPECT_EQ(MarkerVertices().size(), 1u);
  EXPECT_TRUE(Blocks().GetSelectedNodes().empty());
  // Checked apart from the node list, because the flag can stay set while the list is empty, as
  // the cell run test shows.
  EXPECT_FALSE(Blocks().GetHasSelection());
}

TEST_F(BlockSelectorToolTest, TheMarkerIsASmallerPointWhilePaintingAndASphereOfTheCellSizeWhenShown) {
  // The sides differ but average 1.0, which the expected sphere size uses: half the cell size of
  // 30 times 1.0, times the scale. The x side alone would give 7.5 and the y side 22.5 instead of
  // 15.
  project_->GetProjectFile().SetVoxelSize(glm::vec3(0.5f, 1.5f, 1.0f));
  const float scale = project_->GetTransformation()->GetScale();
  struct Case {
    bool grip, trigger, showSize;
    float size;
    glm::ivec4 colour;
    GeometryRenderer::IndexList list;
  };
  // The first three cases are points, small whenever the trigger is down, and the grip changes
  // only their colour. The last replaces the point by a sphere although the grip is held.
  const Case cases[] = {
      {false, false, false, BlockSelectorToolLogic::kPointSize, kGreen, GeometryRenderer::GlowPoints},
      {false, true, false, BlockSelectorToolLogic::kPaintingPointSize, kGreen, GeometryRenderer::GlowPoints},
      {true, true, false, BlockSelectorToolLogic::kPaintingPointSize, kPink, GeometryRenderer::GlowPoints},
      {true, false, true, scale * 15.0f * 1.0f, kPink, GeometryRenderer::LitSpheres},
  };
  for (const Case& c : cases) {
    logic_->SetShowSize(c.showSize);
    if (c.grip) rig_->Press(true, NQ::OpenVR::kGripButton);
    if (c.trigger) rig_->Press(true, NQ::OpenVR::kAxis1Button);
    FrameAt(BlockCentre(0, 0));
    const std::vector<GeometryVertex> marker = MarkerVertices();
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_FLOAT_EQ(marker[0].size, c.size) << c.grip << c.trigger << c.showSize;
    EXPECT_EQ(ColourOf(marker[0]), c.colour) << c.grip << c.trigger << c.showSize;
    // FrameAt emptied the renderer before its last frame, so a filled list shows how this case
    // drew its marker and is no leftover from the one before.
    EXPECT_FALSE(rig_->GetCore().GetGeometryRenderer()->GetIndices(c.list).empty()) << c.showSize;
    Release(c.grip, c.trigger);
  }
  // The last case left the sphere switched on, so only the setting changes here: half of 60 is 30,
  // times the average side of 1.0.
  ConfigManager::SetFloatVariable(BlockSelectorToolMenuHandler::kCellSizeSetting, 60.0f);
  FrameAt(BlockCentre(0, 0));
  ASSERT_EQ(MarkerVertices().size(), 1u);
  EXPECT_FLOAT_EQ(MarkerVertices()[0].size, scale * 30.0f) << "a new cell size shows at once";
}

TEST_F(BlockSelectorToolTest, ACellRunNeedsSelectedBlocksAndPutsTheRoiOnTheFirstInBitOrder) {
  auto segmenter = std::make_shared<RecordingSegmenter>();
  // Hands out the same object on each request, so the calls stay readable through the test's own
  // pointer.
  CellSegmentation::SetFactory([segmenter] { return segmenter; });
  // Two channels, so that channel 1 exists and can be told from channel 0 in the recorded call.
  Open(2);
  Act(right_, "select_inference_channel", "1");
  // The first attempt has no block selected at all; the second, below, has the flag set but an
  // empty list. Neither may start a run, so the list has to decide and not the flag.
  Act(right_, "do_inference");
  // Selected, then deselected: the flag stays until the grid's update.
  Blocks().SetCellSelected({1, 0, 0}, true);
  Blocks().SetCellSelected({1, 0, 0}, false);
  ASSERT_TRUE(Blocks().GetHasSelection());
  Act(right_, "do_inference");
  // Runs the queue before checking, since a wrongly started run would only reach the segmenter
  // here.
  TaskManager::GetInstance().Update();
  EXPECT_TRUE(segmenter->calls.empty());
  EXPECT_FALSE(project_->GetROIManager()->GetIsRoiDrawn()) << "no VR change, no ROI";

  // Selected in the reverse of index order, so that an ROI placed on the block selected first
  // would fail the check.
  Blocks().SetCellSelected({1, 1, 0}, true);
  Blocks().SetCellSelected({1, 0, 0}, true);
  Act(right_, "do_inference");
  ROIManager& roi = *project_->GetROIManager();
  EXPECT_TRUE(roi.GetIsRoiDrawn());
  EXPECT_TRUE(roi.GetLocked());
  EXPECT_TRUE(roi.GetIsResizingMaskOctree());
  EXPECT_TRUE(project_->GetDVR().lock()->GetMaskPreviewFlag());
  EXPECT_TRUE(project_->GetDVR().lock()->GetMaskEdit().GetMaskEditPending());
  EXPECT_TRUE(segmenter->calls.empty()) << "segmented with the next frame's jobs";
  // The event is expected from the queued job and not from the button, so only this update is
  // listened to.
  const std::vector<NQ::BasicEvents::GUIAction> seen = Published([] { TaskManager::GetInstance().Update(); });
  // One call, with the channel chosen through the menu and flags of 0.
  EXPECT_EQ(segmenter->calls, (std::vector<std::pair<int, int>>{{1, 0}}));
  // Block (1, 0) has index 1, block (1, 1) index 3.
  const BoundingBox box = Bounds();
  // The size of a whole block, full depth in z. The index takes x as bit 0 and y as bit 1, so (1,
  // 0) gives 1 and (1, 1) gives 1 + 2 = 3; the lower one wins, and the ROI runs from one to two
  // block widths in x and over the first block in y.
  const glm::vec3 half = (box.maximum - box.minimum) / glm::vec3(2.0f, 2.0f, 1.0f);
  EXPECT_EQ(roi.GetMin(), box.minimum + glm::vec3(half.x, 0.0f, 0.0f));
  EXPECT_EQ(roi.GetMax(), box.minimum + glm::vec3(2.0f * half.x, half.y, half.z));
  // Exactly one event, so the mask display is asked for once per run.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].action, "show_mask_octree");
  EXPECT_TRUE(seen[0].state);
  EXPECT_FLOAT_EQ(seen[0].value, -999.9f);
}

}  // namespace
