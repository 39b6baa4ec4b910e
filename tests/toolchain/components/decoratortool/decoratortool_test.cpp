// The decorator tool on a headset at project scale 0.5: the scene's colours,
// thickness dial and previews, the logic's state table, the hold that
// cancels, the stored radius, delete mode's marks, the radial items, and
// the menu's colour and mode choices.
#include "toolchain/components/decoratortool/decoratortoollogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/headsetrig.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using DecoratorTestButton = NQ::VR::IController::Button;
using Logic = DecoratorToolLogic;

// Tests drive the tool in two ways. Press and Release here call the logic directly and leave the
// device's button state alone, while the rig's own Press and Unpress change the device and take
// effect in the next Frame. The difference matters for the grip, because an update ends delete
// mode when the device does not hold it.
class DecoratorToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    // A scale other than 1 makes a forgotten or doubled scale factor visible: at 1, multiplying
    // and dividing by it would give the same result.
    project_ = testing_support::StartHeadsetWithProject(*rig_, 0.5f);
    tool_ = rig_->GetToolchain().EquipTool("DecoratorTool");
    ASSERT_TRUE(tool_);
    ASSERT_EQ(tool_->GetName(), "DecoratorTool");
    logic_ = tool_->GetComponent<DecoratorToolLogic>();
    scene_ = dynamic_cast<DecoratorToolScene*>(tool_->GetScene());
    handler_ = dynamic_cast<DecoratorToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(handler_, nullptr);
    rig_->Frame(0.02f);
    // Taking the pulses empties the record, so haptics from equipping the tool do not show up in a
    // later test's list.
    rig_->TakePulses(true);
  }
  DecoratorToolManager& Manager() const { return *project_->GetDecoratorToolManager(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  GeometryRenderer& Renderer() const { return *rig_->GetCore().GetGeometryRenderer(); }
  bool Press(DecoratorTestButton button) { return logic_->OnButtonPress(Hand(), nullptr, button); }
  bool Release(DecoratorTestButton button) { return logic_->OnButtonUnpress(Hand(), nullptr, button); }
  // The tip in project coordinates.
  glm::vec3 Tip() const { return logic_->GetControllerTipPositionInProject(Hand()); }
  // From any state back to 0, then along the events that reach `state`.
  void Reach(int state) {
    // Relies on the delete states being numbered above the others. Delete mode is left first, then
    // Reset brings the logic to state 0, from which the steps below are counted.
    if (logic_->GetState() >= Logic::kDeleteArrowState) logic_->ToggleDeleteMode();
    logic_->Reset();
    scene_->ClearPreview();
    if (state == Logic::kBoxState || state == Logic::kBoxAnchoredState || state == Logic::kDeleteBoxState)
      logic_->ToggleMode();
    if (state == Logic::kArrowAnchoredState || state == Logic::kBoxAnchoredState) {
      // The press sets the anchor, and its own release is swallowed, so the logic stays anchored.
      // The next release it sees will finish the object.
      Press(DecoratorTestButton::Trigger);
      Release(DecoratorTestButton::Trigger);
    }
    if (state >= Logic::kDeleteArrowState) Press(DecoratorTestButton::Grip);
    // A fatal assertion in a helper returns only from the helper, so the calling test continues
    // after a failure here.
    ASSERT_EQ(logic_->GetState(), state);
  }

  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  DecoratorToolLogic* logic_ = nullptr;
  DecoratorToolScene* scene_ = nullptr;
  DecoratorToolMenuHandler* handler_ = nullptr;
};

TEST_F(DecoratorToolTest, TheSceneHasTheSevenColoursWithPreviewAlphaAndStartsAtThicknessStep25) {
  const glm::ivec4 colours[] = {{240, 0, 15, 255}, {255, 127, 0, 255}, {255, 240, 15, 255}, {0, 240, 15, 255},
                                {0, 255, 255, 255}, {0, 0, 255, 255},  {139, 0, 139, 255}};
  for (int index = 0; index < DecoratorToolScene::kColorCount; ++index) {
    scene_->SetColor(index);
    EXPECT_EQ(scene_->GetColorIndex(), index);
    EXPECT_EQ(scene_->GetColor(), colours[index]) << index;
    EXPECT_EQ(scene_->GetPreviewColor(), glm::ivec4(glm::ivec3(colours[index]), 100)) << index;
  }
  // An index outside 0 to 6 is ignored rather than clamped or wrapped. The loop above ended on 6,
  // so 6 must remain even after -1, which clamping would turn into 0.
  for (int outside : {-1, 7, 100}) {
    scene_->SetColor(outside);
    EXPECT_EQ(scene_->GetColorIndex(), 6) << outside;
  }
  EXPECT_EQ(scene_->GetDials().currentStep[1], 25);
  // The thickness counts steps from one, so step 25 gives (25 + 1) * 0.0004 = 0.0104 and step 0
  // would still have a visible thickness.
  EXPECT_FLOAT_EQ(scene_->GetThickness(), 26 * 0.0004f);
}

TEST_F(DecoratorToolTest, ATouchUnderThreeTenthsOfASecondNeverTurnsADial) {
  const float angle = scene_->GetDials().angle[1];
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  // Fourteen frames of 0.02 s make 0.28 s, just under the limit, while the stick circles far
  // enough to turn a dial that was active.
  for (int frame = 0; frame < 14; ++frame) {
    rig_->Frame(0.02f);
    rig_->SetStick(true, glm::vec2(std::cos(0.1f * frame), std::sin(0.1f * frame)) * 0.9f);
  }
  EXPECT_FALSE(scene_->AreDialsActive()) << "0.28 s";
  rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
  // A frame of no length delivers the release without adding touch time that could carry it over
  // the limit.
  rig_->Frame(0.0f);
  EXPECT_FALSE(scene_->GetDials().touching);
  EXPECT_NEAR(scene_->GetDials().angle[1], angle, 1e-4f) << "the dial settled where it was";

  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  // Forty frames make 0.8 s, well past the limit, and the stick keeps circling after the dials
  // become active, so the thickness step has to change.
  for (int frame = 0; frame < 40; ++frame) {
    rig_->SetStick(true, glm::vec2(std::cos(0.1f * frame), std::sin(0.1f * frame)) * 0.9f);
    rig_->Frame(0.02f);
  }
  EXPECT_TRUE(scene_->AreDialsActive());
  EXPECT_NE(scene_->GetDials().currentStep[1], 25) << "a longer touch turns the thickness dial";
}

TEST_F(DecoratorToolTest, OnlyOneDrawingAFrameAndThePreviewGrowsWithTheScaleAfterAnchoring) {
  // Both previews off, both cursors on: only the placing point.
  scene_->ClearPreview();
  // With both cursors on, the placing point wins over the delete cross. Switching it off further
  // down is what lets the cross appear.
  scene_->SetShowPlacingCursor(true);
  scene_->SetShowDeleteCursor(true);
  Renderer().Clear(false);
  scene_->Update(0.0f);
  ASSERT_EQ(Renderer().GetVertices().size(), 1u);
  EXPECT_EQ(Renderer().GetIndices(GeometryRenderer::GlowPoints).size(), 1u);
  EXPECT_TRUE(Renderer().GetIndices(GeometryRenderer::GlowLines).empty());
  EXPECT_FLOAT_EQ(Renderer().GetVertices()[0].size, 0.003f);

  scene_->SetShowPlacingCursor(false);
  Renderer().Clear(false);
  scene_->Update(0.0f);
  EXPECT_EQ(Renderer().GetIndices(GeometryRenderer::GlowLines).size(), 6u) << "the delete cross";
  EXPECT_TRUE(Renderer().GetIndices(GeometryRenderer::GlowPoints).empty());

  // Anchored at scale 0.5; the project then grows to scale 1.
  scene_->SetArrowAnchor();
  // The scale at the time of anchoring is kept so that the preview can grow by the ratio of the
  // current scale to it.
  scene_->SetAnchorScale(0.5f);
  // The hand moves away from the anchor so that the arrow has a length and its guide can be drawn.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.2f, 1.1f));
  rig_->Frame(0.0f);
  const float thickness = scene_->GetThickness();
  for (const float scale : {0.5f, 1.0f}) {
    project_->GetTransformation()->SetScale(scale);
    Renderer().Clear(false);
    scene_->Update(0.0f);
    const std::vector<GeometryVertex>& vertices = Renderer().GetVertices();
    // Guards the subtraction below, where a list with fewer than four vertices would wrap the
    // unsigned index round.
    ASSERT_GE(vertices.size(), 4u);
    // The cylinder's four vertices come last: head point, widest, shaft, end.
    const GeometryVertex* const cylinder = &vertices[vertices.size() - 4];
    EXPECT_FLOAT_EQ(cylinder[0].size, scale * 0.001f);
    // With thickness 0.0104 the shaft is 0.0104 / 0.5 * 0.5 = 0.0104 at the anchoring scale and
    // 0.0208 once the project has doubled. The head's widest point is 1.75 times that, 0.0364 at
    // scale 1.
    EXPECT_FLOAT_EQ(cylinder[2].size, thickness / 0.5f * scale) << scale;
    EXPECT_FLOAT_EQ(cylinder[1].size, thickness / 0.5f * scale * 1.75f) << scale;
    EXPECT_EQ(cylinder[3].color[3], 100);
    EXPECT_FALSE(Renderer().GetIndices(GeometryRenderer::GlowLines).empty()) << "the dashed guide";
    EXPECT_TRUE(Renderer().GetIndices(GeometryRenderer::GlowPoints).empty()) << "no cursor beside the preview";
  }
}

TEST_F(DecoratorToolTest, TheStateTableOverPressReleaseGripAndTheModeItem) {
  enum Event { kPress, kRelease, kGripPress, kGripRelease, kItem2 };
  const char* const names[] = {"press", "release", "grip press", "grip release", "radial item 2"};
  // Next state of each state (rows) for each event (columns).
  const int next[6][5] = {{1, 0, 4, 4, 2}, {1, 0, 4, 4, 3}, {3, 2, 5, 5, 0},
                          {3, 2, 5, 5, 1}, {4, 4, 0, 0, 4}, {5, 5, 2, 2, 5}};
  // Reading the table: a release in state 3 stores the box and returns to 2, while the mode item
  // in state 3 leads to 1, so the anchor survives the switch. Grip press and grip release have
  // equal columns because either one toggles delete mode. From state 1 the grip leads to 4 and
  // then back to 0, so the anchor is lost.
  for (int state = 0; state < 6; ++state) {
    for (int event = kPress; event <= kItem2; ++event) {
      // No frame runs between this and the checks. The device holds no grip here, so an update
      // would end the delete states before they could be examined.
      Reach(state);
      // Counted after Reach and not assumed to be zero, since objects stored by earlier rounds
      // stay in the manager.
      const size_t arrows = Manager().GetArrowContainer().size();
      const size_t boxes = Manager().GetBoxContainer().size();
      switch (event) {
        case kPress: EXPECT_TRUE(Press(DecoratorTestButton::Trigger)); break;
        // A trigger release is reported as not consumed even when it stores an object, unlike the
        // trigger press and both grip events.
        case kRelease: EXPECT_FALSE(Release(DecoratorTestButton::Trigger)); break;
        case kGripPress: EXPECT_TRUE(Press(DecoratorTestButton::Grip)); break;
        case kGripRelease: EXPECT_TRUE(Release(DecoratorTestButton::Grip)); break;
        default: logic_->ToggleMode(); break;
      }
      const std::string what = std::to_string(state) + " " + names[event];
      EXPECT_EQ(logic_->GetState(), next[state][event]) << what;
      const bool boxModeBefore = state == 2 || state == 3 || state == 5;
      // The mode item acts in states 0 to 3 only; in delete mode it changes neither state nor box
      // mode. As a switch never leads to a delete state, a next state of at least 2 means box
      // mode.
      const bool switched = event == kItem2 && state < 4;
      EXPECT_EQ(logic_->GetBoxMode(), switched ? next[state][event] >= 2 : boxModeBefore) << what;
      EXPECT_EQ(Manager().GetArrowContainer().size(), arrows + (state == 1 && event == kRelease ? 1 : 0)) << what;
      EXPECT_EQ(Manager().GetBoxContainer().size(), boxes + (state == 3 && event == kRelease ? 1 : 0)) << what;
      const bool anchored = next[state][event] == 1 || next[state][event] == 3;
      EXPECT_EQ(scene_->IsShowingArrowPreview() || scene_->IsShowingBoxPreview(), anchored) << what;
      EXPECT_EQ(scene_->IsShowingBoxPreview(), next[state][event] == 3) << what;
      // The tool's labels follow delete mode alone: set 1 for states 4 and 5, and set 0 for the
      // rest, anchored or not.
      EXPECT_EQ(tool_->GetLabelState(), next[state][event] >= 4 ? 1 : 0) << what;
    }
  }
}

TEST_F(DecoratorToolTest, TheAnchoringReleaseNeverFinishesAndAHeldSecondPressCancelsAtThreeQuarters) {
  struct Case {
    const char* what;
    int heldFrames;  // of 0.25 s before the release
    size_t arrows;
  };
  // The held times are 0, 2 * 0.25 = 0.5 and 3 * 0.25 = 0.75 s, so the last case lands exactly on
  // the limit and shows that reaching it is enough to cancel.
  for (const Case& c : {Case{"released at once", 0, 1}, Case{"released at 0.5 s", 2, 1},
                        Case{"held until 0.75 s", 3, 0}}) {
    Manager().ClearArrows();
    Reach(Logic::kArrowState);
    EXPECT_TRUE(Press(DecoratorTestButton::Trigger));
    // The anchoring press is held for 1.25 s, longer than the cancelling time, and must still
    // leave the anchor in place: the limit applies to the second press.
    for (int frame = 0; frame < 5; ++frame) rig_->Frame(0.25f);
    Release(DecoratorTestButton::Trigger);
    ASSERT_EQ(logic_->GetState(), Logic::kArrowAnchoredState) << c.what << ": the anchoring press's own release";
    // Drops the pulses of the anchoring phase, so the list read after the hold belongs to the
    // second press.
    rig_->TakePulses(true);
    Press(DecoratorTestButton::Trigger);
    for (int frame = 0; frame < c.heldFrames; ++frame) rig_->Frame(0.25f);
    rig_->Frame(0.0f);
    const std::vector<uint16_t> pulses = rig_->TakePulses(true);
    const bool cancelled = c.arrows == 0;
    // The last pulse must be 2000 exactly when the hold was cancelled. Other pulses, or none, are
    // accepted in the remaining cases.
    EXPECT_EQ(!pulses.empty() && pulses.back() == 2000, cancelled) << c.what;
    EXPECT_EQ(logic_->GetState(), cancelled ? Logic::kArrowState : Logic::kArrowAnchoredState) << c.what;
    // After a cancel this release still arrives and must not store anything; otherwise it is the
    // one that finishes the arrow. Both ways end in state 0, so the arrow count tells them apart.
    Release(DecoratorTestButton::Trigger);
    EXPECT_EQ(Manager().GetArrowContainer().size(), c.arrows) << c.what;
    EXPECT_EQ(logic_->GetState(), Logic::kArrowState) << c.what;
  }
}

TEST_F(DecoratorToolTest, TheStoredArrowHasItsHeadAtTheStartTheScenesColourAndThicknessOverScale) {
  scene_->SetColor(4);
  // Read at the pose at which the press follows, before the hand moves, because Tip gives the
  // current position and not the anchor.
  const glm::vec3 start = Tip();
  Press(DecoratorTestButton::Trigger);
  Release(DecoratorTestButton::Trigger);
  rig_->PoseHand(true, glm::vec3(0.3f, 0.2f, 1.1f));
  rig_->Frame(0.02f);
  const glm::vec3 end = Tip();
  Press(DecoratorTestButton::Trigger);
  Release(DecoratorTestButton::Trigger);
  const std::vector<DecoratorToolManager::Arrow> arrows = Manager().GetArrowContainer();
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_LT(glm::distance(glm::vec3(arrows[0].a), start), 1e-4f);
  EXPECT_LT(glm::distance(glm::vec3(arrows[0].b), end), 1e-4f);
  EXPECT_EQ(arrows[0].color, glm::ivec4(0, 255, 255, 255));
  // The radius is stored in project units: 26 * 0.0004 = 0.0104 divided by the scale 0.5 gives
  // 0.0208, which appears as 0.0104 again when the project is drawn at that scale.
  EXPECT_FLOAT_EQ(arrows[0].bRadius, 26 * 0.0004f / 0.5f);
}

TEST_F(DecoratorToolTest, MarksOfOneFramesUpdateAreDeletedByTheNextPressInDeleteMode) {
  // The arrow runs through the tip and the first box has the tip at its centre, so both are
  // touched. The second box starts a whole unit away on every axis and must survive.
  Manager().PushArrow(glm::vec4(Tip() - glm::vec3(0.1f, 0, 0), 1.0f), glm::vec4(Tip() + glm::vec3(0.1f, 0, 0), 1.0f),
                      0.02f, glm::ivec4(255));
  Manager().PushBox(glm::vec4(Tip() - glm::vec3(0.05f), 1.0f), glm::vec4(Tip() + glm::vec3(0.05f), 1.0f), 0.01f,
                    glm::ivec4(255));
  Manager().PushBox(glm::vec4(Tip() + glm::vec3(1.0f), 1.0f), glm::vec4(Tip() + glm::vec3(1.1f), 1.0f), 0.01f,
                    glm::ivec4(255));
  // The grip goes through the device, so the next frame both enters delete mode and runs the
  // update that marks what the tip touches. A direct Press would leave the device's grip up.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetState(), Logic::kDeleteArrowState);
  EXPECT_TRUE(Press(DecoratorTestButton::Trigger));
  EXPECT_TRUE(Manager().GetArrowContainer().empty());
  ASSERT_EQ(Manager().GetBoxContainer().size(), 1u) << "only the box under the tip";
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetState(), Logic::kArrowState);
}

