// The label tool's logic on a headset: the size steps, the template dial,
// placing at the tip with the manager's size ratio, grabbing the nearer
// anchor, dropping with a pulse, the grip ending a drag and deleting, a
// label that goes during a drag, the exercise's snap and radial lock, and
// the cursors.
#include "toolchain/components/labeltool/labeltoollogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projects/boundingbox.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/headsetrig.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using LabelTestButton = NQ::VR::IController::Button;
using PlacedLabel = LabelManager::PlacedLeaderLabelInfo;

// Three templates are enough to tell the directions of the dial apart: from index 0 one step back
// wraps to 2, and one step forward gives 1.
const std::vector<std::string> kLabelTestTexts = {"Nucleus", "Axon", "Soma"};

class LabelToolLogicTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    project_ = testing_support::StartHeadsetWithProject(*rig_, 0.5f);
    Manager().LoadLabels(kLabelTestTexts);
    Manager().SetCurrentLabelIndex(0);
    tool_ = rig_->GetToolchain().EquipTool("LabelTool");
    ASSERT_TRUE(tool_);
    ASSERT_EQ(tool_->GetName(), "LabelTool");
    logic_ = tool_->GetComponent<LabelToolLogic>();
    ASSERT_NE(logic_, nullptr);
    // One frame lets the tool see the hand's pose, and the pulses from starting up are then taken
    // away, so that the tests find only those they cause.
    rig_->Frame(0.02f);
    rig_->TakePulses(true);
  }
  LabelManager& Manager() const { return *project_->GetLabelManager(); }
  const ITransformation& Transformation() const { return *project_->GetTransformation(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  GeometryRenderer& Renderer() const { return *rig_->GetCore().GetGeometryRenderer(); }
  glm::vec3 Tip() const { return logic_->GetControllerTipPosition(Hand()); }
  // Placed labels are stored in the project's coordinates while the controller's tip is in the
  // world's, so positions are compared after this conversion.
  glm::vec3 TipInProject() const { return Transformation().WorldToLocal(Tip()); }
  std::vector<PlacedLabel> Placed() const { return Manager().GetPlacedLabels(); }
  // A trigger click through the headset: press, a frame, release, a frame.
  void Click() {
    // The press and the release each get a frame of their own. Without the one in between, the
    // headset's state would be back to released before the tool could see the press.
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
  }
  void MoveHand(const glm::vec3& position) {
    rig_->PoseHand(true, position);
    rig_->Frame(0.02f);
  }
  bool ReleasedWithConfirmPulse() {
    // A frame of no length passes on a pulse that is still waiting without moving time forward.
    // Taking the pulses also empties the list, so a second call needs a new pulse to succeed.
    rig_->Frame(0.0f);
    const std::vector<uint16_t> pulses = rig_->TakePulses(true);
    return std::find(pulses.begin(), pulses.end(), 2000) != pulses.end();
  }

  // Members are destroyed from the last to the first, so the tool is released before the rig it
  // runs in. The project and the logic are plain pointers that this fixture does not own.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  LabelToolLogic* logic_ = nullptr;
};

TEST_F(LabelToolLogicTest, TheSizeStartsAtStepThreeAndStopsAtSevenAndZero) {
  EXPECT_EQ(logic_->GetSizeStep(), 3);
  // A step is worth 0.00025, so step 3 gives 0.00075.
  EXPECT_FLOAT_EQ(logic_->GetLabelSize(), 0.00075f);
  // Six steps up from 3 would reach 9 and are held at 7. The nine steps down after that would
  // reach -2 and are held at 0, where the size is zero as well.
  for (int i = 0; i < 6; ++i) logic_->IncreaseSize();
  EXPECT_EQ(logic_->GetSizeStep(), 7);
  EXPECT_FLOAT_EQ(logic_->GetLabelSize(), 7 * 0.00025f);
  for (int i = 0; i < 9; ++i) logic_->DecreaseSize();
  EXPECT_EQ(logic_->GetSizeStep(), 0);
  EXPECT_FLOAT_EQ(logic_->GetLabelSize(), 0.0f);
  rig_->GetCore().CloseProjects();
  logic_->IncreaseSize();
  EXPECT_EQ(logic_->GetSizeStep(), 0) << "without a main project the item does nothing";
}

TEST_F(LabelToolLogicTest, TheRadialItemsAreTheShowSizeAndAddItemsAndGoWhileExercisesRun) {
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  // The top item's text depends on this setting, so it is fixed before the items are read.
  ConfigManager::SetBoolVariable("showLabels", true);
  rig_->Press(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  rig_->Unpress(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  const std::vector<std::pair<int, std::string>> items = {{RadialDirection::Up, "Hide Labels"},
                                                          {RadialDirection::Right, "Increase Size"},
                                                          {RadialDirection::Left, "Decrease Size"},
                                                          {RadialDirection::Down, "Add Label"}};
  for (const auto& [item, label] : items) EXPECT_EQ(menu->GetItemLabel(item), label);
  logic_->ToggleShowLabels();
  // The toggle changes the setting and the item's text at once, without a frame in between, and
  // marks both hands' menus.
  EXPECT_FALSE(ConfigManager::GetBoolVariable("showLabels"));
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "Show Labels");
  EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(true, true));

  bool exercises = true;
  // The probe refers to a local variable, so it is taken away again at the end of the test, before
  // that variable goes.
  Manager().SetExerciseModeProbe([&exercises] { return exercises; });
  // The logic notices the exercise mode during a frame, so a change of the variable shows in the
  // items only after the next one.
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->AreRadialItemsRemoved());
  for (const auto& [item, label] : items) EXPECT_EQ(menu->GetItemLabel(item), "") << label;
  exercises = false;
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->AreRadialItemsRemoved());
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Down), "Add Label");
  Manager().SetExerciseModeProbe(nullptr);
}

