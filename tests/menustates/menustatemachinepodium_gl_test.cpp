// The viewer podium on its real layout, playback scripted: the time and
// speed labels, the tick marks, muting and the volume slider, dragging
// the seek bar through a narration, and the seek bar's hover.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/voxels/raster/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "menustates/seekthumbnail.h"
#include "menustates/podiumplayback.h"
#include "menustates/toolmachinefixture.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "support/aheadview.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace toolmachine_test {
namespace {

// Playback as the test sets it; requests are logged and move the state as
// the narration player would.
class ScriptedPlayback : public PodiumPlayback {
 public:
  // The state getters hand back public fields, so a test changes what the machine sees by
  // assigning a field between two calls. Nothing notifies the machine; it learns of a change when
  // it next asks.
  int PresentationState() const override { return presentation; }
  std::vector<int> PresentationItemKinds() const override { return kinds; }
  std::vector<float> PresentationNarrationDurations() const override { return durations; }
  // The name is built from the item's index, so item 1 is "scene 1", the name under which the tick
  // test looks its element up.
  std::string SceneName(int item) const override { return "scene " + std::to_string(item); }
  int PresentationIndex() const override { return current; }
  int NarrationState() const override { return narration; }
  float NarrationDuration() const override { return duration; }
  std::string NarrationName() const override { return "Tour"; }
  float NarrationElapsedSeconds() const override { return elapsed; }
  void PauseNarration() override {
    log.push_back("pause");
    // The state moves together with the log entry because the machine reads it back: after a pause
    // a further drag step finds a paused narration and asks for no second pause.
    narration = kNarrationPaused;
  }
  void ResumeNarration() override {
    log.push_back("resume");
    narration = kNarrationPlaying;
  }
  // Seconds are cut to whole numbers to keep the log comparable as text, so 50.0 becomes "seek
  // 50". Neither elapsed nor the narration state changes here; a test that needs the new time sets
  // it itself.
  void SeekNarration(float seconds) override { log.push_back("seek " + std::to_string(static_cast<int>(seconds))); }
  float PresentationDuration() const override { return presentationDuration; }
  // Both thumbnail getters share one helper and differ in the word they log, which lets a test
  // tell whether the presentation or the narration was asked for the picture.
  Raster PresentationSeekThumbnail(float seconds) const override { return Thumbnail("presentation", seconds); }
  Raster NarrationSeekThumbnail(float seconds) const override { return Thumbnail("narration", seconds); }
  float NextTimeMultiplier() const override { return speed; }
  void PerformVolumeCallback() override { log.push_back("volume"); }

  // Zero is the idle value of both states: the tests start from it and set narration back to 0 to
  // stop the playback.
  int presentation = 0;
  std::vector<int> kinds;
  // One entry per narration item, not per scene: kinds {0, 1, 0} go with two durations, since the
  // item of kind 1 is a learning module and has none.
  std::vector<float> durations;
  int current = 0;
  int narration = 0;
  float duration = 0.0f;
  float elapsed = 0.0f;
  float speed = 1.0f;
  float presentationDuration = 0.0f;
  // The thumbnails' colour; without one the playback has no thumbnails.
  std::optional<glm::u8vec3> thumbnailColour;
  // Mutable because the thumbnail getters are const and still have to record that they were
  // called.
  mutable std::vector<std::string> log;

