// The three voice command handlers on a whole off-screen Core with
// converted grey-cube projects (two channels; one channel with two time
// points): what each spoken sentence changes in the current render, the
// project, the settings and the shared state, and what it answers on the
// head-up display. Slider rows start from the render as it opened, with
// the sliders each row names set to the ranges it states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "capture/confettimanager.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/hudtextpanel.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using R = StateSync::GlobalStateRecord;
using Render = RenderSchemes::Render;

// Every GUI action published under one category.
struct VoiceActionRecorder : NQ::EventListener<NQ::BasicEvents::GUIAction> {
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override { heard.push_back(event.action); }
  // Kept in the order of arrival. The recorder does not look at the category itself; that is
  // chosen when it is subscribed.
  std::vector<std::string> heard;
};

// With the log scale and unit switched off, the stored value is the number a sentence speaks of,
// so the rows can work out their steps directly from low and high. A missing slider fails the test
// but ends only this helper, not the test that called it.
void SetLinear(FloatSlider* slider, float low, float high, float value) {
  ASSERT_NE(slider, nullptr);
  slider->logScale = false;
  slider->unit = false;
  slider->min = low;
  slider->max = high;
  slider->value = value;
}

// One sentence over the render: the sliders before, after and the reply.
struct SliderRow {
  const char* sentence;
  // Either function may be left null: RunRows then starts from the untouched render, or checks the
  // reply alone.
  std::function<void(Render&)> before;
  std::function<void(Render&)> after;
  std::string reply;  // empty: nothing shown
};

class VoiceCommandHandlersGLTest : public testing::Test {
 protected:
  // Converting the projects needs to happen just once, so all tests of the suite share them. The
  // members are built in this order: the folder must exist before the two conversions write into
  // it, and the context is the first to come and the last to go.
  struct Suite {
    testing_support::HiddenGLContext context;
    testing_support::TempFolder folder;
    std::string two = testing_support::ConvertGreyCubeProject(folder.Path(), "two", 2);
    std::string series = testing_support::ConvertGreyCubeProject(folder.Path(), "series", 1, 2);
  };
  static void SetUpTestSuite() { s_suite = new Suite; }
  static void TearDownTestSuite() {
    // Background tasks may still be using the project files or the context, so they have to finish
    // before the suite is deleted.
    TaskManager::GetInstance().WaitForAll();
    delete s_suite;
    s_suite = nullptr;
  }

  void SetUp() override {
    // The fixture's members, the Core among them, are already built when this runs. A failed
    // assertion here keeps the test body from running without a context or its data.
    ASSERT_TRUE(s_suite->context.Valid());
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
    // The panel writes into hud_, which is where Say looks for the reply.
    core_.GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&hud_));
  }
  void TearDown() override {
    // This runs before the fixture's members are destroyed, so the menus are reset and ticked, and
    // the tasks waited for, while the Core still exists.
    core_.GetMenuStateMachine()->Reset();
    core_.GetMenuStateMachine()->OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
    // The loader is a singleton that outlives the Core, so a root path left in it would carry over
    // into the next test.
    GUILoader::GetInstance().SetRootPath("");
  }

  // Opened with the Core, as the engine opens it: the project's managers
  // exist only then.
  VoxelProject& Open(const std::string& path) {
    // The schemes are static and outlive each test's Core; only the first test that finds them
    // empty loads the file.
    if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    // The project is initialised, opened and given its first frame before the Core receives it. A
    // second call within one test replaces the current project, so tests go on with the newly
    // returned reference only.
    auto* project = new VoxelProject(&core_, false);
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    project->LoadFirstFrame();
    core_.SetProject(project);
    return *core_.GetCurrentProject();
  }
  // The reply the HUD shows for `text`: wrapped as every voice reply is,
  // at the text engine's resolution that the last reply set.
  static std::string Shown(const std::string& text) {
    // Before the engine is initialised the text is compared unwrapped. The width 1200 and the font
    // have to match those used for the reply, or a long text would differ by its line breaks
    // alone.
    TextEngine& engine = TextEngine::GetInstance();
    return engine.IsInitialised() ? engine.GetWordWrappedString(text, 1200, engine.GetFontIndex("Heading1")) : text;
  }
  // Says the sentence; returns the reply shown, or "" when none was.
  std::string Say(const std::string& sentence) {
    // Emptied first, so that a command that stays silent gives "" and not the reply to the
    // sentence before. If several texts arrive, the last one counts.
    hud_.clear();
    // The sentence enters as finished text, past any speech recognition, so the tests depend on
    // wording and not on sound.
    core_.GetVoiceCommandManager()->HandleTranscription(core_.GetEventManager(), sentence);
    return hud_.empty() ? "" : hud_.back();
  }
  void ExpectReply(const std::string& sentence, const std::string& reply) {
    // Said first: the reply sets the resolution its wrapping uses, which
    // another test may have left otherwise.
    const std::string said = Say(sentence);
    // An empty expectation means silence and is compared as it is, without going through the text
    // engine.
    EXPECT_EQ(said, reply.empty() ? "" : Shown(reply)) << sentence;
  }
  void ExpectHint(const std::string& sentence, const std::string& example) {
    // Sentences that name a subject but no action get this fixed frame around an example, which is
    // why the tests pass only the example.
    ExpectReply(sentence, "I didn't catch that. Try to say: \"" + example + "\"");
  }
  // Looked up anew on each call: after a switch to another render it refers to that one, so a
  // reference kept from before would show the old render.
  Render& CurrentRender() { return *core_.GetCurrentProject()->GetRenderSchemes()->GetCurrentRender(); }
  void RunRows(const std::vector<SliderRow>& rows) {
    // Every row starts from this copy, so the rows are independent and can be reordered. Only the
    // render is put back: settings and shared state carry over, and the last row's changes remain
    // after the loop.
    const Render pristine = CurrentRender();
    for (const SliderRow& row : rows) {
      CurrentRender() = pristine;
      if (row.before) row.before(CurrentRender());
      ExpectReply(row.sentence, row.reply);
      if (row.after) row.after(CurrentRender());
    }
  }
  // Reads four bytes at the given offset. One-byte fields such as R::CutMeshes must be read
  // through GetField<uint8_t> instead.
  int32_t Shared(size_t offset) const { return core_.GetWorldState()->GetField<int32_t>(offset); }
  // The render the room holds; null when none was shared.
  Json::Value SharedRender() const {
    std::string text;
    core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::ShaderUniforms, text);
    Json::Value shared;
    std::istringstream stream(text);
    // Text that does not parse, an empty one included, gives a null value, which then fails the
    // comparison in the test instead of throwing.
    return Json::parseFromStream(Json::CharReaderBuilder(), stream, &shared, nullptr) ? shared : Json::Value();
  }

  static Suite* s_suite;
  // Members are built from top to bottom, so the archive, the redirected folders and the fresh
  // settings are in place before the Core starts. They also outlast it, being destroyed in reverse
  // order.
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  std::vector<std::string> hud_;
};

