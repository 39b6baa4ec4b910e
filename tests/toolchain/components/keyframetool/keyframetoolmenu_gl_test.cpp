// The key-frame tool's menu and readout in a running application with the
// grey cube open: the timeline's markers, selection background and rotation
// bands for key frames at 0, 2000 and 5000 ms (holds 0, 1000, 0), the
// controls with and without key frames, timeline presses, holds, zoom per
// hand, the 360 buttons, the delete prompts, the export and its cancel, and
// the readout's two coloured lines in its texture (the display part's own
// pass is the shared readout's, tested with the counting tool).
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "capture/capturemanager.h"
#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqrender/nqfbo.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using Record = StateSync::GlobalStateRecord;

// The fixture owns what it loads. menus_ holds the menus and left_ the second hand's tool, while
// menu_ and timeline_ are plain pointers into the first menu and stay valid until TearDown clears
// menus_.
class KeyFrameToolMenuGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("KeyFrameTool");
    keyFrames_ = app_.GetCore()->GetKeyFrameManager();
    menu_ = LoadMenu(tool_);
    ASSERT_NE(menu_, nullptr);
    timeline_ = menu_->FindChild("keyframe_timeline");
    ASSERT_NE(timeline_, nullptr);
  }
  void TearDown() override {
    // The menus go first, then the second tool whose handler loaded one of them, and the base
    // takes the application down last. Another order would leave elements or a tool alive without
    // the application they were made in.
    menus_.clear();
    left_.reset();
    AnnotationToolApplication::TearDown();
  }
  static KeyFrameToolMenuHandler* Handler(const std::shared_ptr<Tool>& tool) {
    return dynamic_cast<KeyFrameToolMenuHandler*>(tool->GetMenuHandler());
  }
  // Adds the new menu to menus_ and returns a plain pointer to it. Growing the vector moves the
  // unique pointers but not the elements, so menu_ stays valid when the other hand's menu is
  // loaded later.
  GUIElement* LoadMenu(const std::shared_ptr<Tool>& tool) {
    menus_.push_back(Handler(tool)->LoadMenu());
    return menus_.back().get();
  }
  // Hands the event straight to the right tool's handler with a number attached, as a slider
  // would. It therefore arrives even when the control in the menu is inactive, which the test
  // without key frames relies on.
  void ActWith(const std::string& action, float value) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    Handler(tool_)->OnEvent(event);
  }
  ITrack& Track() const { return *keyFrames_->GetKeyFrameTrack(1); }
  // Key frames at 0, 2000 and 5000 ms with holds 0, 1000 and 0.
  void AddThreeKeyFrames() {
    // The map is a list of time and hold pairs in milliseconds, walked in ascending time, so the
    // key frames are added in the order they play.
    for (const auto& [time, hold] : std::map<int32_t, int32_t>{{0, 0}, {2000, 1000}, {5000, 0}})
      Track().AddKeyFrame(time, hold, true);
  }
  void At(int32_t time) {
    keyFrames_->SetTime(time, false);
    // Both hands' flags are raised by hand before the refresh, so that the rebuilt elements do not
    // depend on what the time change itself marked.
    keyFrames_->SetAreMenusDirty(true, true);
    Handler(tool_)->Refresh();
  }
  static GUIAnchor AnchorOf(GUIElement* element, int32_t kind) {
    for (const GUIAnchor& anchor : element->GetAnchors())
      if (anchor.kind == kind) return anchor;
    // An element without an anchor of this kind gives a default anchor, so a missing one goes
    // through the same comparison of unit and value as a wrong one.
    return GUIAnchor{};
  }
  static void ExpectAnchor(GUIElement* element, int32_t kind, int32_t unit, float value) {
    // A failed assertion leaves only this helper, not the test that called it. The null check
    // keeps the lines below from following a missing element, and the test goes on with its next
    // anchor.
    ASSERT_NE(element, nullptr);
    const GUIAnchor anchor = AnchorOf(element, kind);
    EXPECT_EQ(anchor.unit, unit) << element->GetName() << " kind " << kind;
    EXPECT_NEAR(anchor.value, value, 1e-4f) << element->GetName() << " kind " << kind;
  }
  // The linear colour a proxy stores for a colour variable.
  static glm::vec4 Stored(const char* variable, bool opaque) {
    glm::vec4 colour = GUILoader::GetInstance().GetColorVariable(variable);
    // Markers are drawn opaque whatever alpha their variable has, while the buttons keep the
    // variable's alpha, so the caller says which of the two it compares with.
    if (opaque) colour.a = 1.0f;
    // The expected colour passes through a proxy's own SetColor and so gets the same conversion as
    // the colours in the menu. That is what allows the exact comparison, without a tolerance.
    NQ::RenderProxy proxy;
    proxy.SetColor(colour);
    return proxy.GetColor();
  }
  glm::vec4 ColourOf(const char* name) const { return menu_->FindChild(name)->GetRenderProxy().GetColor(); }
  bool IsActive(const char* name) const {
    const auto* const widget = dynamic_cast<const GUIWidget*>(menu_->FindChild(name));
    // A missing element, or one that is not a widget, counts as inactive.
    return widget != nullptr && widget->IsActive();
  }
  std::string LabelText(const char* name) const {
    auto* const label = dynamic_cast<Label*>(menu_->FindChild(name));
    return label != nullptr ? label->GetText() : "<none>";
  }
  float SliderValue(const char* name) const {
    auto* const slider = dynamic_cast<Slider*>(menu_->FindChild(name));
    // The -1 for a missing slider lies outside the values the tests expect, so it cannot pass for
    // a real reading.
    return slider != nullptr ? slider->GetValue() : -1.0f;
  }

  KeyFrameManager* keyFrames_ = nullptr;
  GUIElement* menu_ = nullptr;
  GUIElement* timeline_ = nullptr;
  std::shared_ptr<Tool> left_;
  std::vector<std::unique_ptr<GUIElement>> menus_;
};

