// The narrator and voice-recorder tools on a headset without a GL context:
// the level meter's bars, the time read-out's text, the dictated-name
// filter, the narrator's radial items over every narration state of a
// scripted narration player, its actions (recording names, also after an
// opened project, the room check, the countdown, playing and stopping a
// library presentation, fast-forward, also every frame the open radial
// menu points at it during playback), the indicators it draws at the
// tip, and the voice recorder's radial item and its clip, which Debian's
// ffprobe reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "audio/audiobuffer.h"
#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "presentations/presentationfixture.h"
#include "presentations/presentationmanager.h"
#include "presentations/teleprompter.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "toolchain/components/levelmeter.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using testing_support::HeadsetRig;

// These checks call static helpers only, so no rig, Core or equipped tool is needed; a failure
// here lies in the arithmetic or the formatting and not in a state.
TEST(NarratorIndicatorTextTest, BarsReadoutAndFileNames) {
  // The expected lengths peak in the middle and are not symmetrical: the fourth bar, 0.081, is
  // longer than the second, 0.061. A mix-up of the bar order therefore fails the test.
  const float loud[kLevelMeterBars] = {0.011f, 0.061f, 0.1f, 0.081f, 0.021f};
  for (int bar = 0; bar < kLevelMeterBars; ++bar) {
    EXPECT_NEAR(LevelMeterBarLength(2000, bar), loud[bar], 1e-6f) << bar;
    // The tolerance is wider than for the loud level because a level of 1 may still add a little
    // to the 0.001 a bar keeps at rest.
    EXPECT_NEAR(LevelMeterBarLength(0, bar), 0.001f, 6e-5f) << "silence counts as 1: " << bar;
  }
  // Seconds are cut off, not rounded: 65.9 s reads 1:05 and not 1:06. Seconds take two digits,
  // minutes no leading zero.
  EXPECT_EQ(NarratorToolLogic::TimeReadout(65.9, 3600.0), "<c#aaaaaaff>1:05</c> <b>/ 60:00</b>");
  // Minutes run on past the hour, so 4500 s is 75:00 and not 1:15:00.
  EXPECT_EQ(NarratorToolLogic::TimeReadout(4500.0, 4500.0), "<c#aaaaaaff>75:00</c> <b>/ 75:00</b>");
  // Characters a file name must not hold are dropped without a replacement, and so is the dot,
  // which keeps a dictated name from bringing its own extension.
  EXPECT_EQ(NarratorToolMenuHandler::FilterFileName("my:new/name."), "mynewname");
  EXPECT_EQ(NarratorToolMenuHandler::FilterFileName("a\\b*c?d\"e<f>g|h"), "abcdefgh");
  // 1.25 is exact in binary and so a tie at one decimal; the expected text goes down to 1.2, as
  // rounding half to even does.
  EXPECT_EQ(NarratorToolMenuHandler::GainText(1.25f), "1.2x");
}

// Gives each test a started headset rig with the narrator tool equipped. Tests set the player's
// state directly and then either run a whole frame of the rig or call the logic component
// themselves.
class NarratorToolTest : public testing::Test {
 protected:
  void SetUp() override {
    // The selection is static in the menu handler and outlives the tool, so it is reset both
    // before and after a test; otherwise a presentation picked in one test would still be selected
    // in the next.
    NarratorToolMenuHandler::ResetSelection();
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Start();
    tool_ = rig_->GetToolchain().EquipTool("NarratorTool");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use tool_, logic_
    // and radial_ without checking them again.
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<NarratorToolLogic>();
    radial_ = GetRadialMenuComponent(tool_.get());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(radial_, nullptr);
  }
  void TearDown() override { NarratorToolMenuHandler::ResetSelection(); }
  NarrationPlayer& Player() const { return *rig_->GetCore().GetNarrationPlayer(); }
  // Takes an int and not the enum, so that a test can also script a value that is no state. The
  // frame afterwards lets the tool's update see the new state before the items are read.
  void Script(int state) {
    NarrationPlayerTestAccess::SetState(Player(), state);
    rig_->Frame(0.02f);
  }
  // "<label>/<release bound>/<hover bound>" of an item.
  std::string Item(int item) const {
    // A dash marks a missing callback: "Fast Forward/rh" answers release and hover, "Stop/r-"
    // release only, and "/--" is an item without label or binding.
    return radial_->GetItemLabel(item) + "/" + (radial_->HasItemCallback(item, RadialItemEvent::Select) ? "r" : "-") +
           (radial_->HasItemCallback(item, RadialItemEvent::Hover) ? "h" : "-");
  }
  // The order is up, down, left, right; the expected lists in the tests rely on it.
  std::vector<std::string> Items() const {
    return {Item(RadialDirection::Up), Item(RadialDirection::Down), Item(RadialDirection::Left),
            Item(RadialDirection::Right)};
  }