TEST_F(LabelToolLogicTest, ADialStepUpSelectsThePreviousTemplateAndSevenToZeroCountsAsUp) {
  // The finger circles the pad counter-clockwise, then back.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  ASSERT_TRUE(logic_->GetDial().touching);
  // A finger at angle 0 lies on step 7, right at the border to step 0, so the first turn
  // counter-clockwise crosses the wrap.
  EXPECT_EQ(logic_->GetDial().currentStep, 7);
  EXPECT_EQ(Manager().GetCurrentLabelIndex(), 0) << "touching alone switches nothing";
  struct Seen {
    int step;
    int index;
  };
  std::vector<Seen> seen;
  float finger = 0.0f;
  // Turns the finger until the list holds the given number of changes. The number counts changes
  // over both calls, so the second call, with 3, adds just one to the two already seen.
  const auto turn = [&](float perFrame, int steps) {
    // The limit of 400 frames ends the loop if the dial does not react: at 0.1 radians a frame
    // that is more than six full turns.
    for (int frame = 0; frame < 400 && static_cast<int>(seen.size()) < steps; ++frame) {
      finger += perFrame;
      rig_->SetStick(true, glm::vec2(std::cos(finger), std::sin(finger)) * 0.9f);
      const int before = logic_->GetDial().currentStep;
      rig_->Frame(0.02f);
      // The template's index is noted in the same frame as the new step, which ties each switch to
      // the step that caused it.
      if (logic_->GetDial().currentStep != before)
        seen.push_back({logic_->GetDial().currentStep, Manager().GetCurrentLabelIndex()});
    }
  };
  // Starting at index 0, the two steps up give 2 and then 1, and the step back down returns to 2.
  turn(0.1f, 2);
  turn(-0.1f, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].step, 0);
  EXPECT_EQ(seen[0].index, 2) << "7 to 0: up, the previous template (wrapping)";
  EXPECT_EQ(seen[1].step, 1);
  EXPECT_EQ(seen[1].index, 1) << "0 to 1: up";
  EXPECT_EQ(seen[2].step, 0);
  EXPECT_EQ(seen[2].index, 2) << "1 to 0: down, the next template";
}

TEST_F(LabelToolLogicTest, APlaceUsesTheWorldSizeOverTheManagersRatioAtTheTip) {
  project_->GetTransformation()->SetBoundingBox(BoundingBox{glm::vec3(0.0f), glm::vec3(2.0f, 1.0f, 1.0f)});
  // One step up from 3 gives 4 * 0.00025 = 0.001, the world size that the ratio below divides.
  logic_->IncreaseSize();
  // The tip is read after the box is set, because the box takes part in the conversion to project
  // coordinates.
  const glm::vec3 tip = TipInProject();
  Click();
  const std::vector<PlacedLabel> placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].text, "Nucleus");
  EXPECT_LT(glm::distance(placed[0].position, tip), 1e-4f);
  // Scale 0.5 over the box's largest side, 2.
  EXPECT_FLOAT_EQ(placed[0].scale, 0.001f / 0.25f);
  EXPECT_TRUE(ReleasedWithConfirmPulse());
}

