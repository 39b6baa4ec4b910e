// The viewer podium on its real layout, playback scripted: the time and
// speed labels, the tick marks, muting and the volume slider, dragging
// the seek bar through a narration, and the seek bar's hover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "menustates/podiumplayback.h"
#include "menustates/toolmachinefixture.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"

namespace toolmachine_test {
namespace {

// Playback as the test sets it; requests are logged and move the state as
// the narration player would.
class ScriptedPlayback : public PodiumPlayback {
 public:
  int PresentationState() const override { return presentation; }
  std::vector<int> PresentationItemKinds() const override { return kinds; }
  std::vector<float> PresentationNarrationDurations() const override { return durations; }
  std::string SceneName(int item) const override { return "scene " + std::to_string(item); }
  int PresentationIndex() const override { return current; }
  int NarrationState() const override { return narration; }
  float NarrationDuration() const override { return duration; }
  std::string NarrationName() const override { return "Tour"; }
  float NarrationElapsedSeconds() const override { return elapsed; }
  void PauseNarration() override {
    log.push_back("pause");
    narration = kNarrationPaused;
  }
  void ResumeNarration() override {
    log.push_back("resume");
    narration = kNarrationPlaying;
  }
  void SeekNarration(float seconds) override { log.push_back("seek " + std::to_string(static_cast<int>(seconds))); }
  float NextTimeMultiplier() const override { return speed; }
  void PerformVolumeCallback() override { log.push_back("volume"); }

  int presentation = 0;
  std::vector<int> kinds;
  std::vector<float> durations;
  int current = 0;
  int narration = 0;
  float duration = 0.0f;
  float elapsed = 0.0f;
  float speed = 1.0f;
  std::vector<std::string> log;
};

class PodiumTest : public ToolMachineTest {
 protected:
  void SetUp() override {
    ToolMachineTest::SetUp();
    machine_->SetPodiumPlayback(&playback_);
  }
  void TearDown() override {
    machine_->SetPodiumPlayback(nullptr);
    ToolMachineTest::TearDown();
  }
  std::string Text(const char* name) const {
    const auto* label = dynamic_cast<const Label*>(Part(VD::kViewerPodium, name));
    return label != nullptr ? label->GetText() : "<no label>";
  }
  void Seek(float value, bool held) {
    NQ::BasicEvents::GUIAction seek;
    seek.action = "viewer_podium_seek";
    seek.value = value;
    seek.inProgress = held;
    machine_->OnEvent(seek);
  }
  void Hover(int32_t cursor, bool hovered) {
    machine_->OnEvent(NQ::BasicEvents::GUIHover{"viewer_podium_seek", cursor, hovered, 0.5f});
  }
  float Thickness() const { return AnchorOf(*Part(VD::kViewerPodium, "seek_bar"), kAnchorTop); }