 private:
  Raster Thumbnail(const char* kind, float seconds) const {
    // The request is logged before the colour is looked at, so asking for a picture that does not
    // exist still leaves a trace in the log.
    log.push_back(std::string(kind) + " thumbnail " + std::to_string(static_cast<int>(seconds)));
    if (!thumbnailColour) return Raster();
    // A single flat colour makes the size unimportant: after any scaling, a probe well inside the
    // picture still reads that colour.
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
    for (int y = 0; y < 8; ++y) {
      // The cast allows writing through the scan line pointer; the raster was created just above
      // and nobody else holds it yet. With three bytes to a pixel, pixel x starts at byte 3 * x,
      // so the last one of a row fills bytes 21 to 23.
      auto* row = const_cast<uint8_t*>(picture.GetScanLinePtr(y));
      for (int x = 0; x < 8; ++x) std::memcpy(row + 3 * x, &(*thumbnailColour)[0], 3);
    }
    return picture;
  }
};

// Puts the scripted playback into the machine that the base fixture builds. The machine keeps a
// plain pointer to it, so the playback has to be taken out again before the fixture goes.
class PodiumTest : public ToolMachineTest {
 protected:
  void SetUp() override {
    ToolMachineTest::SetUp();
    machine_->SetPodiumPlayback(&playback_);
  }
  void TearDown() override {
    // This comes before the base's tear-down, while machine_ can still be used. playback_ belongs
    // to the derived class and is destroyed ahead of the base's members, so a pointer left in the
    // machine would dangle.
    machine_->SetPodiumPlayback(nullptr);
    ToolMachineTest::TearDown();
  }
  std::string Text(const char* name) const {
    const auto* label = dynamic_cast<const Label*>(Part(VD::kViewerPodium, name));
    // A missing element and one that is no Label both give the marker text, so a wrong name shows
    // up as a readable mismatch instead of a null dereference.
    return label != nullptr ? label->GetText() : "<no label>";
  }
  // The value is the fraction of the bar, so 0.4 of a 100 second narration is 40 seconds. With
  // held true the event is a step of the drag, with held false it is the release.
  void Seek(float value, bool held) {
    NQ::BasicEvents::GUIAction seek;
    seek.action = "viewer_podium_seek";
    seek.value = value;
    seek.inProgress = held;
    machine_->OnEvent(seek);
  }
  void Hover(int32_t cursor, bool hovered) {
    // The position is fixed at the middle of the bar, since these tests look at who hovers and not
    // at where.
    machine_->OnEvent(NQ::BasicEvents::GUIHover{"viewer_podium_seek", cursor, hovered, 0.5f});
  }
  // The bar's thickness is read from its top anchor. The element is dereferenced unchecked, so the
  // layout must contain a "seek_bar".
  float Thickness() const { return AnchorOf(*Part(VD::kViewerPodium, "seek_bar"), kAnchorTop); }

  ScriptedPlayback playback_;
};

TEST_F(PodiumTest, TheTotalTimeRoundsTheCurrentTimeTruncatesAndTheSpeedHasTwoDecimals) {
  struct Case {
    float duration;
    const char* shown;
  };
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  // Rounding happens on whole seconds before the split into minutes: 89.5 becomes 90 and shows
  // 1:30, 125.6 becomes 126 and shows 2:06. Truncating would give 1:29 and 2:05. The second case
  // also covers the zero in front of a single digit.
  for (const Case& c : {Case{89.5f, "1:30"}, Case{125.6f, "2:06"}}) {
    playback_.duration = c.duration;
    machine_->ReloadViewerPodium();
    EXPECT_EQ(Text("end_time"), c.shown) << c.duration;
    EXPECT_EQ(Text("presentation_name"), "Tour");
  }
  // The running time is cut instead: 89.9 stays at 89 seconds and shows 1:29, so the label does
  // not reach a second before it has passed.
  machine_->UpdateCurrentPresentationTime(89.9f);
  EXPECT_EQ(Text("current_time"), "1:29");
  for (const auto& [speed, shown] : {std::pair{1.25f, "1.25"}, std::pair{1.0f, "1.00"}}) {
    playback_.speed = speed;
    machine_->UpdatePlaybackSpeed();
    EXPECT_EQ(Text("PlaybackSpeedLabel"), shown);
  }
}

TEST_F(PodiumTest, MutingRemembersTheGainAndUnmutingWithoutOneGivesATenth) {
  // The silent start has to come first, while there is no earlier gain to return to; that is what
  // leads to the fallback of 0.1. The next press stores 2.0 and sets 0, and the last one brings
  // 2.0 back.
  ConfigManager::SetFloatVariable("globalAudioGain", 0.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 0.1f);
  ConfigManager::SetFloatVariable("globalAudioGain", 2.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 0.0f);
  Act("viewer_podium_volume_button");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 2.0f);
  // Each of the three presses tells the playback once, whether it mutes or unmutes.
  EXPECT_EQ(playback_.log, (std::vector<std::string>{"volume", "volume", "volume"}));
}

