// The drawing tool on a headset: the colour stepping and the eraser's
// saved colour, the width dial, strokes laid behind the tip at two project
// scales, the eraser over strokes side by side, the brush cursor, the
// radial items and the menu's radios and choices; a narration recording
// the stroke still being drawn.
#include "toolchain/components/drawingtool/drawingtoollogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "datalibraries/narrationfile.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "projects/itransformation.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/headsetrig.h"
#include "support/recordednarration.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using DrawingTestButton = NQ::VR::IController::Button;
using DrawingTestNode = DrawingNodes::Node;

// Each test gets a new headset rig with a project and the drawing tool equipped. Presses, touches
// and poses are set on the rig and take effect at the next Frame, while some tests call the logic
// or the menu handler directly. The logic holds the stroke in progress and hands it to the
// project's DrawingManager when it is committed; the manager also keeps each hand's brush type and
// colour. Nodes are stored in project units, and multiplying by the project scale gives world
// lengths, which is why many expected numbers are divided or multiplied by it. This constant is
// where the tests' strokes begin.
constexpr glm::vec3 kDrawingTestHand{0.3f, 0.0f, 1.1f};

class DrawingToolTest : public testing::Test {
 protected:
  // The scale of 0.5 makes project lengths twice the world ones, so a missing conversion shows up.
  void SetUp() override { StartWithScale(0.5f); }
  void StartWithScale(float scale) {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    // A plain pointer to a project the fixture does not own.
    project_ = testing_support::StartHeadsetWithProject(*rig_, scale);
    tool_ = rig_->GetToolchain().EquipTool("DrawingTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<DrawingToolLogic>();
    handler_ = dynamic_cast<DrawingToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(handler_, nullptr);
    // Runs the first update, so the tests begin with the brush already shown.
    rig_->Frame(0.02f);
  }
  DrawingManager& Manager() const { return *project_->GetDrawingManager(); }
  // The manager keeps brush state for each hand, so every query passes the hand this tool is in.
  bool HandFlag() const { return tool_->GetIsRight(); }
  int ColorIndex() const { return Manager().GetBrushColorIndex(HandFlag()); }
  GeometryRenderer& Renderer() const { return *rig_->GetCore().GetGeometryRenderer(); }
  RadialMenuComponent& Radial() const { return *tool_->GetComponent<RadialMenuComponent>(); }
  // Calls the handler directly with the action and its text argument, as no GUI page is involved.
  void Act(const char* action, const std::string& argument) const {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  }
  // A stroke of `count` nodes along x from `start` (project coordinates).
  static DrawingNodes::Stroke StrokeAlongX(const glm::vec3& start, int count, float spacing) {
    DrawingNodes::Stroke stroke;
    // For example, three nodes at spacing 0.01 from x = 0 lie at 0, 0.01 and 0.02; a count of 0
    // gives an empty stroke.
    for (int node = 0; node < count; ++node)
      stroke.push_back(DrawingNodes::MakeNode(start + glm::vec3(spacing * node, 0.0f, 0.0f), glm::vec3(0, 0, 1),
                                              glm::vec3(255, 0, 0), 0.01f, 0, DrawingNodes::kPointAdded, 0));
    return stroke;
  }
  // Follows the controller's current pose, so it must be read again after the hand moves.
  glm::vec3 TipInProject() const { return logic_->GetControllerTipPositionInProject(tool_->GetController()); }

  // Declared first and so destroyed last, after the tool's shared pointer below is released.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  DrawingToolLogic* logic_ = nullptr;
  DrawingToolMenuHandler* handler_ = nullptr;
};

TEST_F(DrawingToolTest, ColoursStepThroughTheEraserAndWrapBothWays) {
  struct ColourStep {
    int from;
    bool next;
    int to;
  };
  // Forward, the steps pass through the eraser: 6, 7, 0. Backward, 0 goes straight to 6 without
  // stopping at 7.
  const ColourStep steps[] = {{6, true, 7}, {7, true, 0}, {0, true, 1}, {0, false, 6}, {7, false, 6}, {3, false, 2}};
  for (const ColourStep& step : steps) {
    // Every case sets its own start, so a wrong step does not spoil the cases after it.
    Manager().SetBrushColorIndexUnchecked(step.from, HandFlag());
    if (step.next)
      logic_->NextColor();
    else
      logic_->PrevColor();
    EXPECT_EQ(ColorIndex(), step.to) << step.from << (step.next ? " next" : " previous");
  }
}

TEST_F(DrawingToolTest, TheGripSavesTheColourAndItsReleaseOrAnUpdateWithTheGripUpRestoresIt) {
  Manager().SetBrushColorIndex(4, HandFlag());
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(ColorIndex(), DrawingManager::kEraserColorIndex);
  // The current index turns to the eraser while the chosen one stays 4; that is the value the
  // release brings back.
  EXPECT_EQ(Manager().GetChosenColorIndex(HandFlag()), 4);
  // A colour chosen in the menu while the grip is held is lost on release.
  Manager().SetBrushColorIndex(2, HandFlag());
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(ColorIndex(), 4);

  // The grip's release never reaches the tool: the update ends the eraser.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(ColorIndex(), DrawingManager::kEraserColorIndex);
  // Clears just this button's bit in the device state and queues no release event. The one is 64
  // bits wide because OpenVR button numbers run past 31.
  rig_->GetRuntime().device(HeadsetRig::kRightIndex).state.pressed &= ~(uint64_t{1} << NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(ColorIndex(), 4);
}

TEST_F(DrawingToolTest, OnlyATurnOfTheFingerChangesTheWidth) {
  EXPECT_FLOAT_EQ(logic_->GetBrushWidth(), 0.02f);
  // Places the finger at angle zero, so the circling below starts from where it rests.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  for (int frame = 0; frame < 20; ++frame) rig_->Frame(0.02f);
  EXPECT_FLOAT_EQ(logic_->GetBrushWidth(), 0.02f) << "a resting finger";
  // Counter-clockwise: 0.4 rad of dial per rad of finger; a step is
  // 2 pi / 20, so step 4 lies past 1.2566 rad of dial.
  float finger = 0.0f;
  // Step 4 needs about 3.14 rad of finger, since 1.2566 / 0.4 = 3.14, or some 32 frames. The limit
  // of 20 rad keeps a dial that never turns from looping for ever.
  while (logic_->GetWidthDial().currentStep < 4 && finger < 20.0f) {
    finger += 0.1f;
    rig_->SetStick(true, 0.9f * glm::vec2(std::cos(finger), std::sin(finger)));
    rig_->Frame(0.02f);
  }
  // Exactly 4 can be expected: a frame turns the dial by about 0.04 rad, far less than a step of
  // 0.314 rad, so no step is jumped over.
  ASSERT_EQ(logic_->GetWidthDial().currentStep, 4);
  EXPECT_FLOAT_EQ(logic_->GetBrushWidth(), 0.025f);
  EXPECT_FLOAT_EQ(logic_->GetCursorSize(), 0.025f);
  rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
  // One second of frames lets the dial come to rest after the finger lifts, which must not alter
  // the width.
  for (int frame = 0; frame < 50; ++frame) rig_->Frame(0.02f);
  EXPECT_FLOAT_EQ(logic_->GetBrushWidth(), 0.025f) << "the settling dial";
}

TEST_F(DrawingToolTest, TheRadialItemsShowTheHandsBrushAndTheirActions) {
  EXPECT_EQ(Manager().GetBrushType(HandFlag()), DrawingToolLogic::kCubeBrush) << "the manager's default";
  EXPECT_EQ(logic_->GetShownBrushType(), DrawingToolLogic::kCubeBrush) << "the first update shows the cube";
  EXPECT_EQ(Radial().GetItemLabel(RadialDirection::Up), "Swap Brush");
  EXPECT_EQ(Radial().GetItemLabel(RadialDirection::Down), "Clear");
  EXPECT_EQ(Radial().GetItemLabel(RadialDirection::Left), "Undo") << "offline";
  EXPECT_EQ(Radial().GetItemLabel(RadialDirection::Right), "Redo");
  // Refreshes the set of active items before it is read.
  Radial().UpdateActiveItems();
  // Each direction's number is its bit position in the mask.
  const int items = (1 << RadialDirection::Up) | (1 << RadialDirection::Down) | (1 << RadialDirection::Left) |
                    (1 << RadialDirection::Right);
  // Masked, so bits for other directions do not matter.
  EXPECT_EQ(Radial().GetActiveItems() & items, items);

  logic_->SwapBrush();
  EXPECT_EQ(Manager().GetBrushType(HandFlag()), DrawingToolLogic::kPlaneBrush);
  logic_->SwapBrush();
  EXPECT_EQ(Manager().GetBrushType(HandFlag()), DrawingToolLogic::kCubeBrush);

  // Undo, redo and clear through the manager.
  Manager().AddStroke(StrokeAlongX(glm::vec3(0.0f), 3, 0.01f));
  // The single stroke goes with the undo, returns with the redo and goes again with the clear, so
  // each size shows that its own call worked.
  logic_->Undo();
  EXPECT_TRUE(Manager().GetCurrentUserDrawings().empty());
  logic_->Redo();
  EXPECT_EQ(Manager().GetCurrentUserDrawings().size(), 1u);
  logic_->Clear();
  EXPECT_TRUE(Manager().GetCurrentUserDrawings().empty());
}

class DrawingToolScaleTest : public DrawingToolTest, public testing::WithParamInterface<float> {
 protected:
  // Replaces the base SetUp, so the rig is built once, with the parameter as its scale.
  void SetUp() override { StartWithScale(GetParam()); }
};

TEST_P(DrawingToolScaleTest, AStrokeHasANodeEveryWorldSpacingWithTheWorldWidthInProjectUnits) {
  const float scale = GetParam();
  Manager().SetBrushColorIndex(2, HandFlag());
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  // 0.7 mm a frame along 10 cm: a node every fourth frame, 2.8 mm apart.
  for (int frame = 0; frame <= 142; ++frame) {
    rig_->PoseHand(true, kDrawingTestHand + glm::vec3(0.0007f * frame, 0.0f, 0.0f));
    rig_->Frame(0.01f);
  }
  // A copy, so it stays as it was when the logic empties its own stroke on release.
  const DrawingNodes::Stroke stroke = logic_->GetCurrentStroke();
  // Nodes fall on frames 0, 4, 8 and so on up to 140, which makes 36; frames 141 and 142 have not
  // moved far enough for another.
  ASSERT_EQ(stroke.size(), 36u);
  EXPECT_TRUE(logic_->IsDrawing());
  const glm::vec3 colour(Manager().GetBrushColor(HandFlag()));
  for (size_t index = 0; index < stroke.size(); ++index) {
    const DrawingTestNode& node = stroke[index];
    // The world width of 0.02 becomes 0.04 units at scale 0.5 and 0.01 at scale 2.
    EXPECT_FLOAT_EQ(DrawingNodes::Width(node), 0.02f / scale) << index;
    EXPECT_EQ(node.strokeID, 0) << index;
    EXPECT_EQ(node.action, DrawingNodes::kPointAdded) << index;
    EXPECT_EQ(DrawingNodes::BrushType(node), DrawingToolLogic::kCubeBrush) << index;
    EXPECT_EQ(DrawingNodes::Color(node), colour) << index;
    if (index > 0) {
      // Brings the project distance back to metres: at scale 0.5 the nodes are 0.0056 units apart,
      // which is 2.8 mm.
      const float world = glm::distance(DrawingNodes::Position(node), DrawingNodes::Position(stroke[index - 1])) * scale;
      EXPECT_NEAR(world, 0.0028f, 1e-5f) << index;
    }
  }
  // The stroke in progress is in this frame's batch.
  ASSERT_FALSE(Manager().GetBatchVertices().empty());
  EXPECT_EQ(Manager().GetBatchVertices().back().size(), 36u);
  // The batch is in world units, so the node's 0.04 at scale 0.5 appears as 0.02 again.
  EXPECT_NEAR(Manager().GetBatchVertices().back().front().width, 0.02f, 1e-6f) << "world width in the batch";

  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.01f);
  EXPECT_TRUE(logic_->GetCurrentStroke().empty());
  // The counter moves on at the commit; the nodes of the first stroke carried id 0.
  EXPECT_EQ(logic_->GetStrokeCounter(), 1);
  ASSERT_EQ(Manager().GetCurrentUserDrawings().size(), 1u);
  EXPECT_EQ(Manager().GetCurrentUserDrawings()[0].size(), 36u);

  // The next stroke takes the next id.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  // Moved before the frame runs, so the new stroke's first node is laid at the starting place.
  rig_->PoseHand(true, kDrawingTestHand);
  rig_->Frame(0.01f);
  ASSERT_EQ(logic_->GetCurrentStroke().size(), 1u);
  EXPECT_EQ(logic_->GetCurrentStroke()[0].strokeID, 1);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.01f);
  EXPECT_EQ(logic_->GetStrokeCounter(), 2);
  EXPECT_EQ(Manager().GetCurrentUserDrawings().size(), 2u);
}

