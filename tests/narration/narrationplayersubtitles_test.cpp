// The narration player beside playback: a presentation's subtitles shown on
// the HUD by the show's time, exporting a narration's audio track, the
// playing audio's waveform and overlay, and the video's size and name.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include "audio/audioplayer.h"
#include "audio/mp3utils.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "configsettings/configmanager.h"
#include "narration/narrationplayerfixture.h"
#include "narration/narrationplayertestaccess.h"
#include "narration/videooutput.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/pythonoutput.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "support/tonewav.h"

namespace {

namespace fs = boost::filesystem;
using testing_support::RecordingBuilder;
using testing_support::StreamBytes;

// Reads the file whole and unconverted. A file that cannot be opened gives an empty string, not an
// error, so the overlay test can also compare a mix that does not exist yet.
std::string FileBytes(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The show around the player: its file, its clock and a HUD that remembers
// the placed texts.
class SubtitleServicesDouble : public testing_support::NarrationServicesDouble {
 public:
  struct Shown {
    std::string text;
    int durationMs;
    glm::vec2 placement;
  };
  std::string GetCurrentPresentationFilePath() const override { return presentationPath; }
  float GetPresentationElapsedSeconds() const override { return now; }
  bool IsMessageShowing() const override { return messageShowing; }
  // Does not wrap but appends the width asked for, so a text in `shown` tells that the player had
  // it wrapped, and to what width: "Hello" at 2000 becomes "Hello|2000".
  std::string WordWrap(const std::string& text, int maxWidth) const override {
    return text + "|" + std::to_string(maxWidth);
  }
  void ShowPlacedText(const std::string& text, int durationMs, glm::vec2 placement) override {
    shown.push_back({text, durationMs, placement});
  }

  std::string presentationPath;
  float now = 0.0f;
  bool messageShowing = false;
  std::vector<Shown> shown;
};

// Swaps the fixture's player for one built on the double above, so the tests steer the show
// through show_ and drive the player with Update.
class NarrationSubtitlesTest : public testing_support::NarrationPlayerFixture {
 protected:
  void SetUp() override {
    NarrationPlayerFixture::SetUp();
    auto services = std::make_unique<SubtitleServicesDouble>();
    // The pointer is taken before the move, which leaves `services` null. The player owns the
    // double from then on, so show_ is good only as long as this player_ lives.
    show_ = services.get();
    player_ = std::make_unique<NarrationPlayer>(&core_, std::move(services));
    ConfigManager::SetBoolVariable("enableSubtitles", true);
  }

  // "Tour": a three-second narration of a 12 kHz tone.
  void CreateThreeSecondTour() {
    NarrationFile file;
    file.header.formatVersion = 5;
    // The second packet is there for its time: it makes the recording last until 3.0, as long as
    // the tone in the audio track.
    file.narration.recording = RecordingBuilder().Packet(0.0).Masks(1).Packet(3.0).Masks(2).Build();
    file.audioTrack = MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 3.0));
    core_.GetNarrationLibrary()->CreateNarrationFile(file, "Tour");
  }

  // `file` is relative to the ProgramData folder, in the form SubtitleFileOf returns. The folder
  // is made first because an ofstream does not create one, and the unnamed stream closes at the
  // end of its statement, so the text is complete before the next play looks for it.
  void WriteTranscription(const std::string& file, const std::string& text) {
    const fs::path path = NQ::FileSystem::GetAbsolutePath(file, NQ::Location::ProgramData);
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary) << text;
  }
  // Starts a 10 s presentation narration and runs its fade out and in.
  void PlayShowNarration() {
    PresentationFile::Narration narration;
    narration.narrationName = "Intro";
    narration.narrationFormatVersion = 5;
    narration.narrationRecording = RecordingBuilder().Packet(0.0).Masks(1).Packet(10.0).Masks(2).Build();
    ASSERT_TRUE(player_->PlayPresentation(narration));
    // Six frames of 0.4 s are 2.4 s of player time, well inside the 10 s recording, so there is
    // narration left when a test goes on with FrameAt. The show's clock stands still meanwhile, as
    // only the tests move it.
    for (int frame = 0; frame < 6; ++frame) player_->Update(0.4f);
  }
  // The clock is set before the update because the subtitle is picked by the show's time, not by
  // the 0.01 s step. A test can thus jump from 1.0 to 3.0 without running the time in between.
  void FrameAt(float now) {
    show_->now = now;
    player_->Update(0.01f);
  }

  testing_support::FreshSettings settings_;
  SubtitleServicesDouble* show_ = nullptr;
};

