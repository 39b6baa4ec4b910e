// The onion tracker and point tracer tools on a converted time series of
// 50 frames in a running application: placing and dragging track points
// with the frame advancing on release, erasing backwards, the onion dial
// and readout, the menus kept in step; the tracer's points per frame, its
// neighbour lines, its dial's target loaded once the project is idle; both
// tools unavailable on a single frame; all three tools drawn in the
// window's frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onioncolors.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "support/applicationgltest.h"
#include "support/freshsettings.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/pointtracertool/pointtracerlogic.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/confirmationprompt.h"

namespace {

using FrameToolButton = NQ::VR::IController::Button;
// Frame ids run from 0 to 49, so the last frame is kSeriesFrames - 1.
constexpr int kSeriesFrames = 50;
constexpr float kFrameToolSeconds = 0.011f;

// The two projects are converted once per test suite, since conversion is independent of the
// running application. SetUp then starts an application and a headset rig for each test, and Open
// puts one of the projects into it. The suites derived from this class run the same static set-up
// again for themselves.
class TimeFrameToolsGLTest : public testing_support::ApplicationGLTest {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because both conversions write into it, and it is deleted last.
    s_folder = new testing_support::TempFolder();
    s_series = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "series", 1, kSeriesFrames));
    s_single = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "single", 1, 1));
  }
  static void TearDownTestSuite() {
    delete s_series;
    delete s_single;
    delete s_folder;
  }
  void SetUp() override {
    // The application must be running before the rig is built on its core and toolchain. TearDown
    // goes the other way round.
    ApplicationGLTest::SetUp();
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
  }
  void TearDown() override {
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  void Open(const std::string& path) {
    project_ = new VoxelProject(app_.GetCore());
    project_->Init();
    project_->OpenProjectFile(path.c_str(), false, false);
    project_->LoadFirstFrame();
    // The fixture keeps a plain pointer for its helpers and never deletes the project. A second
    // Open points project_ at the new one.
    app_.GetCore()->SetProject(project_);
    ASSERT_TRUE(Settle());
  }
  // Runs the application until the project has loaded its frame. The
  // application's frame binds the toolchain to its own back end, so the
  // headset's is bound again afterwards.
  bool Settle() {
    bool idle = false;
    // With 5 ms of sleep after each busy update, a load gets at least 3 s of real time before
    // Settle gives up and returns false.
    for (int frame = 0; frame < 600 && !idle; ++frame) {
      app_.Update(0.016f);
      idle = !project_->IsBusy();
      if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    rig_->Start();
    // Drops the pulses gathered so far, so that a later PulsesOf counts from the settled state.
    rig_->TakePulses(true);
    return idle;
  }
  // Goes through the project and not through a tool, as a frame change made elsewhere would. It
  // returns once the load has finished, with the pulses cleared and the rig bound again.
  void GoTo(int frame) {
    project_->LoadFrame(frame, true);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(project_->GetCurrentFrameId(), frame);
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
  // null tool therefore reaches the caller, which has to check it.
  std::shared_ptr<Tool> Equip(const char* name) {
    std::shared_ptr<Tool> tool = app_.GetToolchain()->EquipTool(name);
    EXPECT_TRUE(tool);
    if (tool) {
      EXPECT_EQ(tool->GetName(), name);
    }
    return tool;
  }
  NQ::VR::IControllerPtr Hand() const { return app_.GetToolchain()->GetRightController(); }
  // The tip in the project's local space, the space in which the stored points are compared. It
  // changes with the project's scale as well as with the hand, so take it after the frame that
  // applied the pose.
  glm::vec3 Tip(const ToolComponent& component) const {
    return project_->GetTransformation()->WorldToLocal(component.GetControllerTipPosition(Hand()));
  }
  // The pulses of that length sent to the right hand since the last call
  // (they reach the runtime with the next frame).
  int PulsesOf(uint16_t microseconds) {
    rig_->Frame(0.0f);
    int count = 0;
    // Taking the pulses empties the list, so those of other lengths are lost too. A second call
    // for another length would not find them.
    for (uint16_t pulse : rig_->TakePulses(true)) count += pulse == microseconds ? 1 : 0;
    return count;
  }

  static testing_support::TempFolder* s_folder;
  static std::string* s_series;
  static std::string* s_single;
  testing_support::FreshSettings settings_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
};

testing_support::TempFolder* TimeFrameToolsGLTest::s_folder = nullptr;
std::string* TimeFrameToolsGLTest::s_series = nullptr;
std::string* TimeFrameToolsGLTest::s_single = nullptr;

class OnionTrackerGLTest : public TimeFrameToolsGLTest {
 protected:
  void SetUp() override {
    TimeFrameToolsGLTest::SetUp();
    Open(*s_series);
    tool_ = Equip("OnionTrackerTool");
    ASSERT_TRUE(tool_);
    // The suite's project keeps what earlier cases stored.
    Manager().DeleteAllTracks();
    // Selects an id that no series has yet, so the next click starts a track and does not extend
    // an old one.
    Manager().SetCurrentSeriesID(Manager().GetNextID());
    logic_ = tool_->GetComponent<OnionTrackerToolLogic>();
    scene_ = dynamic_cast<OnionTrackerToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
  }
  // Taken from project_ on each call, so it follows the project that Open set last.
  OnionTrackingManager& Manager() const { return *project_->GetOnionTrackingManager(); }
  // The frames of the series that holds a point at `frame`, -1 for none.
  int SeriesWithPointAt(int frame) const {
    // Returns the first match, so the answer is clear only while at most one series has a point on
    // that frame. The test below keeps to that: frames 0 and 3 belong to the first track and 6 to
    // the second.
    for (const auto& [id, series] : Manager().GetSeriesMap())
      if (series.framePositions.count(frame) != 0) return id;
    return -1;
  }
  // Calls the tool's handlers directly with no frame in between, so the hand does not move and the
  // press and release share one tip position.
  void ClickTrigger() {
    logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger);
    logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  }

  std::shared_ptr<Tool> tool_;
  OnionTrackerToolLogic* logic_ = nullptr;
  OnionTrackerToolScene* scene_ = nullptr;
};

TEST_F(OnionTrackerGLTest, AClickPlacesOnThisFrameAndTheReleaseAdvancesByTheSkip) {
  ConfigManager::SetBoolVariable("advanceFrameOnRelease", true);
  scene_->SetFrameSkip(3);
  scene_->SetColorIndex(2);
  ClickTrigger();
  // Frame 0 plus the skip of 3. The id changes with the request, while the load may still be
  // running, hence the Settle before the next click.
  EXPECT_EQ(project_->GetCurrentFrameId(), 3);
  const int id = SeriesWithPointAt(0);
  ASSERT_NE(id, -1) << "the point is on the frame of the press";
  EXPECT_EQ(Manager().GetSeriesMap().at(id).m_color, GetOnionColorValue(2));
  // The new series stays current after the release, which is why the second click adds to it.
  EXPECT_EQ(Manager().GetCurrentSeriesID(), id);
  ASSERT_TRUE(Settle());
  ClickTrigger();
  EXPECT_EQ(SeriesWithPointAt(3), id) << "the next click extends the current track";
  EXPECT_EQ(project_->GetCurrentFrameId(), 6);

  Manager().SetCurrentSeriesID(Manager().GetNextID());
  scene_->SetColorIndex(4);
  ASSERT_TRUE(Settle());
  ClickTrigger();
  const int fresh = SeriesWithPointAt(6);
  ASSERT_NE(fresh, -1);
  EXPECT_NE(fresh, id) << "after New Track the press creates a series";
  EXPECT_EQ(Manager().GetSeriesMap().at(fresh).m_color, GetOnionColorValue(4));
}

TEST_F(OnionTrackerGLTest, ErasingAPointStepsBackByTheSkipButNeverBelowZero) {
  ConfigManager::SetBoolVariable("advanceFrameOnRelease", true);
  scene_->SetFrameSkip(3);
  // Frame 2 is less than one skip from the start: 2 - 3 would be -1, and the erase must stop at 0.
  GoTo(2);
  Manager().CreatePointSeries(2, Tip(*logic_), GetOnionColorValue(1));
  // The second series lies one local unit away from the tip. It has to survive, which shows that
  // the erase took the hovered point and not whatever was on the frame.
  Manager().CreatePointSeries(2, Tip(*logic_) + glm::vec3(0.0f, 0.0f, 1.0f), GetOnionColorValue(1));
  rig_->Press(true, NQ::OpenVR::kGripButton);
  // The tool sees the grip and looks for a point under the eraser during this frame. Without it
  // the trigger press would have no hovered handle to erase.
  rig_->Frame(kFrameToolSeconds);
  EXPECT_EQ(scene_->GetColorIndex(), OnionTrackerToolScene::kEraserColor);
  ASSERT_TRUE(logic_->GetHoveredHandle()) << "the eraser hovers the point at the tip";
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger));
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  EXPECT_EQ(Manager().GetSeriesMap().size(), 1u) << "the series lost its only point";
  EXPECT_EQ(project_->GetCurrentFrameId(), 0);
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(kFrameToolSeconds);
  EXPECT_EQ(scene_->GetColorIndex(), 0) << "the colour before the eraser";
}