TEST_F(LabelToolLogicTest, APressWhileHoveringDragsTheNearerAnchorAndTheReleaseStoresItWithAPulse) {
  // A leader label: first anchor at the tip, the second 0.1 m away.
  const glm::vec3 near = TipInProject();
  const glm::vec3 far = Transformation().WorldToLocal(Tip() + glm::vec3(0.1f, 0.0f, 0.0f));
  PlacedLabel leader;
  leader.text = "Axon";
  leader.scale = 0.01f;
  leader.position = far;
  // The second anchor lies at the tip and the first one away from it, so a grab that took the
  // first by default would move the wrong end.
  leader.secondPosition = near;
  Manager().LoadLabels(kLabelTestTexts, {leader});
  // The label was loaded between frames, and hovering is found during a frame, so one has to run
  // before the press.
  rig_->Frame(0.02f);
  ASSERT_TRUE(logic_->IsHovering());
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  ASSERT_TRUE(logic_->IsDragging());
  MoveHand(glm::vec3(0.3f, 0.0f, 1.2f));
  // The drop point is read before the release, while the hand already stands still, and the older
  // pulses are removed so that a later one belongs to the drop.
  const glm::vec3 dropped = TipInProject();
  rig_->TakePulses(true);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsDragging());
  const std::vector<PlacedLabel> placed = Placed();
  ASSERT_EQ(placed.size(), 1u) << "the release stores the moved label and places nothing";
  EXPECT_LT(glm::distance(placed[0].secondPosition, dropped), 1e-4f) << "the nearer (second) anchor moved";
  EXPECT_LT(glm::distance(placed[0].position, far), 1e-5f);
  EXPECT_TRUE(ReleasedWithConfirmPulse());
}

TEST_F(LabelToolLogicTest, ALabelWithCoincidingAnchorsIsGrabbedByItsFirst) {
  // A click places the label with both anchors at the tip. The hand has not moved, so the next
  // press hovers over it and both distances are equal.
  Click();
  ASSERT_EQ(Placed().size(), 1u);
  const glm::vec3 start = Placed()[0].position;
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  MoveHand(glm::vec3(0.3f, 0.02f, 1.1f));
  const glm::vec3 moved = TipInProject();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_LT(glm::distance(Placed()[0].position, moved), 1e-4f);
  // The second anchor stays behind, so the dragged label now has its two ends apart.
  EXPECT_LT(glm::distance(Placed()[0].secondPosition, start), 1e-5f);
}

TEST_F(LabelToolLogicTest, AGripPressEndsADragAndTheReleaseWithTheGripHeldDeletesTheLabel) {
  Click();
  ASSERT_EQ(Placed().size(), 1u);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  MoveHand(glm::vec3(0.3f, 0.01f, 1.1f));
  const glm::vec3 moved = TipInProject();
  rig_->TakePulses(true);
  // The grip goes down while the trigger is still held. That ends the drag and keeps the label,
  // and the trigger's later release is then judged with the grip held.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsDragging());
  EXPECT_TRUE(logic_->IsGripHeld());
  EXPECT_EQ(tool_->GetLabelState(), 1);
  EXPECT_TRUE(ReleasedWithConfirmPulse()) << "the drag's end";
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_LT(glm::distance(Placed()[0].position, moved), 1e-4f) << "the label stays where it was dragged";
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  // The label lies where it was dropped, which is at the tip, so the release finds it there and
  // removes it.
  EXPECT_TRUE(Placed().empty()) << "the release with the grip held deletes";
  EXPECT_TRUE(ReleasedWithConfirmPulse());
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(tool_->GetLabelState(), 0);
}

TEST_F(LabelToolLogicTest, ALabelThatGoesDuringADragEndsItAndItsReleasePlacesNothing) {
  struct Case {
    const char* what;
    // Each case takes the label away by another route of the manager: clearing, deleting one
    // label, or loading a new list. The drag has to notice all three.
    std::function<void(LabelManager&)> remove;
  };
  for (const Case& c : {Case{"cleared", [](LabelManager& m) { m.ClearLabels(); }},
                        Case{"deleted by the other hand", [](LabelManager& m) { m.DeleteLabel(m.GetPlacedLabels()[0]); }},
                        Case{"replaced by a peer", [](LabelManager& m) { m.LoadLabels(kLabelTestTexts, {}); }}}) {
    Manager().ClearLabels();
    // The round before left the hand 0.01 higher, so it is put back before the next label is
    // placed.
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    Click();
    ASSERT_EQ(Placed().size(), 1u) << c.what;
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    ASSERT_TRUE(logic_->IsDragging()) << c.what;
    c.remove(Manager());
    MoveHand(glm::vec3(0.3f, 0.01f, 1.1f));
    EXPECT_FALSE(logic_->IsDragging()) << c.what;
    // The trigger is still down from the lost drag. Its release must not count as a click, which
    // would place a new label at the tip.
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    EXPECT_TRUE(Placed().empty()) << c.what;
  }
}