// One scale below 1 and one above, so multiplying where the code should divide fails in both
// directions.
INSTANTIATE_TEST_SUITE_P(ProjectScales, DrawingToolScaleTest, testing::Values(0.5f, 2.0f));

// The index a narration records every three seconds holds the stroke the
// drawing tool is still drawing, after the finished ones, so that seeking
// there shows it; the entry of the start holds none.
TEST_F(DrawingToolTest, ANarrationsIndexHoldsTheStrokeStillBeingDrawn) {
  NarrationPlayer& player = *rig_->GetCore().GetNarrationPlayer();
  // Takes the toolchain back from the player in its destructor, so this happens even when an
  // assertion leaves the test early. It runs before the fixture releases the rig that owns both.
  struct LentToolchain {
    NarrationPlayer& player;
    ~LentToolchain() { player.SetToolchain(nullptr); }
  } lent{player};
  player.SetToolchain(rig_->GetToolchain().shared_from_this());
  // A finished stroke of three nodes, which its size tells apart from the five-node stroke in
  // progress.
  Manager().SetCurrentUserDrawings({StrokeAlongX(glm::vec3(0.0f), 3, 0.01f)});
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  for (int frame = 0; frame < 5; ++frame) {
    // Steps of 3 mm exceed the node spacing, so each of the five frames lays one node.
    rig_->PoseHand(true, kDrawingTestHand + glm::vec3(0.003f * frame, 0.0f, 0.0f));
    rig_->Frame(0.01f);
  }
  // Copied while the trigger is still down; the recording below has to save these same nodes.
  const DrawingNodes::Stroke drawing = logic_->GetCurrentStroke();
  ASSERT_EQ(drawing.size(), 5u);

  ASSERT_TRUE(testing_support::RecordNarration(rig_->GetCore(), "Stroke", [] {}, 3.0f));
  const NarrationFile saved = player.ReadNarrationFile("Stroke");
  // Checked first because at() throws on a missing key. The recording lasts 3 seconds, just long
  // enough for the entry at 3.0.
  ASSERT_EQ(saved.narrationIndex.count(3.0), 1u);
  const DrawingNodes::StrokeList& strokes = saved.narrationIndex.at(3.0).drawingNodes;
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].size(), 3u) << "the finished stroke first";
  ASSERT_EQ(strokes[1].size(), drawing.size());
  for (size_t node = 0; node < drawing.size(); ++node) {
    // Compared exactly, so the positions must survive the trip through the narration file
    // unchanged.
    EXPECT_EQ(DrawingNodes::Position(strokes[1][node]), DrawingNodes::Position(drawing[node])) << node;
  }
  // The entry for the start is kept under -1.0.
  ASSERT_EQ(saved.narrationIndex.count(-1.0), 1u);
  EXPECT_EQ(saved.narrationIndex.at(-1.0).drawingNodes.size(), 1u) << "the start holds the finished stroke only";
}