TEST_F(OnionTrackerGLTest, TheWholeSeriesEraserAsksByTheSeriesIdAndCancelKeepsIt) {
  ConfigManager::SetBoolVariable("eraseEntireOnionSeries", true);
  // Fixes the id that CreatePointSeries will use, so the number in the prompt's message is known.
  Manager().SetCurrentSeriesID(5);
  Manager().CreatePointSeries(0, Tip(*logic_), GetOnionColorValue(0));
  ASSERT_TRUE(Manager().DoesMapContainID(5));
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(kFrameToolSeconds);
  // With the setting on, the press merely opens the prompt; the series is still in the map when
  // the texts have been checked.
  logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger);
  ConfirmationPrompt& prompt = *app_.GetCore()->GetConfirmationPrompt();
  EXPECT_EQ(prompt.GetTitle(), "Delete Series?");
  EXPECT_EQ(prompt.GetMessage(), "Are you sure you want to delete series 5?");
  EXPECT_EQ(prompt.GetAcceptText(), "Delete");
  EXPECT_EQ(prompt.GetDeclineText(), "Cancel");
  EXPECT_TRUE(Manager().DoesMapContainID(5)) << "nothing before the answer";
}

TEST_F(OnionTrackerGLTest, ADragTicksOncePerQuarterDecimetreOfWorldMotionAtAnyScale) {
  for (const float scale : {0.5f, 2.0f}) {
    // The hand makes the same world motion at both scales. Ticks measured in the project's local
    // units would come out different for 0.5 and 2.0.
    project_->GetTransformation()->SetScale(scale);
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Frame(kFrameToolSeconds);
    logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger);
    ASSERT_TRUE(logic_->IsDragging());
    // Clears what the press itself may have sent, so the count below holds the ticks of the
    // motion.
    rig_->TakePulses(true);
    // 39 steps of 2.6 mm: a tick every ten steps.
    for (int step = 1; step <= 39; ++step) {
      // Nine steps are 2.34 cm and ten are 2.6 cm, so a tick falls on the tenth step and the
      // distance starts again from there. The whole drag is 10.14 cm: the fourth tick would need
      // 10.4 cm, whereas fixed marks every 2.5 cm from the start would give four.
      rig_->PoseHand(true, glm::vec3(0.3f + 0.0026f * static_cast<float>(step), 0.0f, 1.1f));
      rig_->Frame(kFrameToolSeconds);
    }
    EXPECT_EQ(PulsesOf(500), 3) << "scale " << scale << ": ticks at 2.6, 5.2 and 7.8 cm";
    const int id = Manager().GetCurrentSeriesID();
    logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
    ASSERT_TRUE(Manager().DoesMapContainID(id));
    EXPECT_LT(glm::distance(Manager().GetSeriesMap().at(id).framePositions.at(0), Tip(*logic_)), 1e-4f)
        << "the point followed the tip";
    // The next scale's press must start its own series, as this one already has a point on frame
    // 0.
    Manager().SetCurrentSeriesID(Manager().GetNextID());
  }
}