TEST_F(DecoratorToolTest, AGripReleaseThatReachedNoToolStillEndsDeleteModeAtTheUpdate) {
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetState(), Logic::kDeleteArrowState);
  // The state changes without an event.
  rig_->GetRuntime().device(HeadsetRig::kRightIndex).state.pressed &= ~(uint64_t{1} << NQ::OpenVR::kGripButton);
  // The bit was cleared on the device without a release being announced, so the update has to
  // compare its state with the button itself. Otherwise the tool would stay in delete mode until
  // the next grip event.
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetState(), Logic::kArrowState);
}

TEST_F(DecoratorToolTest, ItemZeroIsEmptyBeforeTheFirstDialPressAndUsesTheValueReadAtThatPress) {
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "");
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Box Mode");
  menu->UpdateActiveItems();
  // The active items form a mask with one bit per direction, so the empty label and the cleared
  // bit are two separate signs that the item is unavailable.
  EXPECT_EQ(menu->GetActiveItems() & (1 << RadialDirection::Up), 0) << "no callback before the press";
  Manager().SetIsShowingDecorations(true);
  // The logic reads the visibility here to prepare the item, yet reports the press as not
  // consumed.
  EXPECT_FALSE(Press(DecoratorTestButton::Touchpad));
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "Hide Decorations");
  logic_->ToggleMode();
  Press(DecoratorTestButton::Touchpad);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Arrow Mode") << "the item names the mode it switches to";

  // Chosen on the pad: the press reads the value, the item sets its
  // negation, whatever the value is when it is chosen.
  ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
  // Traced for true: the dial press reads true, the value is then flipped to false, and choosing
  // the item must set false. An item that negated the current value would set true instead. The
  // second choice has no new dial press and again sets false.
  for (const bool showing : {true, false}) {
    Manager().SetIsShowingDecorations(showing);
    Press(DecoratorTestButton::Touchpad);
    menu->OnButtonPress(Hand(), nullptr, DecoratorTestButton::Touchpad);
    Manager().SetIsShowingDecorations(!showing);
    rig_->SetStick(true, glm::vec2(0.0f, 0.9f));
    // The frame passes the upward stick position on before the release, which is what chooses the
    // item in that direction.
    rig_->Frame(0.02f);
    menu->OnButtonUnpress(Hand(), nullptr, DecoratorTestButton::Touchpad);
    EXPECT_EQ(Manager().GetIsShowingDecorations(), !showing) << showing;
    Manager().SetIsShowingDecorations(showing);
    menu->OnButtonPress(Hand(), nullptr, DecoratorTestButton::Touchpad);
    rig_->Frame(0.02f);
    menu->OnButtonUnpress(Hand(), nullptr, DecoratorTestButton::Touchpad);
    EXPECT_EQ(Manager().GetIsShowingDecorations(), !showing) << showing << ": the value read at the last dial press";
  }
}