VoiceCommandHandlersGLTest::Suite* VoiceCommandHandlersGLTest::s_suite = nullptr;

TEST_F(VoiceCommandHandlersGLTest, ThresholdAndWindowSentencesMoveTheNamedBound) {
  Open(s_suite->two);
  // Returns a setup step for a row. The value is captured by copy because the returned function
  // runs long after this call has ended. The range from -4 to 0 is 4 wide, so five percent is a
  // step of 0.2.
  const auto volumeThreshold = [](glm::vec2 value) {
    return [value](Render& r) {
      Vec2Slider* slider = r.GetVec2Slider("Threshold");
      ASSERT_NE(slider, nullptr);
      slider->logScale = false;
      slider->min = glm::vec2(-4.0f);
      slider->max = glm::vec2(0.0f);
      slider->value = value;
    };
  };
  // x is the lower bound and y the upper one, for the threshold and the window alike.
  const auto threshold = [](Render& r) { return r.GetVec2Slider("Threshold")->value; };
  // On a range from 0 to 1 a spoken number is read as 8-bit: 51 becomes 51 / 255 = 0.2. 300 lies
  // above 255, so it is refused and both bounds stay.
  const auto unitThreshold = [](Render& r) {
    Vec2Slider* slider = r.GetVec2Slider("Threshold");
    slider->logScale = false;
    slider->min = glm::vec2(0.0f);
    slider->max = glm::vec2(1.0f);
    slider->value = glm::vec2(0.0f, 1.0f);
  };
  // The components x to w stand for channels 1 to 4, and the lower and upper bounds live in two
  // separate sliders. All four start alike, so a change to the wrong channel is seen.
  const auto channelBounds = [](Render& r) {
    r.GetVec4Slider("RGBA Threshold Low")->value = glm::vec4(0.1f);
    r.GetVec4Slider("RGBA Threshold High")->value = glm::vec4(0.6f);
  };
  const std::vector<SliderRow> rows = {
      {"increase the lower threshold", volumeThreshold({-2.0f, -1.0f}),
       [&](Render& r) {
         // -2.0 + 0.05 * 4 = -1.8. Without a spoken percentage the step is five percent of the
         // slider's range, not of its present value.
         EXPECT_FLOAT_EQ(threshold(r).x, -1.8f);
         EXPECT_FLOAT_EQ(threshold(r).y, -1.0f);
       },
       "Minimum Threshold increased by 5%"},
      {"increase the upper threshold", volumeThreshold({-2.0f, -0.1f}),
       [&](Render& r) { EXPECT_FLOAT_EQ(threshold(r).y, 0.0f) << "never above 0"; },
       "Maximum Threshold increased by 5%"},
      {"increase the lower threshold by 50 percent", volumeThreshold({-1.1f, -1.0f}),
       [&](Render& r) {
         // -1.1 + 0.5 * 4 = 0.9 is held at the top of the range, 0. That is above the upper bound
         // of -1.0, so the two change places and the lower one never exceeds the upper.
         EXPECT_FLOAT_EQ(threshold(r).x, -1.0f) << "raised past the upper bound: swapped";
         EXPECT_FLOAT_EQ(threshold(r).y, 0.0f);
       },
       "Minimum Threshold increased by 50%"},
      // The render as the scheme file has it: linear sliders from 0 to 1.
      {"increase the upper threshold", nullptr,
       [&](Render& r) { EXPECT_EQ(threshold(r), glm::vec2(0.0f, 1.0f)) << "already at the slider's top"; },
       "Maximum Threshold increased by 5%"},
      {"increase the lower window by 10 percent", nullptr,
       [](Render& r) {
         // A tenth of the range from 0 to 1; the bound that was not named must stay at 1.
         EXPECT_NEAR(r.GetVec2Slider("Window")->GetValue().x, 0.1f, 1e-6f);
         EXPECT_EQ(r.GetVec2Slider("Window")->GetValue().y, 1.0f);
       },
       "Minimum Window increased by 10%"},
      {"decrease the lower threshold", nullptr,
       [&](Render& r) { EXPECT_EQ(threshold(r), glm::vec2(0.0f, 1.0f)) << "never below the slider's bottom"; },
       "Minimum Threshold decreased by 5%"},
      {"decrease the upper window by 100 percent", nullptr, nullptr, "Invalid Value: 100%"},
      {"increase channel 2 upper threshold by 50 percent", channelBounds,
       [](Render& r) {
         // 0.6 + 0.5 would be 1.1, so channel 2 stops at 1 while the other three keep 0.6.
         EXPECT_EQ(r.GetVec4Slider("RGBA Threshold High")->value, glm::vec4(0.6f, 1.0f, 0.6f, 0.6f))
             << "only channel 2, within the Low slider's range";
         EXPECT_EQ(r.GetVec4Slider("RGBA Threshold Low")->value, glm::vec4(0.1f));
       },
       "Channel 2 Maximum Threshold increased by 50%"},
      {"decrease channel 1 upper threshold by 60 percent", channelBounds,
       [](Render& r) {
         // 0.6 - 0.6 = 0 falls below the lower bound of 0.1. The swap puts 0 into the Low slider
         // and 0.1 into the High one, so both sliders change although only the upper was named.
         EXPECT_NEAR(r.GetVec4Slider("RGBA Threshold Low")->value.x, 0.0f, 1e-6f) << "moved past the lower: swapped";
         EXPECT_NEAR(r.GetVec4Slider("RGBA Threshold High")->value.x, 0.1f, 1e-6f);
       },
       "Channel 1 Maximum Threshold decreased by 60%"},
      {"set the lower threshold to 51", unitThreshold,
       [&](Render& r) { EXPECT_NEAR(threshold(r).x, 0.2f, 1e-6f) << "8-bit: 51 / 255"; },
       "Minimum Threshold set to 51"},
      {"set the lower threshold to 300", unitThreshold,
       [&](Render& r) { EXPECT_EQ(threshold(r), glm::vec2(0.0f, 1.0f)); }, "Invalid Minimum Threshold Value. "},
      {"set the upper window of channel 3 to 102", nullptr,
       [](Render& r) { EXPECT_NEAR(r.GetVec4Slider("RGBA Window High")->value.z, 0.4f, 1e-6f); },
       "Channel 3 Maximum Window set to 102"},
      {"set threshold to 20", nullptr, nullptr, "I didn't catch that. Try to say: \"Set the lower threshold to 45\""},
      {"increase thresholds", nullptr, nullptr, "I didn't catch that. Try to say: \"Increase the lower \""},
  };
  RunRows(rows);

  // Taken after the rows, because the render now holds what the last of them left.
  const glm::vec2 before = threshold(CurrentRender());
  // The plural together with a bound reaches neither a slider nor a hint: the command only writes
  // to the log, gives no reply and leaves the bounds alone. The capture must exist before the
  // sentence is said.
  testing_support::LogCapture log;
  ExpectReply("increase the lower thresholds", "");
  EXPECT_TRUE(log.Contains("Invalid slider name. We should not be here.")) << log.Text();
  EXPECT_EQ(threshold(CurrentRender()), before);

  // The hyphen and the longer word are different transcriptions of the same command and must end
  // in the same reply.
  for (const char* sentence : {"auto-window", "automatic window", "auto window"}) ExpectReply(sentence, "Auto Window");
  ExpectReply("auto threshold", "Auto Threshold");
}