  // Members are destroyed in reverse order, so tool_ lets go of the tool while the rig and its
  // Core still exist. logic_ and radial_ are plain pointers to components of that tool and must
  // not be used after it.
  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  NarratorToolLogic* logic_ = nullptr;
  RadialMenuComponent* radial_ = nullptr;
};

// The states are scripted one after another on the same tool, so this also shows that an item
// bound in one state is rebound or unbound in the next.
TEST_F(NarratorToolTest, TheRadialItemsFollowEveryNarrationState) {
  using Items = std::vector<std::string>;
  Script(NarrationPlayer::Idle);
  EXPECT_EQ(this->Items(), (Items{"/--", "Record/r-", "Previous Slide/r-", "Next Slide/r-"})) << "nothing highlighted";
  // Play needs a name to play: with nothing highlighted the upper item has neither label nor
  // callback, and with "talk" highlighted it becomes Play in the same idle state.
  Player().SetNameHighlightedInToolMenus("talk");
  Script(NarrationPlayer::Idle);
  EXPECT_EQ(Item(RadialDirection::Up), "Play/r-");
  Script(NarrationPlayer::Recording);
  EXPECT_EQ(this->Items(), (Items{"/--", "Stop/r-", "Previous Slide/r-", "Next Slide/r-"}));
  Script(NarrationPlayer::Playing);
  // While playing, the left item loses its label but keeps a release callback, and only the right
  // item gains a hover callback.
  EXPECT_EQ(this->Items(), (Items{"Pause/r-", "Stop/r-", "/r-", "Fast Forward/rh"}));
  Script(NarrationPlayer::Paused);
  EXPECT_EQ(this->Items(), (Items{"Play/r-", "Stop/r-", "Previous Slide/r-", "Next Slide/r-"}))
      << "fast-forward is unbound again outside playback";
  // The state is scripted for two frames, so the items are read after the prompt has lasted beyond
  // the frame that entered it.
  Script(NarrationPlayer::AskingToSave);
  Script(NarrationPlayer::AskingToSave);
  EXPECT_EQ(this->Items(), (Items{"Play/r-", "Record/r-", "Previous Slide/r-", "Next Slide/r-"}));

  testing_support::LogCapture log;
  // 7 is not a state the tool handles. It must report that and still leave Play and Record bound,
  // so the radial menu is not left with the items of an earlier state.
  Script(7);
  EXPECT_TRUE(log.Contains("E: Unhandled state in NarrationToolLogic::Update()")) << log.Text();
  // The report must also name the source file and a line number. The dot does not match a line
  // break here, so the path has to stand on the "File:" line itself.
  EXPECT_TRUE(std::regex_search(log.Text(), std::regex("File:.*narratortoollogic\\.cpp\nline:[0-9]+\n"))) << log.Text();
  EXPECT_EQ(Item(RadialDirection::Up), "Play/r-");
  EXPECT_EQ(Item(RadialDirection::Down), "Record/r-");
}