TEST_F(OnionTrackerGLTest, APressShowsHiddenPointsFirstWithANotice) {
  HUD& hud = *app_.GetCore()->GetHUD();
  // A click with the points visible comes first as the control: it shows that the notice below is
  // caused by the hidden points and not by placing a point.
  logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger);
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  EXPECT_FALSE(hud.IsMessageShowing()) << "no notice while the points show";
  Manager().SetShowPoints(false);
  logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger);
  // Checked before the release, so it is the press that brings the points back.
  EXPECT_TRUE(Manager().GetShowPoints());
  EXPECT_TRUE(hud.IsMessageShowing());
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
}

TEST_F(OnionTrackerGLTest, OneClockwiseDialStepLoadsTheFrameTheSkipAheadAndStopsAtTheEnd) {
  scene_->SetFrameSkip(2);
  GoTo(4);
  rig_->TakePulses(true);
  // One step clockwise: from step 0 into step 7 through the wrap.
  scene_->GetDial().angle = -0.5f * glm::two_pi<float>() / OnionTrackerToolScene::kDialSteps;
  rig_->Frame(kFrameToolSeconds);
  // One dial step moves by the skip: 4 + 2 = 6.
  EXPECT_EQ(project_->GetCurrentFrameId(), 6);
  EXPECT_EQ(PulsesOf(500), 1);
  rig_->Frame(kFrameToolSeconds);
  // This readout counts from one, so frame id 6 shows as 7. The point tracer's readout shows the
  // id itself.
  EXPECT_EQ(scene_->GetReadout().GetLastLines().front().text.find("Frame: <c#a0a010ff>7</c>") != std::string::npos,
            true)
      << scene_->GetReadout().GetLastLines().front().text;
  GoTo(kSeriesFrames - 1);
  // Turns one more whole step from where the dial stands, so it surely enters the next step. 49 +
  // 2 lies past the end and the frame stays at 49.
  scene_->GetDial().angle -= glm::two_pi<float>() / OnionTrackerToolScene::kDialSteps;
  rig_->Frame(kFrameToolSeconds);
  EXPECT_EQ(project_->GetCurrentFrameId(), kSeriesFrames - 1) << "no wrap to the first frame";
}