TEST_F(VoiceCommandHandlersGLTest, DisplayPropertySentencesChangeTheirSlider) {
  Open(s_suite->two);
  // The range is 2 wide, so five percent is 0.1 and one percent is 0.02. Sixty percent down from
  // 0.5 would be 0.5 - 1.2 = -0.7 and stops at 0; 99 percent up from 1 would be 2.98 and stops at
  // 2.
  const auto brightness = [](float value) {
    return [value](Render& r) { SetLinear(r.FindFloatSlider("Brightness"), 0.0f, 2.0f, value); };
  };
  const auto brightnessIs = [](float value) {
    return [value](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Brightness")->value, value); };
  };
  // Channels 1 to 3 share one log-scale slider, channel 4 has its own.
  const auto channelBrightness = [](Render& r) {
    r.GetVec3Slider("Brightness")->value = glm::vec3(0.0f);
    r.FindFloatSlider("Brightness  Ch. 4")->value = 0.0f;
  };
  // Quality runs against its slider. Ten percent more on a range of 3.75 lowers the value by
  // 0.375, from 1 to 0.625, and setting it to 0.3 on a range from 0 to 1 stores 1 - 0.3 = 0.7.
  // Percentages from 1 to 99 are carried out here, while 150 is refused and changes nothing.
  const std::vector<SliderRow> rows = {
      {"increase the brightness", brightness(1.0f), brightnessIs(1.1f), "Brightness increased by 5%"},
      {"brightness down by 60 percent", brightness(0.5f), brightnessIs(0.0f), "Brightness decreased by 60%"},
      {"brightness up by 150 percent", brightness(1.0f), brightnessIs(1.0f), "Invalid Value: 150%"},
      {"brightness up by 1 percent", brightness(1.0f), brightnessIs(1.02f), "Brightness increased by 1%"},
      {"brightness up by 99 percent", brightness(1.0f), brightnessIs(2.0f), "Brightness increased by 99%"},
      {"increase the quality by 10 percent",
       [](Render& r) { SetLinear(r.FindFloatSlider("Quality"), 0.25f, 4.0f, 1.0f); },
       [](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Quality")->value, 0.625f) << "a tenth of the range lower"; },
       "Quality increased by 10%"},
      {"set the quality to 0.3", [](Render& r) { SetLinear(r.FindFloatSlider("Quality"), 0.0f, 1.0f, 0.5f); },
       [](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Quality")->value, 0.7f); }, "Quality set to 0.3"},
      {"increase channel 4 brightness", channelBrightness,
       [](Render& r) {
         // The step on the stored value is 0.05 * 23 = 1.15. Only channel 4's own slider takes it;
         // the one shared by channels 1 to 3 must stay at zero.
         EXPECT_FLOAT_EQ(r.FindFloatSlider("Brightness  Ch. 4")->value, 0.05f * 23.0f);
         EXPECT_EQ(r.GetVec3Slider("Brightness")->value, glm::vec3(0.0f));
       },
       "Channel 4 Brightness increased by 5%"},
      {"decrease channel 2 brightness", channelBrightness,
       [](Render& r) { EXPECT_EQ(r.GetVec3Slider("Brightness")->value, glm::vec3(0.0f, -0.05f * 23.0f, 0.0f)); },
       "Channel 2 Brightness decreased by 5%"},
      {"set channel 2 contrast to 0.8",
       [](Render& r) {
         // Two sliders bear this name, one with a component for each channel and one for the whole
         // picture. Both are set to 1 so that the check can tell which of them the sentence
         // reached.
         r.GetVec4Slider("Contrast")->value = glm::vec4(1.0f);
         SetLinear(r.FindFloatSlider("Contrast"), 0.1f, 4.0f, 1.0f);
       },
       [](Render& r) {
         // Channel 2 is the y component. The other channels and the overall contrast keep their 1.
         EXPECT_EQ(r.GetVec4Slider("Contrast")->value, glm::vec4(1.0f, 0.8f, 1.0f, 1.0f));
         EXPECT_FLOAT_EQ(r.FindFloatSlider("Contrast")->value, 1.0f);
       },
       "Channel 2 contrast set to 0.8"},
      {"set the contrast to 9", [](Render& r) { SetLinear(r.FindFloatSlider("Contrast"), 0.1f, 4.0f, 1.0f); },
       [](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Contrast")->value, 1.0f); }, "Invalid Contrast Value"},
      {"set the brightness to 1.5", nullptr,
       [](Render& r) { EXPECT_NEAR(r.FindFloatSlider("Brightness")->GetValue(), 1.5f, 1e-5f) << "log scale"; },
       "Brightness set to 1.5"},
      {"set the opacity to 0.5",
       [](Render& r) {
         // Takes the slider out of the render altogether, which is the case the "inactive" reply
         // answers. The next row has it back, since RunRows restores the copy first.
         auto& floats = r.GetFloatVect();
         floats.erase(std::remove_if(floats.begin(), floats.end(), [](const FloatSlider& s) { return s.name == "Opacity"; }),
                      floats.end());
       },
       nullptr, "Opacity is inactive"},
      {"set channel 2 opacity to 0.5", [](Render& r) { SetLinear(r.FindFloatSlider("Opacity"), 0.0f, 1.0f, 0.4f); },
       [](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Opacity")->value, 0.4f); },
       "Opacity has no channel setting"},
      {"set the opacity to 0.25", nullptr,
       [](Render& r) { EXPECT_FLOAT_EQ(r.FindFloatSlider("Opacity")->value, 0.25f); }, "Opacity set to 0.25"},
      {"set the brightness", nullptr, nullptr, "I didn't catch that. Try to say: \"Set the brightness to 1.5\""},
      {"contrast", nullptr, nullptr, "I didn't catch that. Try to say: \"Increase the contrast\""},
  };
  RunRows(rows);
}

TEST_F(VoiceCommandHandlersGLTest, RenderModesSwitchKeepingTheRegionAndCutPlanesAndRefuseWhatTheyMust) {
  VoxelProject& project = Open(s_suite->two);
  RenderSchemes& schemes = *project.GetRenderSchemes();
  // Average is what remains when the other modes are off. While it is in use, toggling it means
  // turning it off, so both sentences get the same refusal.
  const std::string refusal = "Average is a default setting and it can't be turned off";
  ExpectReply("turn off average", refusal);
  ExpectReply("toggle average", refusal);
  ExpectHint("depth map", "Turn on depth map");

  // Colour mode is what makes the depth map unavailable, so it is switched on by hand first. The
  // check after it makes sure that the refusal has this cause.
  CurrentRender().EnableOption("COLORRGB", true, true);
  ASSERT_TRUE(CurrentRender().IsOptionEnabled("COLORRGB"));
  ExpectReply("turn on the depth map", "Depth Map is disabled for multichannel datasets");
  EXPECT_FALSE(CurrentRender().IsOptionEnabled("ZMAP"));
  // With colour mode off the same sentence succeeds, which shows that the refusal depended on the
  // render's state and not on the project having two channels.
  CurrentRender().EnableOption("COLORRGB", false, true);
  ExpectReply("turn on the depth map", "Depth Map enabled");
  EXPECT_TRUE(CurrentRender().IsOptionEnabled("ZMAP"));
  EXPECT_EQ(Shared(R::ShaderVariant), CurrentRender().GetActiveVariant()) << "shared with the room";
  ExpectReply("turn on the depth map", "Depth Map already enabled");
  // A toggle always acts and reports the new state, whereas a plain on or off that changes nothing
  // answers "already".
  ExpectReply("toggle depth map", "Depth Map disabled");
  ExpectReply("turn off the depth map", "Depth Map already disabled");

  // Both options are set on the first render only. Surface is a different render, so they are
  // found there only if the switch carries them over.
  CurrentRender().EnableOption("ROI", true, false);
  CurrentRender().EnableOption("CUT_PLANE", true, false);
  ASSERT_TRUE(CurrentRender().IsOptionEnabled("ROI") && CurrentRender().IsOptionEnabled("CUT_PLANE"));
  ExpectReply("turn on surface", "Surface enabled");
  // Surface is render 1 and average render 0, and the shared record has to name the same render as
  // the local schemes.
  EXPECT_EQ(schemes.GetCurrentRenderID(), 1);
  EXPECT_EQ(Shared(R::ShaderRenderID), 1);
  EXPECT_TRUE(CurrentRender().IsOptionEnabled("ROI")) << "across the change of render";
  EXPECT_TRUE(CurrentRender().IsOptionEnabled("CUT_PLANE"));
  ExpectReply("use gradient map", "Gradient Map is disabled in Surface Render Mode");
  ExpectReply("turn on surface", "Surface already enabled");
  // Turning surface off goes back to render 0. The region and the cut plane must survive this way
  // too.
  ExpectReply("turn off surface", "Surface disabled");
  EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
  EXPECT_TRUE(CurrentRender().IsOptionEnabled("ROI") && CurrentRender().IsOptionEnabled("CUT_PLANE"));
  ExpectReply("turn on average", "Average already enabled");
}

TEST_F(VoiceCommandHandlersGLTest, ARenderModeSwitchRewritesTheKeyFrameItHappensInWhileKeyFramesAreOn) {
  VoxelProject& project = Open(s_suite->two);
  const ProjectIO::DBAccessor database = project.GetProjectFile().GetDBAccessor();
  KeyFrameManager& keyFrames = *core_.GetKeyFrameManager();
  // The track reads and writes through this database, so it must be injected before the key frame
  // is added, or the bytes compared below would not be the project's.
  keyFrames.InjectDB(database);
  keyFrames.GetKeyFrameTrack(1)->AddKeyFrame(0, 2000, true);
  // Time 500 lies between the 0 and 2000 given to AddKeyFrame, so the switches below happen within
  // that key frame.
  keyFrames.SetTime(500, false);
  std::string key;
  ASSERT_TRUE(database.MakeExperimentKey("worldStateTrack", key));
  // Reads the record from the database on every call, so each comparison sees what is stored now.
  const auto stored = [&] {
    std::string bytes;
    database.Get(key, bytes);
    return bytes;
  };
  const std::string before = stored();
  // If nothing were stored, the "nothing rewritten" comparison would succeed with two empty
  // strings.
  ASSERT_FALSE(before.empty());
  // Colour mode would make the depth map sentence a refusal, and no switch would take place.
  CurrentRender().EnableOption("COLORRGB", false, true);

  // The mode does change here, but with key frames off the stored bytes must stay as they were.
  keyFrames.SetAreKeyFramesActive(false);
  ExpectReply("turn on the depth map", "Depth Map enabled");
  EXPECT_EQ(stored(), before) << "key frames off: nothing rewritten";
  keyFrames.SetAreKeyFramesActive(true);
  // The depth map is still on from the step before, and asking for it again would only answer
  // "already enabled". Turning it off first makes the next sentence a real switch, one that ends
  // in a state unlike the one in `before`.
  ExpectReply("turn off the depth map", "Depth Map disabled");
  ExpectReply("turn on the depth map", "Depth Map enabled");
  EXPECT_NE(stored(), before) << "the key frame now holds the depth map";
  keyFrames.SetAreKeyFramesActive(false);
}

TEST_F(VoiceCommandHandlersGLTest, ChannelsAndMasksShowAndHide) {
  VoxelProject& project = Open(s_suite->two);
  // Spoken channels count from 1 and the render's from 0, so channel 2 is index 1.
  ASSERT_TRUE(CurrentRender().IsChannelEnabled(1));
  ExpectReply("toggle channel 2", "Channel 2 turned off");
  EXPECT_FALSE(CurrentRender().IsChannelEnabled(1));
  // Sent as the brightness switches, before the thresholds follow.
  EXPECT_EQ(SharedRender()["u_brightnessRGB"], CurrentRender().Serialize()["u_brightnessRGB"])
      << "the room hears the render with the channel off";
  ExpectReply("hide channel 2", "Channel 2 already off");
  ExpectReply("toggle channel 2", "Channel 2 turned on");
  EXPECT_TRUE(CurrentRender().IsChannelEnabled(1));
  // The number may also be transcribed as a word.
  ExpectReply("turn on channel one", "Channel 1 already on");
  // The limit is the project's own count of channels, even though the render's sliders have room
  // for more.
  ExpectReply("turn on channel 3", "This project only has 2 channel");
  ExpectHint("channel 2", "Turn on channel 2");

  DenseVoxelRenderer& renderer = *project.GetDVR().lock();
  // Sets a known start, since the shared number below sums up several of these switches.
  renderer.SetShowUnmaskedVoxels(true);
  renderer.SetShowMaskLayer(false);
  ExpectReply("show masked voxels", "Masked voxels turned on");
  // The shared number has a bit for each switch. This gives 28; mask colors add 32 to make 60, and
  // hiding the unmasked voxels takes 16 away, leaving 44.
  EXPECT_EQ(Shared(R::IsShowingMasks), 4 + 8 + 16);
  ExpectReply("toggle mask colors", "Mask colors turned on");
  EXPECT_TRUE(renderer.GetShowMaskLayer());
  EXPECT_EQ(Shared(R::IsShowingMasks), 4 + 8 + 16 + 32);
  ExpectReply("hide unmasked voxels", "Unmasked voxels turned off");
  EXPECT_EQ(Shared(R::IsShowingMasks), 4 + 8 + 32);

  // The toggle's reply depends on where the setting starts, so it is read first and the test holds
  // for either default.
  const bool thresholded = ConfigManager::GetBoolVariable("showThresholdedMasks");
  ExpectReply("toggle thresholded masks", std::string("Thresholded masks turned ") + (thresholded ? "off" : "on"));
  EXPECT_EQ(ConfigManager::GetBoolVariable("showThresholdedMasks"), !thresholded);

  ExpectReply("show masks", "Mask data turned on");
  EXPECT_TRUE(renderer.GetMaskPreviewFlag());
  ExpectReply("toggle mask data", "Mask data turned off");
  EXPECT_FALSE(renderer.GetMaskPreviewFlag());

  VoxelProject& series = Open(s_suite->series);
  // Read before the refused sentences, so that the check after them shows that a refusal leaves
  // the flag alone.
  const bool preview = series.GetDVR().lock()->GetMaskPreviewFlag();
  ExpectReply("show masks", "Masks are not enabled for timeseries projects");
  ExpectReply("show masked voxels", "Masks are not enabled for timeseries projects");
  EXPECT_EQ(series.GetDVR().lock()->GetMaskPreviewFlag(), preview);
}

TEST_F(VoiceCommandHandlersGLTest, ProjectFeaturesSwitchByTheSwitchRule) {
  VoxelProject& project = Open(s_suite->two);
  CountingPointManager& points = *project.GetCountingPointManager();
  // Turned on first, so that the outcome of the toggle does not depend on the project's default.
  points.SetShowCount(true);
  ExpectReply("toggle counting points", "Counting Points turned off");
  EXPECT_FALSE(points.GetShowCount());
  ExpectReply("toggle counting points", "Counting Points turned on");
  EXPECT_TRUE(points.GetShowCount());
  ExpectReply("show the counting points", "Already showing counting points");

  project.GetSWCManager()->SetShowSWC(true);
  ExpectReply("show the traces", "Already showing traces");
  ExpectReply("hide traces", "Traces turned off");
  EXPECT_FALSE(project.GetSWCManager()->GetShowSWC());

  MeshManager& meshes = *project.GetMeshManager();
  // An opacity between 0 and 1 counts as shown, so the toggle has to hide. Showing later goes to
  // full opacity, 1, and not back to this 0.3.
  meshes.SetGlobalOpacity(0.3f);
  meshes.SetTagOpacity("vessels", 0.3f, false);
  // Cleared beforehand, so that flags found set afterwards come from the spoken command.
  meshes.SetMenuRefreshFlags({false, false});
  ExpectReply("toggle surfaces", "Surfaces turned off");
  EXPECT_FLOAT_EQ(meshes.GetGlobalOpacity(), 0.0f);
  EXPECT_EQ(meshes.GetMenuRefreshFlags(), std::make_pair(true, true)) << "both hands' surface menus refresh";
  // Each tag has an opacity of its own beside the global one, and hiding must bring these to 0 as
  // well.
  for (const auto& tag : meshes.GetTagOpacities()) EXPECT_FLOAT_EQ(tag.second, 0.0f) << tag.first;
  // Unlike points and traces, surfaces have no "already" reply when hiding them again.
  ExpectReply("hide the surfaces", "Surfaces turned off");
  ExpectHint("surfaces", "Show Surfaces");
  ExpectReply("show surfaces", "Surfaces turned on");
  EXPECT_FLOAT_EQ(meshes.GetGlobalOpacity(), 1.0f);
  // Without "of" this is the surfaces command, not a display setting.
  ExpectHint("render inside surfaces", "Show Surfaces");

  ExpectReply("show tracks", "Tracks are not enabled for non-timeseries projects");
  // The kind of project is checked before the wording: a bare "tracks" would otherwise earn a
  // hint.
  ExpectReply("tracks", "Tracks are not enabled for non-timeseries projects");

  KeyFrameManager& keyFrames = *core_.GetKeyFrameManager();
  keyFrames.SetAreKeyFramesActive(false);
  ExpectReply("toggle the key frames", "Key frames turned on");
  EXPECT_TRUE(keyFrames.GetAreKeyFramesActive());
  keyFrames.SetAreKeyFramesActive(false);

  ExpectReply("reset the cut planes", "Cutplanes reset");

  // Nothing appears on the head-up display; the question comes up on the prompt view, with the
  // three choices checked below.
  ExpectReply("close the project", "");
  EXPECT_TRUE(core_.GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
  GUIElement* root = core_.GetMenuStateMachine()->GetPromptRoot();
  ASSERT_NE(root, nullptr);
  for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
           {"promptTitle", "Exit the project?"}, {"option1Label", "Cancel"}, {"option2Label", "Exit"},
           {"option3Label", "Save & Exit"}}) {
    // The cast gives null both for a missing child and for one that is not a label, and the
    // assertion stops before its text is read.
    const auto* label = dynamic_cast<const Label*>(root->FindChild(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->GetText(), text) << name;
  }

  VoxelProject& series = Open(s_suite->series);
  // Hidden first, or the sentence might find nothing to change.
  series.GetOnionTrackingManager()->SetShowPoints(false);
  ExpectReply("show tracks", "Tracks turned on");
  EXPECT_TRUE(series.GetOnionTrackingManager()->GetShowPoints());
}

TEST_F(VoiceCommandHandlersGLTest, EnvironmentSettingsAreStoredAndAnnounced) {
  int changed = 0;
  // The callback holds a reference to the local counter, so it is replaced by an empty one further
  // down, before the counter goes out of scope.
  ConfigManager::SetVariableChangedCallback([&changed] { ++changed; });
  const struct {
    const char* sentence;
    const char* setting;
    const char* title;
  } settings[] = {
      {"subtitles", "enableSubtitles", "Subtitles"},
      {"rendering inside of meshes", "renderMeshBackFaces", "Render Inside of Surfaces"},
      {"menus in captures", "RenderToolsForScreenshot", "Tools/Menus in Captures"},
      {"distant data", "distanceFade", "Fade Distant Data"},
      {"trace cuts", "cutSWC", "Trace Cuts"},
      {"connected component tracing colors", "componentColoring", "Connected Component Tracing Colors"},
  };
  // No project is open yet: these settings belong to the program and must work without one.
  for (const auto& c : settings) {
    // Setting the start value can itself trigger the callback, so the counter goes back to zero
    // afterwards and not before.
    ConfigManager::SetBoolVariable(c.setting, false);
    changed = 0;
    const std::string phrase = c.sentence;
    ExpectReply("turn on the " + phrase, std::string(c.title) + " turned on");
    EXPECT_TRUE(ConfigManager::GetBoolVariable(c.setting)) << c.setting;
    // One spoken change must be announced exactly once.
    EXPECT_EQ(changed, 1) << c.setting;
    ExpectReply("enable " + phrase, std::string(c.title) + " already enabled");
    ExpectReply("toggle " + phrase, std::string(c.title) + " turned off");
    EXPECT_FALSE(ConfigManager::GetBoolVariable(c.setting)) << c.setting;
    ExpectHint(phrase, "Turn off " + phrase);
  }
  // Mesh cuts are also part of the shared state, so the local setting and the shared byte must
  // both turn off.
  ConfigManager::SetBoolVariable("cutMesh", true);
  ExpectReply("turn off mesh cuts", "Mesh cuts turned off");
  EXPECT_EQ(core_.GetWorldState()->GetField<uint8_t>(R::CutMeshes), 0);
  ConfigManager::SetBoolVariable("interpolateVoxels", false);
  ExpectReply("disable voxel interpolation", "Voxel Interpolation already disabled");
  ConfigManager::SetVariableChangedCallback({});

  VoxelProject& project = Open(s_suite->two);
  ExpectReply("color blind on", "");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  // The expected colours of channels 0 to 3 in order. All four change, although this project has
  // only two channels.
  const VoxelProject::Colors blind[] = {VoxelProject::kViolet, VoxelProject::kYellow, VoxelProject::kLightBlue,
                                        VoxelProject::kBlue};
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(project.GetColorIdForChannel(channel), blind[channel]);
  ExpectReply("toggle color blind", "");
  // Switching the mode off brings back the usual colours, red and green for the first two
  // channels.
  EXPECT_EQ(project.GetColorIdForChannel(0), VoxelProject::kRed);
  EXPECT_EQ(project.GetColorIdForChannel(1), VoxelProject::kGreen);

  // The bar comes into sight one unit ahead of the head, wherever it looks,
  // and leaves the scene again.
  NQ::VRWorldTransform& world = *core_.GetVRWorldTransform();
  const glm::vec3 head(0.4f, 1.5f, -0.2f);
  world.SetHeadPosition(head);
  // A quarter turn about y takes the forward direction -z to -x. A bar placed ahead without regard
  // to the pose would then miss the expected point.
  world.SetHeadPose(glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f)));
  ConfigManager::SetBoolVariable("scaleBar", false);
  ObjectScene& scene = *core_.GetObjectScene();
  // The scene already holds other objects, so the checks compare with this count and not with
  // fixed numbers.
  const size_t objects = scene.GetObjectCount("Default");
  Say("show the 3d scale bar");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("scaleBar"));
  EXPECT_EQ(scene.GetObjectCount("Default"), objects + 1);
  const glm::vec3 placed(project.GetMeasuringToolManager()->GetScaleBar()->GetWorldTransform()[3]);
  // One unit along -x from the head is the expected place in the room. TransformPoint takes it
  // into the world, where the bar's transform is given; the comparison allows for rounding.
  EXPECT_LT(glm::distance(placed, world.TransformPoint(head + glm::vec3(-1.0f, 0.0f, 0.0f))), 1e-4f);
  Say("hide the 3d scale bar");
  EXPECT_EQ(scene.GetObjectCount("Default"), objects);
  // Puts the head back to its neutral pose before the remaining commands.
  world.SetHeadPose(glm::mat4(1.0f));
  world.SetHeadPosition(glm::vec3(0.0f));

  ASSERT_NE(core_.GetPodium(), nullptr);
  ExpectReply("turn off the podium", "Podium already disabled");
  ExpectReply("turn on the podium", "");
  EXPECT_TRUE(core_.GetPodium()->GetEnabled());
  // A bare "podium" is answered with the example alone, without the usual frame, so this is not an
  // ExpectHint.
  ExpectReply("podium", "Turn off podium");
  ConfettiManager* const confetti = core_.GetConfettiManager();
  ASSERT_NE(confetti, nullptr);
  ExpectReply("celebrate", "");
  EXPECT_EQ(confetti->GetBursts().size(), 48u) << "the celebration";
}

TEST_F(VoiceCommandHandlersGLTest, TheCommandListOpensTheMenuOnItsCommandsTab) {
  VoiceActionRecorder tutorials;
  VoiceActionRecorder commands;
  // The second argument is the category. The two actions travel in different ones, so each
  // recorder must hear its own action and must not hear the other's.
  core_.GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(&tutorials, 2);
  core_.GetEventManager()->Subscribe<NQ::BasicEvents::GUIAction>(&commands, 1);
  MenuStateMachine& menus = *core_.GetMenuStateMachine();
  // The menu must be closed to begin with, or finding it open afterwards would prove nothing.
  ASSERT_FALSE(menus.IsMenuOpen());
  ExpectReply("what can i say", "");
  EXPECT_TRUE(menus.IsMenuOpen());
  EXPECT_NE(std::find(tutorials.heard.begin(), tutorials.heard.end(), "tutorials"), tutorials.heard.end());
  EXPECT_EQ(std::find(tutorials.heard.begin(), tutorials.heard.end(), "button_commandsTab"), tutorials.heard.end());
  EXPECT_NE(std::find(commands.heard.begin(), commands.heard.end(), "button_commandsTab"), commands.heard.end());
  EXPECT_EQ(std::find(commands.heard.begin(), commands.heard.end(), "tutorials"), commands.heard.end());
}

TEST_F(VoiceCommandHandlersGLTest, WithoutAProjectCommandsSayWhatTheyNeed) {
  // Every test has a Core of its own, so a project opened by an earlier test is not present here.
  ASSERT_EQ(core_.GetCurrentProject(), nullptr);
  // The reply names what the command would have changed: sliders and render modes speak of a
  // visualization setting, counting points of a project feature. Resetting the room needs no
  // project and goes ahead.
  ExpectReply("increase the brightness", "Open a project to change a visualization setting");
  ExpectReply("use maximum projection", "Open a project to change a visualization setting");
  ExpectReply("toggle counting points", "Open a project to change a project feature");
  ExpectReply("close the project", "Open a project to close a project");
  ExpectReply("reset the room", "Room reset");
}

TEST_F(VoiceCommandHandlersGLTest, AnyCommandMakesAnOpenActionMenuRefresh) {
  Open(s_suite->two);
  auto* menu = core_.GetMenuStateMachine()->PushState<DenseVoxelActionMenuState>();
  // After one update no refresh is pending, so the request found below comes from the spoken
  // command.
  menu->Update(0.016f);
  ASSERT_FALSE(menu->IsRefreshRequested());
  Say("reset the room");
  EXPECT_TRUE(menu->IsRefreshRequested()) << "also after another handler's command";
}

}  // namespace