// Follows one player through refused, started and repeated calls of Record. The order matters: the
// countdown started in the middle is the one the later call must leave alone.
TEST_F(NarratorToolTest, RecordChoosesItsNameKeepsACountdownAndWaitsOutARoom) {
  MultiplayerClient& client = *rig_->GetCore().GetMultiplayerClient();
  // In both of these client states Record must do nothing; a countdown still at 0 shows that it
  // never began.
  for (MultiplayerClient::State state : {MultiplayerClient::Connected, MultiplayerClient::Paused}) {
    MultiplayerClientTestAccess::SetState(client, state);
    logic_->Record();
    EXPECT_EQ(NarrationPlayerTestAccess::GetCountdownSeconds(Player()), 0.0f) << state;
  }
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Offline);

  Teleprompter& prompter = *rig_->GetCore().GetTeleprompter();
  prompter.SetVisible(true);
  EXPECT_TRUE(rig_->GetCore().GetTeleprompterScriptLibrary()->GetScriptNames().empty());
  logic_->Record();
  // The name falls back to date and time, for example 2024-01-31_09-05-00. Only its shape can be
  // tested, since the clock decides the digits.
  EXPECT_TRUE(std::regex_match(Player().GetRecordingName(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}")))
      << "a shown teleprompter without scripts names nothing: " << Player().GetRecordingName();
  EXPECT_EQ(NarrationPlayerTestAccess::GetCountdownSeconds(Player()), NarrationPlayer::kCountdownSeconds);

  ASSERT_TRUE(rig_->GetCore().GetTeleprompterScriptLibrary()->CreateScript("Lecture", "text"));
  // The script is created first, then the prompter loads, and only then is the script chosen, so
  // that the prompter can know the name it is given.
  prompter.Load();
  prompter.SetScript("Lecture");
  EXPECT_EQ(NarratorToolLogic::RecordingName(rig_->GetCore()), "Lecture");
  // Takes one second off the countdown. A restart by the next Record would show twice: the time
  // would be back at its full value, and the name would have become "Lecture", which is what
  // RecordingName now answers.
  rig_->GetCore().GetNarrationPlayer()->Update(1.0f);
  logic_->Record();
  EXPECT_NE(Player().GetRecordingName(), "Lecture") << "a running countdown is not restarted";
  EXPECT_FLOAT_EQ(NarrationPlayerTestAccess::GetCountdownSeconds(Player()), NarrationPlayer::kCountdownSeconds - 1.0f);
  // A hidden teleprompter no longer gives the name, although its script stays chosen.
  prompter.SetVisible(false);
  EXPECT_NE(NarratorToolLogic::RecordingName(rig_->GetCore()), "Lecture");
}

// Checks the order in which a name is chosen: the script of a shown teleprompter, then the opened
// project, and date and time only when neither gives one.
TEST_F(NarratorToolTest, RecordNamesTheRecordingAfterTheOpenedMainProject) {
  testing_support::TempFolder folder;
  auto* project = new VoxelProject(&rig_->GetCore());
  project->Init();
  project->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder.Path(), "lesson", 1).c_str(), false, false);
  rig_->GetCore().SetProject(project);
  // The later expectations mean nothing unless the project really opened under this name, hence
  // the fatal check.
  ASSERT_EQ(project->GetProjectName(), "lesson");
  Teleprompter& prompter = *rig_->GetCore().GetTeleprompter();
  prompter.SetVisible(true);
  logic_->Record();
  EXPECT_EQ(Player().GetRecordingName(), "lesson") << "a shown teleprompter without scripts gives way to the project";
  ASSERT_TRUE(rig_->GetCore().GetTeleprompterScriptLibrary()->CreateScript("Lecture", "text"));
  prompter.Load();
  prompter.SetScript("Lecture");
  EXPECT_EQ(NarratorToolLogic::RecordingName(rig_->GetCore()), "Lecture") << "a shown script comes before the project";
  prompter.SetVisible(false);
  EXPECT_EQ(NarratorToolLogic::RecordingName(rig_->GetCore()), "lesson");
}