TEST_F(LabelToolLogicTest, AnExerciseSnapsDropsToTargetsAndPutsBackOrIgnoresAwayFromThem) {
  Click();
  ASSERT_EQ(Placed().size(), 1u);
  const glm::vec3 start = Placed()[0].position;
  const glm::vec3 target = Tip() + glm::vec3(0.0f, 0.0f, 0.1f);
  // Returning the tip unchanged means that no target is near, and the logic takes it that way.
  // Within 0.04 of the target the function returns the target itself.
  logic_->SetExerciseTargetSnap(
      [target](const glm::vec3& tip) { return glm::distance(tip, target) < 0.04f ? target : tip; });
  // Dropped away from the target: back where it was picked up.
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  // From z 1.1 the target lies 0.1 further on, so at 1.15 the tip is still 0.05 away, outside the
  // 0.04. At 1.19 further down it is 0.01 away and snaps.
  MoveHand(glm::vec3(0.3f, 0.0f, 1.15f));
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_LT(glm::distance(Placed()[0].position, start), 1e-5f);
  // Dropped near the target: both anchors on it.
  MoveHand(glm::vec3(0.3f, 0.0f, 1.1f));
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  MoveHand(glm::vec3(0.3f, 0.0f, 1.19f));
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  ASSERT_EQ(Placed().size(), 1u);
  const glm::vec3 onTarget = Transformation().WorldToLocal(target);
  EXPECT_LT(glm::distance(Placed()[0].position, onTarget), 1e-4f);
  // A snapped drop moves the second anchor too, unlike a free drag, which leaves it where it was.
  EXPECT_LT(glm::distance(Placed()[0].secondPosition, onTarget), 1e-4f);
  // A click away from every target places nothing.
  MoveHand(glm::vec3(0.6f, 0.0f, 1.1f));
  // At x 0.6 the hand is 0.3 to the side of the target, so the click is ignored and the count
  // stays at one.
  Click();
  EXPECT_EQ(Placed().size(), 1u);
  logic_->SetExerciseTargetSnap(nullptr);
}

TEST_F(LabelToolLogicTest, TheCursorsShowTheTemplateTheHoverAndTheDeleteCrosses) {
  struct CursorCase {
    const char* what;
    bool grip;
    bool hovering;
    size_t lines;       // glow line segments (three per cross)
    size_t billboards;  // the template preview
  };
  // The manager draws nothing here: its update does not run in these frames.
  for (const CursorCase& c : {CursorCase{"idle: the preview and the tip's cross", false, false, 3, 1},
                              CursorCase{"hovering: the anchor's and the tip's crosses", false, true, 6, 0},
                              CursorCase{"delete: the tip's and the label's red crosses", true, true, 6, 0}}) {
    Manager().ClearLabels();
    // The label is placed exactly at the tip, so the frame below finds it as hovered.
    if (c.hovering) Manager().PlaceLabel(TipInProject(), 0.01f);
    if (c.grip) rig_->Press(true, NQ::OpenVR::kGripButton);
    rig_->Frame(0.02f);
    // The geometry of the frame before is dropped and the logic is updated directly, so that the
    // counts below come from one update of this tool alone.
    Renderer().Clear(false);
    logic_->Update(0.02f);
    // A line segment takes two indices, so one cross of three segments gives 6 and two crosses
    // give 12.
    EXPECT_EQ(Renderer().GetIndices(GeometryRenderer::GlowLines).size(), c.lines * 2) << c.what;
    // The preview needs the template's texture, so the billboards are counted only when there is
    // one.
    if (Manager().GetCurrentLabel().texture) {
      EXPECT_EQ(Renderer().GetTextured(GeometryRenderer::Billboards).size(), c.billboards) << c.what;
    }
    if (c.grip) {
      ASSERT_FALSE(Renderer().GetVertices().empty());
      // A green channel of zero tells the red crosses of the delete mode from the others.
      EXPECT_EQ(Renderer().GetVertices()[0].color[1], 0) << c.what << ": red";
      rig_->Unpress(true, NQ::OpenVR::kGripButton);
      rig_->Frame(0.02f);
    }
  }
}

}  // namespace