TEST_F(NarrationSubtitlesTest, ThePresentationsFileNameWithoutFoldersAndFromItsFirstDotNamesTheTranscription) {
  EXPECT_EQ(NarrationPlayer::SubtitleFileOf("/srv/talks/demo.final.vqp"),
            "whisperTranscriptions/demoTranscription.json");
  EXPECT_EQ(NarrationPlayer::SubtitleFileOf("Talk.vqp"), "whisperTranscriptions/TalkTranscription.json");
  EXPECT_EQ(NarrationPlayer::SubtitleFileOf(""), "whisperTranscriptions/Transcription.json");
}

// Hello ends at 2.5 and World at 4. An entry has an end but no start, so it is due once the one
// before it is over.
TEST_F(NarrationSubtitlesTest, EachEntryShowsByTheShowsTimeUntilItsEndAndTheLastIsNotShownAgain) {
  show_->presentationPath = "/srv/talks/demo.final.vqp";
  WriteTranscription("whisperTranscriptions/demoTranscription.json",
                     R"({"0": {"text": "Hello", "end": 2.5}, "1": {"text": "World", "end": 4}})");
  PlayShowNarration();
  ASSERT_TRUE(player_->GetHasSubtitles());
  show_->shown.clear();

  FrameAt(1.0f);
  ASSERT_EQ(show_->shown.size(), 1u);
  EXPECT_EQ(show_->shown[0].text, "Hello|2000") << "wrapped to 2000 pixels";
  EXPECT_EQ(show_->shown[0].durationMs, 2500) << "(2.5 - 1 + 1) s";
  EXPECT_EQ(show_->shown[0].placement, glm::vec2(-0.15f, -0.45f)) << "the desktop's place";

  show_->messageShowing = true;
  // Hello is over at 3.0 and World is due, so only the message keeps it from being placed. The
  // entry is held, not lost: it comes at 3.5, with its duration counted from then, 4 - 3.5 + 1 =
  // 1.5 s.
  FrameAt(3.0f);
  EXPECT_EQ(show_->shown.size(), 1u) << "a message on screen holds the next one back";
  show_->messageShowing = false;
  FrameAt(3.5f);
  ASSERT_EQ(show_->shown.size(), 2u);
  EXPECT_EQ(show_->shown[1].text, "World|2000");
  EXPECT_EQ(show_->shown[1].durationMs, 1500);

  FrameAt(5.0f);
  FrameAt(6.0f);
  EXPECT_EQ(show_->shown.size(), 2u) << "past the last entry nothing more is shown";

  // A seek back starts the walk again from the first entry.
  show_->now = 0.5f;
  ASSERT_TRUE(player_->Seek(0.5));
  FrameAt(0.5f);
  ASSERT_EQ(show_->shown.size(), 3u);
  EXPECT_EQ(show_->shown[2].text, "Hello|2000");

  player_->ClearSubtitles();
  FrameAt(1.0f);
  EXPECT_EQ(show_->shown.size(), 3u);
}

// Transcripts are text anyone may edit: entries of no length, out of order
// or ending ages later, and text that is not ASCII or goes on and on.
TEST_F(NarrationSubtitlesTest, EntriesOfNoLengthOrOutOfOrderAreSkippedAndAFarEndShowsAsLongAsItCan) {
  // The first entry is due at 1.0. By 2.5 it is over, as are "none" (end 2) and "back" (end 1), so
  // the walk has to pass both in one frame and stop at the long line, which ends at 3. At 5.0 only
  // the last entry is left.
  show_->presentationPath = "Talk.vqp";
  const std::string longLine(5000, 'w');
  WriteTranscription("whisperTranscriptions/TalkTranscription.json",
                     R"({"0": {"text": "Grüße", "end": 2}, "1": {"text": "none", "end": 2},
                         "2": {"text": "back", "end": 1}, "3": {"text": ")" + longLine + R"(", "end": 3},
                         "4": {"text": "日本語", "end": 2000000000}})");
  PlayShowNarration();
  ASSERT_TRUE(player_->GetHasSubtitles());
  show_->shown.clear();
  FrameAt(1.0f);
  FrameAt(2.5f);
  FrameAt(5.0f);
  ASSERT_EQ(show_->shown.size(), 3u);
  EXPECT_EQ(show_->shown[0].text, "Grüße|2000");
  EXPECT_EQ(show_->shown[1].text, longLine + "|2000") << "an entry of no length and one ending earlier are passed";
  EXPECT_EQ(show_->shown[2].text, "日本語|2000");
  // From 5.0 to 2000000000 s is about 2000000000000 ms, far above the 2147483647 an int holds
  // here, so the duration has to stop at that limit.
  EXPECT_EQ(show_->shown[2].durationMs, std::numeric_limits<int>::max()) << "not a negative duration";
}