// Calls back with what `read` answers at that moment.
class StateAtCallback : public CSharpCallback {
 public:
  // The reader runs later, inside the callback, so whatever it captures by reference must live as
  // long as this object is registered.
  explicit StateAtCallback(std::function<int()> read) : m_read(std::move(read)) {}
  // The state is read during the call and not after it, which makes the order of two stops
  // visible: once both have finished, both objects are idle whichever came first.
  void PerformVoidCallback() override { seen.push_back(m_read()); }
  std::vector<int> seen;

 private:
  std::function<int()> m_read;
};

// The two stop callbacks each read the state of the other object. The narration's stop must still
// find the presentation playing, and the presentation's stop must find the narration already idle.
TEST_F(NarratorToolTest, PlayStartsTheHighlightedPresentationAndStopEndsItsNarrationFirst) {
  testing_support::TempFolder staging;
  using testing_support::MakeNarration;
  testing_support::ImportPresentation(rig_->GetCore(), staging,
                                      testing_support::MakePresentation("Show", 5, {MakeNarration("Intro", 30)}, {0}));
  PresentationManager& shows = *rig_->GetCore().GetPresentationManager();
  StateAtCallback narrationStopped([&shows] { return shows.GetState(); });
  StateAtCallback showStopped([this] { return Player().GetState(); });
  Player().SetNarrationStopCallback(&narrationStopped);
  shows.SetStopPresentationCallback(&showStopped);

  NQ::BasicEvents::GUIAction pick;
  pick.action = "selected_presentation";
  pick.argument = "Show";
  // The pick goes through the menu handler as a click in the list would. It sets the static
  // selection that makes Play start a presentation instead of a narration.
  tool_->GetMenuHandler()->OnEvent(pick);
  ASSERT_TRUE(NarratorToolMenuHandler::GetIsPresentationSelected());
  // Stop has to work from playing and from paused; the second round pauses first and expects the
  // same order.
  for (bool pause : {false, true}) {
    logic_->Play();
    ASSERT_EQ(shows.GetState(), PresentationManager::Playing) << "the presentation, not a narration of that name";
    ASSERT_EQ(Player().GetState(), NarrationPlayer::Playing);
    if (pause) logic_->Pause();
    // Calls from starting or pausing are discarded, so the lists compared below hold just what
    // Stop caused. A single entry also proves that the callback ran once.
    narrationStopped.seen.clear();
    showStopped.seen.clear();
    logic_->Stop();
    EXPECT_EQ(Player().GetState(), NarrationPlayer::Idle) << pause;
    EXPECT_EQ(shows.GetState(), PresentationManager::Idle) << pause;
    EXPECT_EQ(narrationStopped.seen, std::vector<int>{PresentationManager::Playing}) << "the narration stops first";
    EXPECT_EQ(showStopped.seen, std::vector<int>{NarrationPlayer::Idle}) << "then the presentation";
  }
  // The callbacks are locals of this test while the player and the manager live until the fixture
  // is destroyed, so they are taken off before they go out of scope.
  Player().SetNarrationStopCallback(nullptr);
  shows.SetStopPresentationCallback(nullptr);
}

TEST_F(NarratorToolTest, FastForwardAndSlidesFollowThePlaybackAndTheCapture) {
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Playing);
  logic_->FastForward();
  EXPECT_FLOAT_EQ(Player().GetNextTimeMultiplier(), 3.0f);
  EXPECT_TRUE(NarrationPlayerTestAccess::GetFastForwardPressed(Player()));
  // Speed and flag are put back by hand. Otherwise the values of the first call would remain and
  // hide that the second call, during the capture, changes nothing.
  Player().SetNextTimeMultiplier(1.0f);
  Player().SetFastForwardPressed(false);
  rig_->GetCore().GetKeyFrameManager()->SetIsCapturing(true);
  logic_->FastForward();
  EXPECT_FLOAT_EQ(Player().GetNextTimeMultiplier(), 1.0f) << "not during a key-frame capture";
  EXPECT_FALSE(NarrationPlayerTestAccess::GetFastForwardPressed(Player()));
  rig_->GetCore().GetKeyFrameManager()->SetIsCapturing(false);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
}