TEST_F(PodiumTest, TheVolumeSliderSetsTheGainAsItMovesAndTellsTheNarrationOnRelease) {
  NQ::BasicEvents::GUIAction slide;
  slide.action = "viewer_podium_volume_slider_change";
  slide.value = 1.5f;
  slide.inProgress = true;
  machine_->OnEvent(slide);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 1.5f);
  // While the slider is held the gain already changes, but the playback hears nothing; the
  // callback is kept for the event with inProgress false.
  EXPECT_TRUE(playback_.log.empty());
  slide.inProgress = false;
  machine_->OnEvent(slide);
  EXPECT_EQ(playback_.log, std::vector<std::string>{"volume"});
}

TEST_F(PodiumTest, DraggingThroughAPlayingNarrationPausesItAndTheReleaseSeeksAndResumes) {
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 100.0f;
  // The first held step pauses the narration and the second finds it paused, so the log has one
  // pause for two steps. Neither step seeks; only the label moves, to 0.4 * 100 = 40 seconds.
  Seek(0.4f, true);
  EXPECT_EQ(Text("current_time"), "0:40") << "the time follows the drag";
  Seek(0.5f, true);
  // The release seeks to 0.5 * 100 = 50 seconds and then resumes, in that order, so playing starts
  // again from the new place.
  Seek(0.5f, false);
  EXPECT_EQ(playback_.log, (std::vector<std::string>{"pause", "seek 50", "resume"}));
  EXPECT_FLOAT_EQ(machine_->GetSeekPosition(), 0.5f);
  // Clearing the log lets the second drag be judged alone. It starts from a paused narration, so
  // there is no pause to undo and the release must not resume.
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
  // Cursor 1 never held the bar, so its leaving must not end the hover of cursor 0. The bar stays
  // at its hovered anchor of 5 and goes back to 15 when cursor 0 itself leaves.
  Hover(1, false);
  EXPECT_TRUE(machine_->IsSeekHovered()) << "the second cursor does not take over";
  EXPECT_FLOAT_EQ(Thickness(), 5.0f);
  Hover(0, false);
  EXPECT_FALSE(machine_->IsSeekHovered());
  EXPECT_FLOAT_EQ(Thickness(), 15.0f);
}

TEST_F(PodiumTest, APresentationsTicksMarkTheCurrentItem) {
  playback_.presentation = PodiumPlayback::kPresentationPlaying;
  // Two narrations with a learning module between them. The durations 10 and 20 belong to items 0
  // and 2, and the current item is the module in the middle.
  playback_.kinds = {0, 1, 0};
  playback_.durations = {10.0f, 20.0f};
  playback_.current = 1;
  machine_->OnTick(0.0f);
  machine_->ReloadViewerPodium();
  // Asserted before the lookups below: one scene for each of the three kinds, although there are
  // just two durations.
  ASSERT_EQ(machine_->GetSceneList().size(), 3u);
  GUIElement* tick = Part(VD::kViewerPodium, "scene 1");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(ColourOf(tick), Stored(glm::vec4(0.6f, 0.6f, 0.0f, 1.0f)));
  EXPECT_FLOAT_EQ(AnchorOf(*tick, kAnchorWidth), 30.0f);
  // With three items, two boundaries need a separator, and the current item adds its tick: 2 + 1 =
  // 3 children.
  EXPECT_EQ(Part(VD::kViewerPodium, "seek_bar")->GetChildCount(), 3u) << "one tick and two separators";
}

TEST_F(PodiumTest, ThePodiumStandsWhileANarrationPlays) {
  // A tick with nothing playing leaves the podium hidden, which shows that the later visibility
  // comes from the narration's state and not from the set-up.
  machine_->OnTick(0.0f);
  EXPECT_FALSE(display_.IsViewVisible(VD::kViewerPodium));
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 60.0f;
  playback_.elapsed = 30.0f;
  machine_->OnTick(0.0f);
  EXPECT_TRUE(display_.IsViewVisible(VD::kViewerPodium));
  EXPECT_EQ(Text("current_time"), "0:30");
  // The slider holds elapsed over duration, here 30 / 60 = 0.5, while the label shows the same
  // moment in minutes and seconds.
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(Part(VD::kViewerPodium, "seek_bar"))->GetValue(), 0.5f);
}