TEST_F(DrawingToolTest, AReleaseInEraserModeCommitsNothingAndTheStrokeWaitsForALaterCommit) {
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  for (int frame = 0; frame < 5; ++frame) {
    rig_->PoseHand(true, kDrawingTestHand + glm::vec3(0.003f * frame, 0.0f, 0.0f));
    rig_->Frame(0.01f);
  }
  ASSERT_EQ(logic_->GetCurrentStroke().size(), 5u);
  // The grip goes down with the trigger still held, so eraser mode begins with five nodes not yet
  // committed.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.01f);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.01f);
  // The trigger's release in eraser mode neither drops the nodes nor adds them to the finished
  // strokes, and the counter stays at 0.
  EXPECT_EQ(logic_->GetCurrentStroke().size(), 5u);
  EXPECT_TRUE(Manager().GetCurrentUserDrawings().empty());
  EXPECT_EQ(logic_->GetStrokeCounter(), 0);
  // With the colour back, the update sees the trigger up and commits.
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.01f);
  EXPECT_TRUE(logic_->GetCurrentStroke().empty());
  EXPECT_EQ(Manager().GetCurrentUserDrawings().size(), 1u);
  EXPECT_EQ(logic_->GetStrokeCounter(), 1);
}

TEST_F(DrawingToolTest, TheEraserRemovesEveryStrokeItTouchesAndNoOther) {
  // Brush width 0.02 m at scale 0.5: a reach of 0.04 project units.
  const glm::vec3 tip = TipInProject();
  DrawingNodes::StrokeList strokes;
  // One unit away in y, far beyond the reach of 0.04.
  strokes.push_back(StrokeAlongX(tip + glm::vec3(0.0f, 1.0f, 0.0f), 4, 0.01f));  // far
  // Each runs from 0.05 before the tip to 0.05 past it, at y offsets of 0, 0.01 and 0.02, so each
  // has nodes within reach. They are neighbours in the list, which would expose a removal loop
  // that skips the entry after a removed one.
  for (int side = 0; side < 3; ++side)
    strokes.push_back(StrokeAlongX(tip + glm::vec3(-0.05f, 0.01f * side, 0.0f), 11, 0.01f));  // side by side
  strokes.push_back(StrokeAlongX(tip + glm::vec3(0.0f, 0.0f, 0.5f), 3, 0.01f));  // far
  // Touched by its one node within reach only.
  DrawingNodes::Stroke grazing = StrokeAlongX(tip + glm::vec3(0.03f, 0.0f, 0.0f), 1, 0.0f);
  const DrawingNodes::Stroke away = StrokeAlongX(tip + glm::vec3(0.3f, 0.0f, 0.0f), 5, 0.05f);
  grazing.insert(grazing.end(), away.begin(), away.end());
  strokes.push_back(grazing);
  Manager().SetCurrentUserDrawings(strokes);

  // The grip gets a frame of its own, so the tool is already erasing when the trigger goes down
  // and lays no node.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.01f);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.01f);
  const DrawingNodes::StrokeList& left = Manager().GetCurrentUserDrawings();
  // Of six strokes the two far ones remain. Their sizes, 4 and 3, identify them and show that
  // their order is kept.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].size(), 4u);
  EXPECT_EQ(left[1].size(), 3u);
  EXPECT_TRUE(logic_->GetCurrentStroke().empty()) << "the eraser lays no nodes";
}