TEST_F(NarratorToolTest, PointingAtFastForwardSendsItEveryFrameOfThePlaybackOnly) {
  ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
  // The stick stays pushed to the right for the rest of the test, so the hovered item never
  // changes and a repeated request cannot come from entering the item again.
  rig_->SetStick(true, glm::vec2(0.9f, 0.0f));
  // One frame with the radial menu open and the thumb on the right item:
  // whether the frame asked for the faster speed.
  const auto hoveredFrame = [this] {
    // Both values are cleared before the frame, so true can only come from the hover callback
    // during this very frame.
    Player().SetNextTimeMultiplier(1.0f);
    Player().SetFastForwardPressed(false);
    rig_->GetCore().GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kRightRadial, true);
    rig_->Frame(0.02f);
    EXPECT_EQ(radial_->GetCurrentItem(), RadialDirection::Right);
    return NarrationPlayerTestAccess::GetFastForwardPressed(Player()) && Player().GetNextTimeMultiplier() == 3.0f;
  };
  Script(NarrationPlayer::Playing);
  // Three frames in a row must all send the request: hovering acts continuously, not just when the
  // thumb arrives on the item.
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(hoveredFrame()) << "frame " << frame;
  Script(NarrationPlayer::Paused);
  EXPECT_FALSE(hoveredFrame()) << "Next Slide sends no fast-forward";
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
}

// The vertices the tool adds to the Core's renderer in one update.
std::vector<GeometryVertex> FrameVertices(HeadsetRig& rig, ToolComponent& logic) {
  GeometryRenderer& renderer = *rig.GetCore().GetGeometryRenderer();
  // The renderer collects vertices from everything that draws, so it is emptied first; what
  // remains afterwards comes from this one update.
  renderer.Clear(false);
  logic.Update(0.5f);
  return renderer.GetVertices();
}

TEST_F(NarratorToolTest, TheMeterAndTheLightAreDrawnUnlessMutedOrCapturing) {
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Recording);
  std::vector<GeometryVertex> drawn = FrameVertices(*rig_, *logic_);
  // Indices 0 to 9 are the ends of the five bars in pairs, and index 10 is the light. The
  // expectations below rely on this order, and the fatal check keeps them inside the vector.
  ASSERT_EQ(drawn.size(), 11u) << "five bars of two vertices and the light";
  EXPECT_EQ(drawn[0].color, (GeometryColor{200, 0, 0, 255}));
  EXPECT_EQ(drawn[1].color, (GeometryColor{0, 200, 0, 255}));
  // Vertices 4 and 5 are the ends of bar 2, the middle one.
  EXPECT_NEAR(glm::distance(drawn[4].position, drawn[5].position), LevelMeterBarLength(0, 2), 1e-6f) << "a silent microphone";
  // The light's red channel follows the sine of the blink phase. After the 0.5 s update the phase
  // is 0.5, so the value is 0.479 * 255, cut to 122.
  EXPECT_EQ(drawn[10].color[0], static_cast<uint8_t>(std::fabs(std::sin(logic_->GetBlinkPhase())) * 255.0f));
  EXPECT_FLOAT_EQ(logic_->GetBlinkPhase(), 0.5f);

  rig_->GetCore().GetMultiplayerClient()->SetIsMuted(true);
  EXPECT_EQ(FrameVertices(*rig_, *logic_).size(), 1u) << "muted: the light alone";
  rig_->GetCore().GetMultiplayerClient()->SetIsMuted(false);

  rig_->GetCore().GetKeyFrameManager()->SetIsCapturing(true);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Playing);
  EXPECT_TRUE(FrameVertices(*rig_, *logic_).empty()) << "nothing during a key-frame capture";
  EXPECT_EQ(Item(RadialDirection::Up), "Pause/r-") << "while the items still follow the state";
  rig_->GetCore().GetKeyFrameManager()->SetIsCapturing(false);
  NarrationPlayerTestAccess::SetState(Player(), NarrationPlayer::Idle);
}