// The seek thumbnail on an engine of its own (it draws through the Core's
// geometry renderer and label pictures), playback scripted.
class SeekThumbnailTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }
  static void TearDownTestSuite() {
    // Tasks still running are waited for first, so that none of them outlives the GL context
    // deleted on the next line.
    TaskManager::GetInstance().WaitForAll();
    delete s_context;
    s_context = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a valid
    // context.
    ASSERT_TRUE(s_context->Valid());
    // The toolchain brings the persistent menus, the podium among them.
    toolchain_ = std::make_shared<Toolchain>(nullptr);
    toolchain_->Init();
    Machine().SetToolchain(toolchain_);
    Machine().SetPodiumPlayback(&playback_);
    Machine().PushState(IState::kIdleState);
  }
  void TearDown() override {
    Machine().SetPodiumPlayback(nullptr);
    // The machine is reset while the fixture still holds the toolchain it was given; the fixture
    // lets go of its own share afterwards.
    Machine().Reset();
    toolchain_.reset();
  }
  MenuStateMachine& Machine() { return *core_.GetMenuStateMachine(); }
  void Hover(float position) {
    Machine().OnEvent(NQ::BasicEvents::GUIHover{"viewer_podium_seek", 0, true, position});
  }
  // One frame of the machine; the billboard vertices it queued.
  std::vector<GeometryVertex> Tick() {
    GeometryRenderer& renderer = *core_.GetGeometryRenderer();
    // The renderer's list may already hold vertices, so the count before the tick marks where this
    // frame's begin. The slice relies on OnTick appending and not clearing the list. An empty
    // result means that no thumbnail was queued.
    const size_t before = renderer.GetVertices().size();
    Machine().OnTick(0.0f);
    return std::vector<GeometryVertex>(renderer.GetVertices().begin() + static_cast<std::ptrdiff_t>(before),
                                       renderer.GetVertices().end());
  }
  // Coordinates are pixels of the thumbnail's own framebuffer with row 0 at the bottom, so a large
  // y lies in the upper part. The pixels are read anew on each call and show the latest drawing.
  testing_support::Rgba ThumbnailPixel(int x, int y) {
    return testing_support::GLPixels::OfFramebuffer(Machine().GetSeekThumbnail()->GetFrameBuffer().GetId(),
                                                    SeekThumbnail::kWidth, SeekThumbnail::kHeight)
        .At(x, y);
  }

  static testing_support::HiddenGLContext* s_context;
  // The members are built in this order and destroyed in reverse: the archive and the redirected
  // folders are in place before the Core is constructed and remain until it is gone. The playback
  // comes after the Core and dies before it, which is why TearDown takes it out of the machine.
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::RedirectedUserFolders folders_;
  Core core_{glm::ivec2(96, 96), true, false};
  std::shared_ptr<Toolchain> toolchain_;
  ScriptedPlayback playback_;
};

testing_support::HiddenGLContext* SeekThumbnailTest::s_context = nullptr;

TEST_F(SeekThumbnailTest, HoveringAPlayingNarrationShowsItsPictureAtTheHoveredTimeAboveTheBar) {
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 100.0f;
  playback_.thumbnailColour = glm::u8vec3(255, 0, 0);
  EXPECT_TRUE(Tick().empty()) << "nothing while the bar is not hovered";
  EXPECT_TRUE(playback_.log.empty());
  Hover(0.25f);
  const std::vector<GeometryVertex> corners = Tick();
  // The hovered fraction times the duration gives the requested time, 0.25 * 100 = 25 seconds. One
  // tick makes one request.
  EXPECT_EQ(playback_.log, std::vector<std::string>{"narration thumbnail 25"});
  // Half way across and three quarters of the way up falls inside the picture, since the time
  // label takes the bottom of the thumbnail.
  const testing_support::Rgba picture = ThumbnailPixel(SeekThumbnail::kWidth / 2, SeekThumbnail::kHeight * 3 / 4);
  EXPECT_GT(picture[0], 200);
  EXPECT_LT(picture[1], 20);
  ASSERT_EQ(corners.size(), 3u) << "one rounded billboard";
  const VirtualDisplay& display = *core_.GetVirtualDisplay();
  // Place works in the podium's own space, so its corner goes through the podium's transform
  // before it is compared with the queued vertex, which is in world space.
  const SeekThumbnail::Corners placed = SeekThumbnail::Place(0.25f, display.GetSize().x);
  // The plane's lower-left corner first.
  const glm::vec3 bottomLeft(display.GetViewerPodiumTransform() * glm::vec4(placed.bottomLeft, 1.0f));
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(corners[0].position[axis], bottomLeft[axis], 1e-5f) << axis;

  playback_.narration = PodiumPlayback::kNarrationPaused;
  playback_.thumbnailColour = glm::u8vec3(0, 255, 0);
  Hover(0.5f);
  Tick();
  EXPECT_GT(ThumbnailPixel(SeekThumbnail::kWidth / 2, SeekThumbnail::kHeight * 3 / 4)[1], 200) << "paused too";
  // The bar is still hovered here, so the stopped state alone must suppress both the billboard and
  // the request for a picture.
  playback_.narration = 0;
  playback_.log.clear();
  EXPECT_TRUE(Tick().empty()) << "nothing once the narration has stopped";
  EXPECT_TRUE(playback_.log.empty());
}