TEST_F(DrawingToolTest, TheCursorShowsThePlaneOrTheCubeAtTheTip) {
  const glm::vec3 tip = logic_->GetControllerTipPosition(tool_->GetController());
  // Keeps the rotation and drops the translation, which the tip position supplies.
  const glm::mat3 rotation(logic_->GetControllerWorldMatrix(tool_->GetController()));
  const float s = logic_->GetCursorSize();
  // The logic alone: the tool's other components draw too.
  Manager().SetBrushType(DrawingToolLogic::kPlaneBrush, HandFlag());
  // Empties what the set-up frame drew, so the counts below belong to this one update.
  Renderer().Clear(false);
  logic_->Update(0.0f);
  const std::vector<GeometryVertex>& vertices = Renderer().GetVertices();
  ASSERT_EQ(vertices.size(), 3u);
  ASSERT_EQ(Renderer().GetTextured(GeometryRenderer::Planes).size(), 3u) << "one plane of three corners";
  // Three corners of a rectangle 2s wide and s high around the tip; with s = 0.02 that is 4 cm by
  // 2 cm.
  const glm::vec3 corners[] = {{-s, s / 2, 0}, {s, s / 2, 0}, {-s, -s / 2, 0}};
  for (int corner = 0; corner < 3; ++corner) {
    // Rotated about the origin first and then moved to the tip, so the plane turns with the hand
    // around its own centre.
    const glm::vec3 expected = tip + rotation * corners[corner];
    EXPECT_NEAR(glm::distance(vertices[corner].position, expected), 0.0f, 1e-6f) << corner;
    EXPECT_FLOAT_EQ(vertices[corner].size, s) << corner;
  }

  Manager().SetBrushType(DrawingToolLogic::kCubeBrush, HandFlag());
  Renderer().Clear(false);
  logic_->Update(0.0f);
  ASSERT_EQ(Renderer().GetBoxes().size(), 1u);
  // The cube replaces the plane; none of its corners may remain.
  EXPECT_TRUE(Renderer().GetVertices().empty());
  // Read from the right: scaled, then turned, then moved to the tip. With s = 0.02 the scale is
  // about 0.0115 on each axis.
  const glm::mat4 expected = glm::scale(glm::translate(glm::mat4(1.0f), tip) * glm::mat4(rotation),
                                        glm::vec3(0.57735056f * s));
  for (int column = 0; column < 4; ++column)
    EXPECT_LT(glm::distance(Renderer().GetBoxes()[0].transform[column], expected[column]), 1e-6f) << column;
  // The brush colour comes as integers and is narrowed to bytes for the comparison, with full
  // alpha.
  const glm::ivec3 colour = Manager().GetBrushColor(HandFlag());
  EXPECT_EQ(Renderer().GetBoxes()[0].color, (GeometryColor{static_cast<uint8_t>(colour.r), static_cast<uint8_t>(colour.g),
                                                            static_cast<uint8_t>(colour.b), 255}));
}