TEST_F(KeyFrameToolMenuGLTest, MarkersBackgroundAndBandsFollowTheKeyFramesInPercentOfTheTimeline) {
  AddThreeKeyFrames();
  // 2500 ms lies inside the second key frame's hold, which runs from 2000 to 3000 ms, so that key
  // frame is the selected one although the time is not its start.
  At(2500);
  // The percentages below are shares of this total and not of the last key frame's time: 2000 of
  // 10000 ms gives a left edge of 20 percent, and 5000 gives 50.
  ASSERT_EQ(keyFrames_->GetTotalTime(), 10000);
  const char* const names[] = {"keyframe_event_0", "keyframe_event_2000", "keyframe_event_5000"};
  const float lefts[] = {0.0f, 20.0f, 50.0f};
  const char* const colours[] = {"AccentSolid", "AccentBrightSolid", "AccentSolid"};
  const char* const labels[] = {" F1 ", " F2 ", " F3 "};
  for (int key = 0; key < 3; ++key) {
    GUIElement* const marker = timeline_->FindChild(names[key]);
    ExpectAnchor(marker, kAnchorLeft, kUnitPercent, lefts[key]);
    ExpectAnchor(marker, kAnchorHeight, kUnitPercent, 40.0f);
    // The marker is centred vertically: with a height of 40 percent, 30 remain above it and 30
    // below.
    ExpectAnchor(marker, kAnchorTop, kUnitPercent, 30.0f);
    EXPECT_EQ(marker->GetRenderProxy().GetColor(), Stored(colours[key], true)) << names[key];
    auto* const label = dynamic_cast<Label*>(marker->FindChild(std::string(names[key]) + "_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), labels[key]);
  }
  // A key frame without a hold would have no width on the timeline, so it gets a fixed 5 points.
  // The second one's hold of 1000 ms takes its share of the total, 10 percent.
  ExpectAnchor(timeline_->FindChild(names[0]), kAnchorWidth, kUnitPoints, 5.0f);
  ExpectAnchor(timeline_->FindChild(names[1]), kAnchorWidth, kUnitPercent, 10.0f);
  ExpectAnchor(timeline_->FindChild(names[2]), kAnchorWidth, kUnitPoints, 5.0f);

  // The selection background is a frame around the marker: 0.5 percent wider and so 0.25 further
  // left (20 to 19.75), and 4 percent higher and so 2 further up (30 to 28).
  GUIElement* const background = timeline_->FindChild("keyframe_event_2000_background");
  ExpectAnchor(background, kAnchorWidth, kUnitPercent, 10.5f);
  ExpectAnchor(background, kAnchorLeft, kUnitPercent, 19.75f);
  ExpectAnchor(background, kAnchorHeight, kUnitPercent, 44.0f);
  ExpectAnchor(background, kAnchorTop, kUnitPercent, 28.0f);
  EXPECT_EQ(timeline_->FindChild("keyframe_event_0_background"), nullptr);
  EXPECT_EQ(LabelText("current_keyframe_label"), "<b>Frame 2</b>");
  // The slider counts in seconds while the track stores milliseconds, so the hold of 1000 reads 1.
  EXPECT_FLOAT_EQ(SliderValue("keyframe_hold_slider"), 1.0f);
  EXPECT_TRUE(IsActive("x_pos"));
  ExpectAnchor(menu_->FindChild("keyframe_timeline_cursor"), kAnchorLeft, kUnitPercent, 25.0f);

  // On the first key frame the turns are off but look usable.
  At(0);
  EXPECT_FALSE(IsActive("z_neg"));
  EXPECT_EQ(ColourOf("z_neg"), Stored("Button", false));
  EXPECT_NE(timeline_->FindChild("keyframe_event_0_background"), nullptr);
  EXPECT_EQ(timeline_->FindChild("keyframe_event_2000_background"), nullptr) << "the markers were rebuilt";

  // A turn about -z on the third key frame: a band over 3000 to 5000 ms.
  At(5000);
  NQ::BasicEvents::GUIAction turn;
  turn.action = "360";
  turn.argument = "z_neg";
  turn.state = true;
  Handler(tool_)->OnEvent(turn);
  // The band is named after its start, which is the end of the previous key frame's hold: 2000 +
  // 1000 = 3000 ms. It reaches to the selected key frame at 5000, so it covers 20 percent from 30.
  GUIElement* const band = timeline_->FindChild("keyframe_rotation_3000");
  ExpectAnchor(band, kAnchorLeft, kUnitPercent, 30.0f);
  ExpectAnchor(band, kAnchorWidth, kUnitPercent, 20.0f);
  EXPECT_EQ(ColourOf("z_neg"), Stored("AccentDarker", false));
  EXPECT_EQ(ColourOf("x_pos"), Stored("Button", false));
  // A direction that is no axis shows on "custom"; an unknown argument
  // keeps it and still sets the count.
  app_.GetCore()->GetWorldState()->SetField(Record::RotationDirection, glm::vec3(0.5f, 0.0f, 0.0f));
  // The known arguments carry a sign, as in z_neg, and a bare x does not match them. The event's
  // state is still true from the turn before, so the count is set while the stored direction
  // stays.
  turn.argument = "x";
  Handler(tool_)->OnEvent(turn);
  EXPECT_EQ(app_.GetCore()->GetWorldState()->GetField<glm::vec3>(Record::RotationDirection),
            glm::vec3(0.5f, 0.0f, 0.0f));
  EXPECT_EQ(app_.GetCore()->GetWorldState()->GetField<int32_t>(Record::RotationCount), 1);
  EXPECT_EQ(ColourOf("custom"), Stored("AccentDarker", false));
  EXPECT_EQ(ColourOf("z_neg"), Stored("Button", false));
  // Switching the turn off also takes its band from the timeline, so no key frame is left with a
  // rotation drawn before it.
  turn.state = false;
  Handler(tool_)->OnEvent(turn);
  EXPECT_EQ(timeline_->FindChild("keyframe_rotation_3000"), nullptr);
}

TEST_F(KeyFrameToolMenuGLTest, WithoutKeyFramesOnlyZoomAndThePlacementBoxWorkAndTheCursorPulses) {
  Handler(tool_)->Refresh();
  EXPECT_EQ(LabelText("current_keyframe_label"), "<b>No Frame</b>");
  EXPECT_EQ(menu_->FindChild("keyframe_timeline_cursor")->GetRenderProxy().GetMaterial()->GetName(),
            "keyframe_cursor_pulsing");
  // These controls need a key frame to work on. The zoom and the placement box checked below
  // change settings only, so they stay usable.
  for (const char* control :
       {"delete_keyframe_button", "move_keyframe_checkbox", "prev_keyframe_button", "next_keyframe_button",
        "keyframe_hold_slider", "delete_all_keyframes_button", "pause_play_button", "export_button", "x_pos", "custom"})
    EXPECT_FALSE(IsActive(control)) << control;
  EXPECT_TRUE(IsActive("keyframe_timeline_zoom_slider"));
  EXPECT_TRUE(IsActive("place_with_controller_checkbox"));
  EXPECT_EQ(ColourOf("delete_keyframe_button"), Stored("InactiveButton", false));
  // The two actions bypass the inactive buttons and reach the handler directly, so it has to
  // refuse them itself: no receiver may be set and playing may not start.
  ActWith("keyframe_capture", 0.0f);
  ActWith("keyframe_pause_play", 0.0f);
  EXPECT_EQ(app_.GetCore()->GetCaptureManager()->GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(keyFrames_->GetPlayKeyFrameSequence());

  AddThreeKeyFrames();
  // The same menu is refreshed once key frames exist, which shows that the cursor's material and
  // the button colours change back without loading the menu again.
  At(0);
  EXPECT_EQ(menu_->FindChild("keyframe_timeline_cursor")->GetRenderProxy().GetMaterial()->GetName(),
            "keyframe_cursor_static");
  EXPECT_TRUE(IsActive("delete_keyframe_button"));
  EXPECT_EQ(ColourOf("delete_keyframe_button"), Stored("AccentDark", false));
}

TEST_F(KeyFrameToolMenuGLTest, PressesHoldsAndZoomChangeTheManagerAndTheSettings) {
  KeyFrameToolMenuHandler& handler = *Handler(tool_);
  // A press lands on a grid of 100 ms, so 1234 becomes 1200.
  handler.OnTimelinePressed(1234);
  EXPECT_EQ(keyFrames_->GetTime(), 1200);
  AddThreeKeyFrames();
  // A press far to the right is limited: with the last key frame at 5000 ms, 120000 ends at
  // 105000.
  handler.OnTimelinePressed(120000);
  EXPECT_EQ(keyFrames_->GetTime(), 105000);

  At(2000);
  // The hold is cut down to whole tenths of a second and not rounded: 1.27 s gives 1200 ms, where
  // rounding would give 1300.
  ActWith("keyframe_hold", 1.27f);
  EXPECT_EQ(Track().GetKeyFrameTime(2000), std::make_pair(2000, 1200));
  // A hold of 4 s from 2000 ms would run to 6000, past the key frame at 5000. The value is refused
  // as a whole and not shortened, so the 1200 from before remains.
  ActWith("keyframe_hold", 4.0f);
  EXPECT_EQ(Track().GetKeyFrameTime(2000), std::make_pair(2000, 1200)) << "it would reach the next key frame";
  // The refused value changed nothing in the track, and the refresh sets the slider to the hold
  // that is stored.
  handler.Refresh();
  EXPECT_NEAR(SliderValue("keyframe_hold_slider"), 1.2f, 1e-4f);

  // The other hand's tool is not on the primary controller.
  left_ = app_.GetToolchain()->EquipToolOtherHand("KeyFrameTool");
  ASSERT_TRUE(left_);
  LoadMenu(left_);
  // The right hand's zoom gets a known value first, so that a write to the wrong hand's setting
  // would show in the last check.
  ConfigManager::SetFloatVariable("timelineZoomR", 1.0f);
  NQ::BasicEvents::GUIAction zoom;
  zoom.action = "keyframe_timeline_zoom";
  zoom.value = 3.0f;
  Handler(left_)->OnEvent(zoom);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("timelineZoomL"), 3.0f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("timelineZoomR"), 1.0f);

  NQ::BasicEvents::GUIAction check;
  check.action = "use_controller";
  check.state = true;
  handler.OnEvent(check);
  EXPECT_TRUE(ConfigManager::GetBoolVariable(KeyFrameToolLogic::kControllerPlacementSetting));
  // The event is used again with its state still true, so this ticks the second box as well. This
  // flag lives in the tool's logic and not in the settings.
  check.action = "move_keyframe";
  handler.OnEvent(check);
  EXPECT_TRUE(tool_->GetComponent<KeyFrameToolLogic>()->GetMoveKeyFrame());
}

TEST_F(KeyFrameToolMenuGLTest, DeletingAsksFirstAndExportingCanBeCancelled) {
  AddThreeKeyFrames();
  At(2500);
  Act("delete_keyframe");
  EXPECT_EQ(PromptText("promptTitle"), "Delete selected key frame?");
  EXPECT_EQ(PromptText("promptLabel"), "The selected frame will be permanently deleted.");
  Press("promptOption2");
  // The key frame whose hold contains 2500 ms is gone, and its neighbours keep their times and
  // holds.
  EXPECT_EQ(Track().GetKeyFrameTimes(), (std::map<int32_t, int32_t>{{0, 0}, {5000, 0}}));

  // The setting is the video's height. The width follows at 16 to 9: 108 * 16 / 9 = 192.
  ConfigManager::SetIntVariable("videoCaptureResolution", 108);
  Act("keyframe_capture");
  auto receiver =
      std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(app_.GetCore()->GetCaptureManager()->GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(192, 108));
  // The export ends with the last key frame at 5000 ms and not with the timeline's total time,
  // which is longer.
  EXPECT_FLOAT_EQ(receiver->GetEndTime(), 5.0f) << "seconds: the tracks' end";
  // The test renders no video, so the capturing flag and the progress bar are set up by hand to
  // reach the state in which the same button cancels.
  keyFrames_->SetIsCapturing(true);
  CSharpCallback host;
  RoomManager* const room = app_.GetCore()->GetRoom();
  room->SetProgressBarCallback(&host);
  room->SetCloseProgressBarCallback(&host);
  room->OpenProgressBar("Video Rendering");
  Handler(tool_)->Refresh();
  EXPECT_EQ(LabelText("capture_button_label"), "Cancel export");
  // The same action that started the export now ends it, because the capturing flag is set. It has
  // to undo three things: the receiver, the flag and the progress bar.
  Act("keyframe_capture");
  EXPECT_EQ(app_.GetCore()->GetCaptureManager()->GetCaptureReceiver(), nullptr);
  EXPECT_FALSE(keyFrames_->GetIsCapturing());
  EXPECT_FALSE(room->HasProgressBar());
  // The host is a local of this test and the room outlives it, so both callbacks are taken back
  // before it goes out of scope.
  room->SetProgressBarCallback(nullptr);
  room->SetCloseProgressBarCallback(nullptr);
  Handler(tool_)->Refresh();
  EXPECT_EQ(LabelText("capture_button_label"), "Export video");
  receiver.reset();

  Act("delete_all_keyframes");
  EXPECT_EQ(PromptText("promptTitle"), "Delete all key frames?");
  EXPECT_EQ(PromptText("promptLabel"), "All frames will be permanently deleted.");
  Press("promptOption2");
  EXPECT_TRUE(Track().GetKeyFrameTimes().empty());
  // The markers have to go without a refresh called from the test.
  EXPECT_EQ(timeline_->FindChild("keyframe_event_0"), nullptr);
}

// Pixels of the readout brighter in one channel than in the other two.
std::vector<int> RowsDominatedBy(const TabletReadout& readout, int channel) {
  std::vector<unsigned char> pixels(TabletReadout::kWidth * TabletReadout::kHeight * 4);
  readout.GetFramebuffer()->BindRead();
  glReadPixels(0, 0, TabletReadout::kWidth, TabletReadout::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  readout.GetFramebuffer()->Unbind();
  // OpenGL delivers the bottom row first, so the rows are turned round to count from the top. A
  // row is entered once for each matching pixel, which weights a later mean by how much of the
  // line lies in it.
  std::vector<int> rows;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const int value = pixels[i + channel];
    // Modulo 3 reaches the other two colour channels and skips alpha: channel 1 is compared with 2
    // and 0. The margin of 40 leaves out grey and white pixels, whose channels are nearly equal.
    if (value > pixels[i + (channel + 1) % 3] + 40 && value > pixels[i + (channel + 2) % 3] + 40)
      rows.push_back(TabletReadout::kHeight - 1 - static_cast<int>(i / 4) / TabletReadout::kWidth);
  }
  return rows;
}

TEST_F(KeyFrameToolMenuGLTest, TheReadoutDrawsAGreenTimeLineAboveABlueFrameLine) {
  auto* const scene = dynamic_cast<KeyFrameToolScene*>(tool_->GetScene());
  ASSERT_NE(scene, nullptr);
  AddThreeKeyFrames();
  keyFrames_->SetTime(2500, false);
  scene->Update(0.0f);
  ASSERT_NE(scene->GetReadout().GetFramebuffer(), nullptr);
  const std::vector<int> green = RowsDominatedBy(scene->GetReadout(), 1);
  const std::vector<int> blue = RowsDominatedBy(scene->GetReadout(), 2);
  // Both lists must hold something before the means are taken, since the mean divides by their
  // size.
  ASSERT_FALSE(green.empty());
  ASSERT_FALSE(blue.empty());
  const auto mean = [](const std::vector<int>& rows) {
    return static_cast<float>(std::accumulate(rows.begin(), rows.end(), 0)) / static_cast<float>(rows.size());
  };
  EXPECT_LT(mean(green) + 8.0f, mean(blue)) << "the time's line above the frame's (rows from the top)";
}

}  // namespace