// Seen from in front of the podium the thumbnail stands upright: its
// picture (white) in its upper part, the time label (dark) along its
// bottom, every texel of its framebuffer where the upright thumbnail has it.
TEST_F(SeekThumbnailTest, TheThumbnailStandsUprightWithItsPictureOverItsTime) {
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 100.0f;
  playback_.thumbnailColour = glm::u8vec3(255, 255, 255);
  Hover(0.25f);
  core_.GetGeometryRenderer()->Clear(false);
  ASSERT_EQ(Tick().size(), 3u);
  const VirtualDisplay& display = *core_.GetVirtualDisplay();
  const glm::mat4 podium = display.GetViewerPodiumTransform();
  const SeekThumbnail::Corners placed = SeekThumbnail::Place(0.25f, display.GetSize().x);
  const auto world = [&](const glm::vec3& local) { return glm::vec3(podium * glm::vec4(local, 1.0f)); };
  const glm::vec3 bottomLeft = world(placed.bottomLeft);
  const glm::vec3 up = world(placed.topLeft) - bottomLeft;
  const glm::vec3 across = world(placed.topRight) - world(placed.topLeft);
  // Across times up points out of the front face, as x times y gives z. The camera stands on that
  // side, one and a half widths from the centre, and looks back along the same line; with the sign
  // flipped it would see the thumbnail from behind.
  const glm::vec3 towardsViewer = glm::normalize(glm::cross(across, up));
  testing_support::AheadView view(128, 40.0f);
  const glm::vec3 centre = bottomLeft + 0.5f * (up + across);
  view.Aim(centre + 1.5f * glm::length(across) * towardsViewer, -towardsViewer, glm::normalize(up));
  view.Begin();
  core_.GetGeometryRenderer()->Draw(view.Camera(), glm::mat4(1.0f));
  const testing_support::GLPixels picture = view.End();
  // The framebuffer's GL row 0 is its bottom row.
  const testing_support::GLPixels thumbnail = testing_support::GLPixels::OfFramebuffer(
      Machine().GetSeekThumbnail()->GetFrameBuffer().GetId(), SeekThumbnail::kWidth, SeekThumbnail::kHeight);
  const testing_support::TexelMatch match =
      testing_support::MatchTexels(view, picture, thumbnail, bottomLeft, across, up, 16);
  // The match must include bright texels of the white picture; otherwise an empty view and an
  // empty framebuffer could agree with each other.
  EXPECT_GT(match.bright, 50);
  // Fewer than one in twenty may differ, which leaves room for edges. With 200 texels checked the
  // limit is 10, so 9 still pass; with fewer than 20 checked the limit is 0 and the test fails, so
  // a comparison of almost nothing cannot succeed.
  EXPECT_LT(match.mismatched, match.checked / 20) << match.mismatched << " of " << match.checked;
}

TEST_F(SeekThumbnailTest, ANarrationWithoutThumbnailsShowsNothingAndWarnsOfNothing) {
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.duration = 100.0f;
  Hover(0.5f);
  testing_support::LogCapture log;
  // Several frames are ticked because the hover persists and the missing picture is met again on
  // each of them; a warning on any frame would land in the captured log.
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(log.Text(), "");
}