TEST_F(DrawingToolTest, TheMenuChoosesTheBrushAndColourAndFollowsTheRadialMenuAndTheOtherHand) {
  Act("select_brush_type", "1");
  EXPECT_EQ(Manager().GetBrushType(HandFlag()), DrawingToolLogic::kCubeBrush);
  // Changes the brush behind the menu's back; the handler picks it up in the next frame.
  logic_->SwapBrush();
  rig_->Frame(0.01f);
  EXPECT_EQ(handler_->GetShownBrushType(), DrawingToolLogic::kPlaneBrush) << "the radio follows Swap Brush";

  Act("select_count_color", "3");
  EXPECT_EQ(ColorIndex(), 3);
  EXPECT_EQ(Manager().GetChosenColorIndex(HandFlag()), 3) << "the eraser returns to it";
  // One flag for each hand, and just the flag of the hand that made the choice may be set.
  const auto [withSecond, withFirst] = Manager().GetColorChoiceHands();
  EXPECT_EQ(withSecond, !HandFlag());
  EXPECT_EQ(withFirst, HandFlag());

  // Arguments that are not entry numbers are ignored.
  for (const char* bad : {"", "x", "2.5", "-1", "9", " 1"}) {
    // The strings are empty, a letter, a fraction, a negative, a number out of range and one with
    // a leading space. A lenient parser would accept some of them, for example reading "2.5" as 2,
    // and the index would leave 3.
    Act("select_count_color", bad);
    EXPECT_EQ(ColorIndex(), 3) << '"' << bad << '"';
    Act("select_brush_type", bad);
    EXPECT_EQ(Manager().GetBrushType(HandFlag()), DrawingToolLogic::kPlaneBrush) << '"' << bad << '"';
  }
}