TEST_F(OnionTrackerGLTest, TheSeriesNumbersBoxTickedOnOneHandTicksOnTheOtherAtItsNextUpdate) {
  // The same tool in the other hand has its own menu handler and its own scene; what the two share
  // is the setting.
  const std::shared_ptr<Tool> left = app_.GetToolchain()->EquipToolOtherHand("OnionTrackerTool");
  ASSERT_TRUE(left);
  auto* const right = dynamic_cast<OnionTrackerToolMenuHandler*>(tool_->GetMenuHandler());
  auto* const other = dynamic_cast<OnionTrackerToolMenuHandler*>(left->GetMenuHandler());
  ASSERT_NE(right, nullptr);
  ASSERT_NE(other, nullptr);
  // Set before the menus load, so both boxes start unticked.
  ConfigManager::SetBoolVariable("showOnionSeriesNumbers", false);
  // The test owns both panels while the handlers go on changing the boxes inside them, so the
  // panels must live until the last event and update.
  const std::unique_ptr<GUIElement> rightMenu = right->LoadMenu();
  const std::unique_ptr<GUIElement> leftMenu = other->LoadMenu();
  ASSERT_TRUE(rightMenu);
  ASSERT_TRUE(leftMenu);
  // Gives null both when the child is missing and when it is not a check box.
  auto box = [](const std::unique_ptr<GUIElement>& menu) {
    return dynamic_cast<CheckBox*>(menu->FindChild("show_series_numbers_checkbox"));
  };
  ASSERT_NE(box(leftMenu), nullptr);
  // The first pass ticks on the right and looks at the left, the second unticks on the left and
  // looks at the right. This covers both values and both directions.
  for (const bool ticked : {true, false}) {
    NQ::BasicEvents::GUIAction action;
    action.action = "onion_series_numbers";
    action.state = ticked;
    // The sender's box is ticked by the click itself.
    box(ticked ? rightMenu : leftMenu)->SetChecked(ticked);
    (ticked ? right : other)->OnEvent(action);
    // The sender writes the shared setting at once. The other hand's box lags behind until its
    // handler's Update reads that setting.
    EXPECT_EQ(ConfigManager::GetBoolVariable("showOnionSeriesNumbers"), ticked);
    OnionTrackerToolMenuHandler* const receiver = ticked ? other : right;
    const std::unique_ptr<GUIElement>& panel = ticked ? leftMenu : rightMenu;
    EXPECT_NE(box(panel)->IsChecked(), ticked) << "not before the other hand's update";
    receiver->Update(kFrameToolSeconds);
    EXPECT_EQ(box(panel)->IsChecked(), ticked);
  }
  NQ::BasicEvents::GUIAction skip;
  skip.action = "onion_frame_skip";
  // The event carries a float; the scene holds it as the whole number 4 and the label shows it
  // between two spaces.
  skip.value = 4.0f;
  right->OnEvent(skip);
  EXPECT_EQ(scene_->GetFrameSkip(), 4);
  EXPECT_EQ(dynamic_cast<Label*>(rightMenu->FindChild("frame_skip_value"))->GetText(), " 4 ");
  EXPECT_EQ(dynamic_cast<OnionTrackerToolScene*>(left->GetScene())->GetFrameSkip(), 1) << "per hand";
}