TEST_F(NarrationSubtitlesTest, NoSubtitleShowsWhenSwitchedOffWithoutAFileOrFromAFileThatIsNotJson) {
  show_->presentationPath = "Talk.vqp";
  WriteTranscription("whisperTranscriptions/TalkTranscription.json", R"({"0": {"text": "Hello", "end": 2.5}})");
  // The transcription is valid, so nothing but this switch can keep Hello from showing at 1.0.
  ConfigManager::SetBoolVariable("enableSubtitles", false);
  PlayShowNarration();
  FrameAt(1.0f);
  EXPECT_TRUE(show_->shown.empty()) << "switched off";

  ConfigManager::SetBoolVariable("enableSubtitles", true);
  show_->presentationPath = "Other.vqp";
  PlayShowNarration();
  // This play looks for the transcription of Other, which does not exist yet; the one of Talk,
  // still on disk, must not take its place.
  EXPECT_FALSE(player_->GetHasSubtitles());
  FrameAt(1.0f);
  EXPECT_TRUE(show_->shown.empty()) << "no file";

  // The same presentation now has a file, so the next play gets as far as parsing it. The failure
  // costs only the subtitles: PlayShowNarration still expects the narration to start.
  WriteTranscription("whisperTranscriptions/OtherTranscription.json", "Hello, not JSON");
  PlayShowNarration();
  EXPECT_FALSE(player_->GetHasSubtitles());
  EXPECT_TRUE(log_.Contains("We failed to properly process subtitles for the narration"));
  FrameAt(1.0f);
  EXPECT_TRUE(show_->shown.empty()) << "not JSON";
}

TEST_F(NarrationSubtitlesTest, AnAudioTrackIsExportedAsWavOrMp3ByItsFirstBytesAndOldFormatsAreRefused) {
  const fs::path folder = folders_.Root() / "export";
  fs::create_directories(folder);
  // A null `written` means the export must fail, a null `logged` that the log is not looked at,
  // and an empty `track` that no audio is stored under the name.
  struct Case {
    const char* name;
    uint16_t version;
    std::string track;
    const char* written;
    const char* logged;
  };
  // Old has the same bytes as Wave, so only its version 3 can be the cause of the refusal. Missing
  // is not put into the library at all, while Silent is there without a track, and the log must
  // tell the two apart.
  const Case cases[] = {
      {"Wave", 4, "RIFF....WAVE", "Wave.wav", nullptr},
      {"Coded", 5, "ID3 mp3 bytes", "Coded.mp3", nullptr},
      {"Old", 3, "RIFF....WAVE", nullptr, "Exporting audio is not supported for old scenes"},
      {"Missing", 5, "", nullptr, "Invalid narration file"},
      // Recorded without a voice: the export did nothing without a word.
      {"Silent", 5, "", nullptr, "The narration Silent has no audio track to export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == std::string("Silent")) {
      NarrationFile file;
      file.header.formatVersion = c.version;
      file.narration.recording = RecordingBuilder().Packet(0.0).Masks(1).Build();
      core_.GetNarrationLibrary()->CreateNarrationFile(file, c.name);
    }
    if (!c.track.empty()) {
      NarrationFile file;
      file.header.formatVersion = c.version;
      file.narration.recording = RecordingBuilder().Packet(0.0).Masks(1).Build();
      file.audioTrack = NQ::FileHandle(new NQ::MemoryFileAppenable());
      file.audioTrack.Write(c.track.data(), c.track.size());
      core_.GetNarrationLibrary()->CreateNarrationFile(file, c.name);
    }
    EXPECT_EQ(player_->ExportAudioTrack(c.name, folder.string()), c.written != nullptr);
    if (c.written != nullptr) {
      // The first bytes choose only the extension; the track itself is copied as it is, not
      // converted.
      EXPECT_EQ(FileBytes(folder / c.written), c.track);
    }
    if (c.logged != nullptr) {
      EXPECT_TRUE(log_.Contains(c.logged));
    }
  }
  // The two are Wave.wav and Coded.mp3; the three refusals leave no file, not even an empty one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "nothing else written";
}