TEST_F(DrawingToolTest, WithoutAProjectTheTriggerStartsAStrokeThatLaysNothing) {
  // From here on Manager() must not be called, as it goes through project_, which is cleared as
  // well.
  rig_->GetCore().SetProject(nullptr);
  project_ = nullptr;
  EXPECT_FALSE(logic_->OnButtonPress(tool_->GetController(), nullptr, DrawingTestButton::Menu));
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Press(true, NQ::OpenVR::kGripButton);
  // Steps of 1 cm would lay a node each frame if there were a project.
  for (const float x : {0.0f, 0.01f, 0.02f}) {
    rig_->PoseHand(true, kDrawingTestHand + glm::vec3(x, 0.0f, 0.0f));
    rig_->Frame(0.01f);
  }
  // The press still starts drawing, so the later release has a state to end, but no node is
  // stored.
  EXPECT_TRUE(logic_->IsDrawing());
  EXPECT_TRUE(logic_->GetCurrentStroke().empty());
  // These three calls have no project to act on and must simply return.
  logic_->NextColor();
  logic_->SwapBrush();
  logic_->Clear();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.01f);
  EXPECT_FALSE(logic_->IsDrawing());
  // An empty stroke is not counted when the trigger is released.
  EXPECT_EQ(logic_->GetStrokeCounter(), 0);
}

}  // namespace