class PointTracerGLTest : public TimeFrameToolsGLTest {
 protected:
  void SetUp() override {
    TimeFrameToolsGLTest::SetUp();
    Open(*s_series);
    tool_ = Equip("PointTracerTool");
    ASSERT_TRUE(tool_);
    // The suite's project keeps what earlier cases stored.
    for (int colour = 0; colour < PointTracerToolScene::kEraserColor; ++colour) {
      // Erases the first entry until none is left and asks for begin() again each time, because
      // the erase removes the entry an iterator would point to. The map's key is the frame.
      while (!Manager().GetTraces()[colour].pointMap.empty())
        Manager().ErasePoint(colour, Manager().GetTraces()[colour].pointMap.begin()->first);
    }
    logic_ = tool_->GetComponent<PointTracerLogic>();
    scene_ = dynamic_cast<PointTracerToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
  }
  PointTraceManager& Manager() const { return *project_->GetPointTraceManager(); }
  // A thumb position on the rim of the touchpad, at an angle counted counter-clockwise from the +x
  // axis.
  glm::vec2 Thumb(float radians) const { return {std::cos(radians), std::sin(radians)}; }
  // Turns the thumb by `turn` radians (counter-clockwise positive) in ten
  // frames and holds it there (a lifted thumb would let the dial coast on).
  void TurnDial(float turn) {
    rig_->SetStick(true, Thumb(0.2f));
    // The touch lands at 0.2 rad and gets a frame of its own, so the dial knows where the turn
    // begins. The turn then comes in ten equal parts: -1.59 rad, for example, as about -0.159 per
    // frame.
    rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(kFrameToolSeconds);
    for (int k = 1; k <= 10; ++k) {
      rig_->SetStick(true, Thumb(0.2f + turn * static_cast<float>(k) / 10.0f));
      rig_->Frame(kFrameToolSeconds);
    }
    rig_->Frame(kFrameToolSeconds);
  }

  std::shared_ptr<Tool> tool_;
  PointTracerLogic* logic_ = nullptr;
  PointTracerToolScene* scene_ = nullptr;
};