// An audio track the disk cannot take whole is logged with its file and the
// cause, and leaves the track exported there before, and nothing beside it.
TEST_F(NarrationSubtitlesTest, AnAudioTrackThatCannotBeWrittenKeepsTheEarlierExport) {
  const fs::path folder = folders_.Root() / "export";
  fs::create_directories(folder);
  NarrationFile file;
  file.header.formatVersion = 5;
  file.narration.recording = RecordingBuilder().Packet(0.0).Masks(1).Build();
  file.audioTrack = NQ::FileHandle(new NQ::MemoryFileAppenable());
  const std::string track = "RIFF....WAVE later";
  file.audioTrack.Write(track.data(), track.size());
  // Stored while the disk still works, so that the first write to fail below is the export's own.
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Wave");
  const fs::path target = folder / "Wave.wav";
  std::ofstream(target.string()) << "an earlier export";
  {
    // Declared before `scope`, so the scope ends first and does not outlive the storage it was
    // given. Both end before the checks, which read the disk without the fault.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(player_->ExportAudioTrack("Wave", folder.string()));
  }
  EXPECT_TRUE(log_.Contains(target.string() + ": the file could not be written: " + std::strerror(ENOSPC)))
      << log_.Text();
  EXPECT_EQ(FileBytes(target), "an earlier export");
  // The one entry is the earlier Wave.wav; a partial or temporary file left behind would make it
  // two.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(NarrationSubtitlesTest, TheOverlayLastsAsLongAsTheNarrationsAudioWhoseWaveformHasAValuePer300Samples) {
  CreateThreeSecondTour();
  const fs::path overlay = folders_.Root() / "overlay.wav";
  // One second against the narration's three, so the durations compared at the end show which of
  // the two sets the length of the mix.
  std::ofstream(overlay.string(), std::ios::binary) << StreamBytes(testing_support::ToneWav(12000, 1.0));
  ASSERT_TRUE(player_->Play("Tour"));

  const auto [seconds, magnitudes] = player_->GetFrameMagnitudesOfPlayingScene();
  EXPECT_NEAR(seconds, 3.0f, 0.1f);
  // Three seconds at 12000 samples a second are 36000 samples, which at 300 for each value make
  // 120 values; the 6 either way leave room for the padding that MP3 coding adds.
  EXPECT_NEAR(static_cast<double>(magnitudes.size()), 3.0 * 12000 / 300, 6.0);

  const std::string mixed = player_->OverlayAudioTrackOnOpenNarration(overlay.string());
  EXPECT_EQ(fs::path(mixed), NQ::FileSystem::GetAbsolutePath("overlayed.wav", NQ::Location::UserMusic));
  const auto duration = [](const std::string& path) {
    return testing_support::CommandOutput("/usr/bin/ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                          path);
  };
  const std::string audio = NQ::FileSystem::GetAbsolutePath("Tour.audio", NQ::Location::UserMusic).string();
  EXPECT_FALSE(duration(mixed).empty());
  EXPECT_NEAR(std::stod(duration(mixed)), std::stod(duration(audio)), 0.05);
}

// A file that cannot be mixed in is refused with an error naming it: the
// narration's own audio plays on (rather than a missing or earlier mix),
// and no path says the mix was made.
TEST_F(NarrationSubtitlesTest, AnOverlayThatCannotBeMixedIsRefusedAndTheNarrationPlaysOn) {
  CreateThreeSecondTour();
  const fs::path garbage = folders_.Root() / "garbage.wav";
  std::ofstream(garbage.string(), std::ios::binary) << std::string(4096, 'x');
  const fs::path good = folders_.Root() / "overlay.wav";
  std::ofstream(good.string(), std::ios::binary) << StreamBytes(testing_support::ToneWav(12000, 1.0));
  const fs::path mix = NQ::FileSystem::GetAbsolutePath("overlayed.wav", NQ::Location::UserMusic);
  ASSERT_TRUE(player_->Play("Tour"));
  AudioPlayer& audio = NarrationPlayerTestAccess::GetAudioPlayer(*player_);
  // The first round has no mix on disk, so `before` is empty and must stay so. The second makes a
  // good mix first, whose bytes must outlast both refusals.
  for (const bool earlierMix : {false, true}) {
    SCOPED_TRACE(earlierMix ? "after a mix" : "before any mix");
    if (earlierMix) {
      ASSERT_EQ(fs::path(player_->OverlayAudioTrackOnOpenNarration(good.string())), mix);
    }
    const std::string before = FileBytes(mix);
    for (const fs::path& overlay : {garbage, folders_.Root() / "missing.wav"}) {
      // Each overlay gets a capture of its own, so an error logged for the garbage file cannot
      // pass for one about the missing file.
      testing_support::LogCapture log;
      EXPECT_EQ(player_->OverlayAudioTrackOnOpenNarration(overlay.string()), "") << overlay;
      EXPECT_TRUE(log.Contains("E: ") && log.Contains(overlay.string())) << log.Text();
      EXPECT_TRUE(audio.IsOpen()) << overlay;
      EXPECT_FALSE(audio.HasFailed()) << overlay;
      EXPECT_EQ(FileBytes(mix), before) << overlay;
    }
  }
}

TEST(VideoOutputTest, TheFrameSizeFollowsTheSettingsAndAFreeNameIsFound) {
  testing_support::FreshSettings settings;
  ConfigManager::SetStringVariable("videoCaptureMode", "Stereo 180");
  ConfigManager::SetIntVariable("videoCaptureResolution", 1081);
  // The width is half the height with the fraction dropped, 1081 / 2 = 540, while the odd height
  // is kept.
  EXPECT_EQ(VideoOutput::ConfiguredFrameSize(), glm::ivec2(540, 1081));
  testing_support::TempFolder videos;
  for (const char* taken : {"tour.mp4", "tour-2.mp4", "Talk.mp4", "Talk2.mp4"}) {
    std::ofstream((videos.Path() / taken).string()) << "x";
  }
  // The second argument goes between the name and the number, and the numbers start at 2: with
  // tour and tour-2 taken, tour-3 is next. The files looked for end in .mp4, but the path comes
  // back without it, and a free name comes back unchanged.
  EXPECT_EQ(VideoOutput::FreePath((videos.Path() / "tour").string(), "-"), (videos.Path() / "tour-3").string());
  EXPECT_EQ(VideoOutput::FreePath((videos.Path() / "Talk").string(), ""), (videos.Path() / "Talk3").string());
  EXPECT_EQ(VideoOutput::FreePath((videos.Path() / "New").string(), ""), (videos.Path() / "New").string());
}

TEST_F(NarrationSubtitlesTest, TheVideoOfThePlayingNarrationTakesTheNextFreeName) {
  AddNarration("tour", RecordingBuilder().Packet(0.0).Masks(1).Packet(1.0).Masks(2).Build());
  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("videoCaptureResolution", 72);
  const auto video = [](const char* name) { return NQ::FileSystem::GetAbsolutePath(name, NQ::Location::UserVideos); };
  // Without the folder the streams below would create nothing, and tour.mp4 would still be free.
  fs::create_directories(video("tour.mp4").parent_path());
  for (const char* taken : {"tour.mp4", "tour-2.mp4"}) std::ofstream(video(taken).string()) << "x";
  ASSERT_TRUE(player_->Play("tour"));
  player_->RecordVideo();
  const std::shared_ptr<CaptureReciever> receiver = core_.GetCaptureManager()->GetCaptureReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(fs::path(receiver->GetFilePath()), video("tour-3.mp4"));
  // The width follows from the height at 16:9, 72 x 16 / 9 = 128.
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(128, 72));
  core_.GetCaptureManager()->SetReciever(nullptr);
}

}  // namespace