TEST_F(DecoratorToolTest, TheMenuKeepsTheSelectedColourAndTheModeFromEitherSide) {
  const auto act = [this](const char* action, const std::string& argument) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    handler_->OnEvent(event);
  };
  act("select_decorator_color", "3");
  EXPECT_EQ(scene_->GetColorIndex(), 3);
  // Changes the scene's colour without telling the menu, which still has 3 selected. Choosing 3
  // again is then no change for the menu, and the scene keeps 5.
  scene_->SetColor(5);
  act("select_decorator_color", "3");
  EXPECT_EQ(scene_->GetColorIndex(), 5) << "choosing the selected colour changes nothing";
  act("select_decorator_mode", "1");
  EXPECT_TRUE(logic_->GetBoxMode());
  EXPECT_EQ(logic_->GetState(), Logic::kBoxState);
  // The action sets a mode rather than toggling it; a toggle would lead back to state 0 here.
  act("select_decorator_mode", "1");
  EXPECT_EQ(logic_->GetState(), Logic::kBoxState) << "the same mode again";
  // Held grip: the wrist selection keeps delete mode.
  rig_->Press(true, NQ::OpenVR::kGripButton);
  // The grip is held on the device, so delete mode lasts through this frame and any later one.
  rig_->Frame(0.02f);
  ASSERT_EQ(logic_->GetState(), Logic::kDeleteBoxState);
  // Unlike ToggleMode, which does nothing in a delete state, this switches from box to arrow while
  // deleting, so the state goes from 5 to 4 and not to 0.
  act("wrist_selection_action", "");
  EXPECT_EQ(logic_->GetState(), Logic::kDeleteArrowState);
  EXPECT_FALSE(logic_->GetBoxMode());
}

TEST_F(DecoratorToolTest, WithoutAProjectNothingIsConsumedAndTheToolResets) {
  // An anchored arrow is left pending on purpose, so that closing the project has a state and a
  // preview to clear.
  Press(DecoratorTestButton::Trigger);
  Release(DecoratorTestButton::Trigger);
  ASSERT_EQ(logic_->GetState(), Logic::kArrowAnchoredState);
  rig_->GetCore().CloseProjects();
  // The reset happens in the update that finds no project, so one frame has to pass before the
  // state is checked. The test does not touch the project or its manager from here on.
  rig_->Frame(0.02f);
  EXPECT_EQ(logic_->GetState(), Logic::kArrowState);
  EXPECT_FALSE(scene_->IsShowingArrowPreview());
  // With a project both of these presses are consumed, as the state table shows. The false here
  // lets a caller treat them as unhandled.
  EXPECT_FALSE(Press(DecoratorTestButton::Trigger));
  EXPECT_FALSE(Press(DecoratorTestButton::Grip));
  Renderer().Clear(false);
  scene_->Update(0.02f);
  EXPECT_TRUE(Renderer().GetVertices().empty());
}

}  // namespace