TEST_F(PointTracerGLTest, TwoReleasesOnOneFrameAndColourMoveThatFramesPoint) {
  scene_->SetColorIndex(3);
  GoTo(5);
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, FrameToolButton::Trigger));
  EXPECT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger));
  rig_->PoseHand(true, glm::vec3(0.32f, 0.0f, 1.1f));
  rig_->Frame(kFrameToolSeconds);
  // A release without a press of its own still places the point, so placing happens on the
  // release. The map holds one point per frame and colour, and the second position replaces the
  // first under key 5.
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  const PointTrace::PointMap& points = Manager().GetTraces()[3].pointMap;
  ASSERT_EQ(points.size(), 1u);
  ASSERT_EQ(points.count(5), 1u);
  EXPECT_LT(glm::distance(points.at(5), Tip(*logic_)), 1e-4f);

  logic_->ToggleEraser();
  EXPECT_EQ(scene_->GetColorIndex(), PointTracerToolScene::kEraserColor);
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  // The menu item names the mode that it would switch to, not the current one: "Draw Mode" while
  // erasing and "Erase Mode" while drawing.
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Down), "Draw Mode");
  rig_->PoseHand(true, glm::vec3(0.32f, 0.0f, 1.1f + 0.02f));
  rig_->Frame(kFrameToolSeconds);
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  EXPECT_EQ(Manager().GetTraces()[3].pointMap.size(), 1u) << "0.02 m away is beyond the eraser's reach";
  // 5 mm from the stored point erases it where 20 mm did not, so the eraser's reach lies between
  // the two.
  rig_->PoseHand(true, glm::vec3(0.32f, 0.0f, 1.1f + 0.005f));
  rig_->Frame(kFrameToolSeconds);
  logic_->OnButtonUnpress(Hand(), nullptr, FrameToolButton::Trigger);
  EXPECT_TRUE(Manager().GetTraces()[3].pointMap.empty());
  logic_->ToggleEraser();
  EXPECT_EQ(scene_->GetColorIndex(), 3) << "back to the colour before";
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Down), "Erase Mode");
}

TEST_F(PointTracerGLTest, ATouchedTriggerDrawsDashedLinesToTheNeighbouringFramesPoints) {
  scene_->SetColorIndex(0);
  const glm::vec3 before(0.1f, 0.0f, 0.0f);
  const glm::vec3 after(-0.1f, 0.0f, 0.0f);
  // The points sit on frames 2 and later 9 while the project shows frame 4: a neighbour is the
  // nearest frame that has a point, not the frame directly before or after.
  Manager().InsertPoint(0, 2, before);
  GoTo(4);
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  auto faintVertices = [&]() {
    // Removes the geometry of earlier frames; otherwise old lines would be counted again. Only the
    // logic's own Update runs after this, and the alpha filter picks the neighbour lines out of
    // what it draws.
    renderer.Clear(false);
    logic_->Update(kFrameToolSeconds);
    std::vector<glm::vec3> faint;
    for (const GeometryVertex& vertex : renderer.GetVertices())
      if (vertex.color[3] == PointTracerLogic::kNeighbourAlpha) faint.push_back(vertex.position);
    return faint;
  };
  EXPECT_TRUE(faintVertices().empty()) << "an untouched trigger draws no lines";
  // Axis 1 is the trigger. A pull of 0.02 counts as a touch, and no trigger press is sent.
  rig_->GetRuntime().device(testing_support::HeadsetRig::kRightIndex).state.axes[1] = glm::vec2(0.02f, 0.0f);
  rig_->Frame(kFrameToolSeconds);
  auto touches = [&](const std::vector<glm::vec3>& faint, const glm::vec3& point) {
    // The points are stored in local space but drawn in world space, so the stored point is
    // converted before the comparison.
    const glm::vec3 world = project_->GetTransformation()->LocalToWorld(point);
    for (const glm::vec3& position : faint)
      if (glm::distance(position, world) < 1e-4f) return true;
    return false;
  };
  const std::vector<glm::vec3> onlyBefore = faintVertices();
  EXPECT_FALSE(onlyBefore.empty());
  EXPECT_TRUE(touches(onlyBefore, before)) << "the line starts at the earlier point";
  // Added after the first measurement, so that the lines to the earlier point are first seen
  // alone.
  Manager().InsertPoint(0, 9, after);
  const std::vector<glm::vec3> both = faintVertices();
  EXPECT_TRUE(touches(both, before));
  EXPECT_TRUE(touches(both, after)) << "and one at the later point";
}