  ScriptedPlayback playback_;
};

TEST_F(PodiumTest, TheTotalTimeRoundsTheCurrentTimeTruncatesAndTheSpeedHasTwoDecimals) {
  struct Case {
    float duration;
    const char* shown;
  };
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  for (const Case& c : {Case{89.5f, "1:30"}, Case{125.6f, "2:06"}}) {
    playback_.duration = c.duration;
    machine_->ReloadViewerPodium();
    EXPECT_EQ(Text("end_time"), c.shown) << c.duration;
    EXPECT_EQ(Text("presentation_name"), "Tour");
  }
  machine_->UpdateCurrentPresentationTime(89.9f);
  EXPECT_EQ(Text("current_time"), "1:29");
  for (const auto& [speed, shown] : {std::pair{1.25f, "1.25"}, std::pair{1.0f, "1.00"}}) {
    playback_.speed = speed;
    machine_->UpdatePlaybackSpeed();
    EXPECT_EQ(Text("PlaybackSpeedLabel"), shown);
  }
}

TEST_F(PodiumTest, MutingRemembersTheGainAndUnmutingWithoutOneGivesATenth) {
  ConfigManager::SetFloatVariable("globalAudioGain", 0.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 0.1f);
  ConfigManager::SetFloatVariable("globalAudioGain", 2.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 0.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 2.0f);
  EXPECT_EQ(playback_.log, (std::vector<std::string>{"volume", "volume", "volume"}));
}

TEST_F(PodiumTest, TheVolumeSliderSetsTheGainAsItMovesAndTellsTheNarrationOnRelease) {
  NQ::BasicEvents::GUIAction slide;
  slide.action = "viewer_podium_volume_slider_change";
  slide.value = 1.5f;
  slide.inProgress = true;
  machine_->OnEvent(slide);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 1.5f);
  EXPECT_TRUE(playback_.log.empty());
  slide.inProgress = false;
  machine_->OnEvent(slide);
  EXPECT_EQ(playback_.log, std::vector<std::string>{"volume"});
}

TEST_F(PodiumTest, DraggingThroughAPlayingNarrationPausesItAndTheReleaseSeeksAndResumes) {
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 100.0f;
  Seek(0.4f, true);
  EXPECT_EQ(Text("current_time"), "0:40") << "the time follows the drag";
  Seek(0.5f, true);
  Seek(0.5f, false);
  EXPECT_EQ(playback_.log, (std::vector<std::string>{"pause", "seek 50", "resume"}));
  EXPECT_FLOAT_EQ(machine_->GetSeekPosition(), 0.5f);
  playback_.log.clear();
  playback_.narration = PodiumPlayback::kNarrationPaused;
  Seek(0.2f, true);
  Seek(0.2f, false);
  EXPECT_EQ(playback_.log, std::vector<std::string>{"seek 20"}) << "a paused narration stays paused";
}

TEST_F(PodiumTest, TheFirstHoveringCursorKeepsTheBarUntilItLeaves) {
  Hover(0, true);
  EXPECT_TRUE(machine_->IsSeekHovered());
  EXPECT_FLOAT_EQ(Thickness(), 5.0f);
  Hover(1, false);
  EXPECT_TRUE(machine_->IsSeekHovered()) << "the second cursor does not take over";
  EXPECT_FLOAT_EQ(Thickness(), 5.0f);
  Hover(0, false);
  EXPECT_FALSE(machine_->IsSeekHovered());
  EXPECT_FLOAT_EQ(Thickness(), 15.0f);
}

TEST_F(PodiumTest, APresentationsTicksMarkTheCurrentItem) {
  playback_.presentation = PodiumPlayback::kPresentationPlaying;
  playback_.kinds = {0, 1, 0};
  playback_.durations = {10.0f, 20.0f};
  playback_.current = 1;
  machine_->OnTick(0.0f);
  machine_->ReloadViewerPodium();
  ASSERT_EQ(machine_->GetSceneList().size(), 3u);
  GUIElement* tick = Part(VD::kViewerPodium, "scene 1");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(ColourOf(tick), Stored(glm::vec4(0.6f, 0.6f, 0.0f, 1.0f)));
  EXPECT_FLOAT_EQ(AnchorOf(*tick, kAnchorWidth), 30.0f);
  EXPECT_EQ(Part(VD::kViewerPodium, "seek_bar")->GetChildCount(), 3u) << "one tick and two separators";
}

TEST_F(PodiumTest, ThePodiumStandsWhileANarrationPlays) {
  machine_->OnTick(0.0f);
  EXPECT_FALSE(display_.IsViewVisible(VD::kViewerPodium));
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 60.0f;
  playback_.elapsed = 30.0f;
  machine_->OnTick(0.0f);
  EXPECT_TRUE(display_.IsViewVisible(VD::kViewerPodium));
  EXPECT_EQ(Text("current_time"), "0:30");
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(Part(VD::kViewerPodium, "seek_bar"))->GetValue(), 0.5f);
}

}  // namespace
}  // namespace toolmachine_test