// A presentation's narrations show their pictures; its learning modules,
// which have none, their names on the label grey.
TEST_F(SeekThumbnailTest, APresentationsLearningModuleShowsItsNameInPlaceOfAPicture) {
  // Its narration item plays through the narration player, which shows the
  // podium and lays its seek bar out.
  playback_.presentation = PodiumPlayback::kPresentationPlaying;
  playback_.narration = PodiumPlayback::kNarrationPlaying;
  playback_.kinds = {0, 1};
  playback_.durations = {10.0f};
  playback_.presentationDuration = 10.0f;
  playback_.thumbnailColour = glm::u8vec3(0, 0, 255);
  for (int frame = 0; frame < 2; ++frame) Machine().OnTick(0.0f);
  Machine().ReloadViewerPodium();
  ASSERT_EQ(Machine().GetSceneList().size(), 2u);
  Hover(0.1f);
  EXPECT_EQ(Tick().size(), 3u);
  ASSERT_EQ(playback_.log.size(), 1u);
  // Only the start of the entry is compared, as the seconds behind it depend on where the layout
  // ends the narration's segment.
  EXPECT_EQ(playback_.log[0].rfind("presentation thumbnail", 0), 0u) << playback_.log[0];
  EXPECT_GT(ThumbnailPixel(SeekThumbnail::kWidth / 2, SeekThumbnail::kHeight * 3 / 4)[2], 200);
  playback_.log.clear();
  // The module's tick follows the narration's segment.
  const float narrationEnd = Machine().GetSceneList()[0].second;
  // The module's segment has to have some width, or the midpoint below would not lie clearly
  // inside it.
  ASSERT_LT(narrationEnd, 0.99f);
  // Half way between the narration's end and the bar's end: an end at 0.5 would put the hover at
  // 0.75.
  Hover((narrationEnd + 1.0f) * 0.5f);
  EXPECT_EQ(Tick().size(), 3u);
  EXPECT_TRUE(playback_.log.empty()) << "no picture asked for a learning module";
  const testing_support::Rgba corner = ThumbnailPixel(4, SeekThumbnail::kHeight - 4);
  EXPECT_LT(corner[2], 200) << "not the narration's blue";
  // Equal red and blue, within 2, mean that the blue picture is gone from this spot near the top
  // left corner; the lower bound of 30 below rules out a framebuffer that was left black.
  EXPECT_NEAR(corner[0], corner[2], 2);
  EXPECT_GT(corner[0], 30);
}

// Without a playback of its own the podium follows the engine's players:
// here the learning module the Core runs, whose name titles the podium and
// whose exercises its next and previous buttons step through.
TEST_F(SeekThumbnailTest, WithoutAScriptedPlaybackThePodiumFollowsTheEnginesLearningModule) {
  // Taking the scripted playback out is what makes the machine turn to the engine's own players,
  // so this must come before the module runs.
  Machine().SetPodiumPlayback(nullptr);
  LearningModuleState& modules = *core_.GetLearningModuleState();
  LearningModule module("Anatomy");
  // The shared pointers are kept so that the current exercise can be compared by identity, not by
  // its text.
  const std::vector<std::shared_ptr<PromptExercise>> prompts = {std::make_shared<PromptExercise>("First"),
                                                                std::make_shared<PromptExercise>("Second")};
  for (const std::shared_ptr<PromptExercise>& prompt : prompts)
    module.AddExercise(LearningModule::ExerciseInfo(prompt));
  modules.RunPresentationLearningModule(module);
  ASSERT_EQ(modules.GetCurrentExercise(), prompts[0]);
  Machine().ReloadViewerPodium();
  GUIElement* podium = Machine().GetViewRoot(VD::kViewerPodium);
  ASSERT_NE(podium, nullptr);
  const auto* title = dynamic_cast<const Label*>(podium->FindChild("presentation_name"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), "Anatomy");
  const auto press = [&](const char* action) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    Machine().OnEvent(event);
  };
  press("viewer_podium_next");
  EXPECT_EQ(modules.GetCurrentExercise(), prompts[1]);
  press("viewer_podium_previous");
  EXPECT_EQ(modules.GetCurrentExercise(), prompts[0]);
  // The module is ended here because the fixture's TearDown knows nothing of it.
  modules.Stop();
}

}  // namespace
}  // namespace toolmachine_test