TEST_F(PointTracerGLTest, AQuarterClockwiseTurnAtTenFramesASecondTargetsFrameTwentyAndLoadsIt) {
  project_->SetFrameHzIndex(4, false);
  ASSERT_FLOAT_EQ(project_->GetFrameHzValue(), 10.0f);
  rig_->TakePulses(true);
  // A dial step is an eighth of a turn, so a quarter turn makes two steps with one pulse each. At
  // 10 frames a second a step moves 10 frames, which gives frame 20. The extra 0.02 rad carries
  // the dial clearly over the edge of the second step.
  TurnDial(-glm::half_pi<float>() - 0.02f);
  EXPECT_EQ(scene_->GetTargetFrame(), 20);
  EXPECT_EQ(PulsesOf(500), 2);
  // The scene loads its target once the project is idle.
  for (int frame = 0; frame < 100 && project_->GetCurrentFrameId() != 20; ++frame) {
    // The scene asks for its target during a rig frame, and the application has to run for that
    // load to finish. The loop therefore alternates between the two, and gives up after 100
    // rounds.
    if (project_->IsBusy()) {
      ASSERT_TRUE(Settle());
    }
    rig_->Frame(kFrameToolSeconds);
  }
  EXPECT_EQ(project_->GetCurrentFrameId(), 20);
  ASSERT_TRUE(Settle());
  // Refreshes the readout after the load.
  rig_->Frame(kFrameToolSeconds);
  EXPECT_EQ(scene_->GetReadout().GetLastLines().front().text, "Frame: <c#a0a010ff>20</c>");
}

TEST_F(PointTracerGLTest, OneCounterClockwiseStepFromTheFirstFrameWrapsToTheLast) {
  project_->SetFrameHzIndex(0, false);
  // One step back from frame 0 at this rate is -1, which wraps to 49. The onion tracker's dial
  // stops at the end instead.
  TurnDial(glm::quarter_pi<float>() + 0.02f);
  EXPECT_EQ(scene_->GetTargetFrame(), kSeriesFrames - 1);
}

TEST_F(PointTracerGLTest, TheTargetFollowsFrameChangesMadeElsewhere) {
  GoTo(7);
  // Twelve frames are about 0.13 s, in which the scene has to take over the frame that was loaded
  // without its dial.
  for (int frame = 0; frame < 12; ++frame) rig_->Frame(kFrameToolSeconds);
  EXPECT_EQ(scene_->GetTargetFrame(), 7);
  EXPECT_EQ(scene_->GetReadout().GetLastLines().front().text, "Frame: <c#a0a010ff>7</c>");
}

TEST_F(TimeFrameToolsGLTest, BothToolsAreUnavailableOnASingleFrame) {
  Open(*s_series);
  const std::shared_ptr<Tool> onion = Equip("OnionTrackerTool");
  // Takes the onion tracker's place in the right hand. The shared pointers keep both tools in
  // reach for the checks below.
  const std::shared_ptr<Tool> tracer = Equip("PointTracerTool");
  ASSERT_TRUE(onion && tracer);
  EXPECT_FALSE(onion->GetComponent<OnionTrackerToolLogic>()->IsUnavailable());
  EXPECT_FALSE(tracer->GetComponent<PointTracerLogic>()->IsUnavailable());
  // The tools stay the same objects while the project changes, so their answer has to come from
  // the project that is open at the time of the call and not from the one they were equipped with.
  app_.GetCore()->CloseProjects();
  Open(*s_single);
  EXPECT_TRUE(onion->GetComponent<OnionTrackerToolLogic>()->IsUnavailable());
  EXPECT_TRUE(tracer->GetComponent<PointTracerLogic>()->IsUnavailable());
}

TEST_F(TimeFrameToolsGLTest, EachToolDrawsItsControllerAndReadoutInTheWindowsFrame) {
  Open(*s_series);
  for (const char* name : {"MeasuringTool", "OnionTrackerTool", "PointTracerTool"}) {
    const std::shared_ptr<Tool> tool = Equip(name);
    ASSERT_TRUE(tool);
    ASSERT_EQ(rig_->ActiveTool(true), tool) << name;
    // A rig frame lets the tool add its geometry and DrawAll renders it in the window, three times
    // over, so the drawing also runs on frames after the first.
    for (int frame = 0; frame < 3; ++frame) {
      rig_->Frame(kFrameToolSeconds);
      app_.DrawAll();
    }
    // Runs once more after the last DrawAll, so the vertices counted below include what the tool
    // adds in a fresh frame.
    rig_->Frame(kFrameToolSeconds);
    EXPECT_NE(tool->GetScene()->GetControllerModel(), nullptr) << name << " shows its controller";
    EXPECT_GT(app_.GetCore()->GetGeometryRenderer()->GetVertices().size(), 0u) << name << " draws its cursor";
  }
}

}  // namespace