// Records through the logic component but feeds the samples by hand, so the clip's length is known
// exactly and can be compared with what an independent reader finds in the file.
TEST(VoiceRecorderToolTest, TheRadialItemRecordsAnMp3OfTheSpokenLength) {
  HeadsetRig rig("HTC");
  rig.Start();
  const std::shared_ptr<Tool> tool = rig.GetToolchain().EquipTool("VoiceRecorderTool");
  ASSERT_TRUE(tool);
  rig.Frame(0.02f);
  RadialMenuComponent* const radial = GetRadialMenuComponent(tool.get());
  ASSERT_NE(radial, nullptr);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Record");
  AudioRecorder& recorder = *rig.GetCore().GetAudioRecorder();
  tool->GetComponent<VoiceRecorderToolLogic>()->Record();
  ASSERT_EQ(recorder.GetState(), AudioRecorder::Recording);
  rig.Frame(0.02f);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Stop");
  // Two seconds of a 440 Hz tone at 48 kHz, as the audio scene hands the
  // blocks over.
  std::vector<int16_t> block(AudioBuffer::kSamples);
  // Runs on across the blocks, which keeps the tone free of jumps at their borders, and ends as
  // the number of samples fed in.
  int64_t sample = 0;
  // The integer division yields whole blocks only, so the clip may be up to a block shorter than
  // two seconds. That is why the length is later computed from the sample counter.
  for (int count = 0; count < 2 * 48000 / AudioBuffer::kSamples; ++count) {
    for (int16_t& value : block) value = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * sample++ / 48000.0));
    recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  }
  // Both flags are cleared first, so that finding them set afterwards shows that stopping marked
  // the menus of both hands.
  recorder.SetAreMenusDirty({false, false});
  tool->GetComponent<VoiceRecorderToolLogic>()->Stop();
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(true, true));
  rig.Frame(0.02f);
  EXPECT_EQ(radial->GetItemLabel(RadialDirection::Up), "Record");

  const std::vector<std::string> files = recorder.GetRecordedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.mp3")))
      << files[0];
  const std::string clip = (boost::filesystem::path(recorder.GetRecordingFolder()) / files[0]).string();
  const std::string probed = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -show_entries stream=codec_name:format=duration -of csv=p=0 '" + clip + "'");
  const double seconds = static_cast<double>(sample) / 48000.0;
  // ffprobe prints the codec on the first line and the duration on the next, so the number begins
  // after the four characters of "mp3" and its line break.
  EXPECT_EQ(probed.substr(0, 4), "mp3\n") << probed;
  // An mp3 consists of whole frames of 1152 samples, 24 ms at 48 kHz, so the file cannot match the
  // fed length exactly; 0.1 s leaves room for about four frames.
  EXPECT_NEAR(std::stod(probed.substr(4)), seconds, 0.1) << probed;

  // The recorder is already idle here, so the menu's stop must be refused with a message and leave
  // the state as it is.
  testing_support::MessageBoxRecorder boxes;
  boxes.SetFallback(0);
  NQ::BasicEvents::GUIAction stop;
  stop.action = "recording_stop";
  tool->GetMenuHandler()->OnEvent(stop);
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_NE(boxes.Boxes()[0].text.find("Cannot stop recording in current state."), std::string::npos)
      << boxes.Boxes()[0].text;
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
}

}  // namespace
