// The MP4 video receiver: its frame and audio arithmetic, the codec its
// capture mode chooses, the folders it makes, what a real decoder (Debian's
// ffprobe and ffmpeg) reads back from the files it writes, and its wait for
// a narrator's avatar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr int kVideoTestRate = 48000;
constexpr int kVideoTestBlock = 2708;

class KeyFrameCaptureReceiverTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SetFloatVariable("captureBitRateMbps", 20.0f);
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  }

  std::string VideoPath(const std::string& name) const { return (files_ / name).string(); }

  // A raster of `size` whose bottom half (the rows stored first) is blue
  // and top half red.
  static Raster RedOverBlue(glm::ivec2 size) {
    Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size.x, size.y, 1));
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = frame.GetScanLinePtr(y);
      for (int x = 0; x < size.x; ++x) {
        row[3 * x] = y >= size.y / 2 ? 255 : 0;
        row[3 * x + 2] = y >= size.y / 2 ? 0 : 255;
      }
    }
    return frame;
  }

  // `seconds` of a 1 kHz tone, mono 16-bit at 48000 Hz.
  static std::vector<uint8_t> Tone(double seconds) {
    const int samples = static_cast<int>(seconds * kVideoTestRate);
    std::vector<uint8_t> bytes(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
      const auto value = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 1000.0 * i / kVideoTestRate));
      std::memcpy(bytes.data() + 2 * i, &value, 2);
    }
    return bytes;
  }

  // `count` frames of noise, so that each frame costs about as many bytes
  // as the next.
  static std::vector<Raster> NoiseFrames(glm::ivec2 size, int count) {
    std::vector<Raster> frames;
    uint32_t seed = 7;
    for (int f = 0; f < count; ++f) {
      frames.push_back(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size.x, size.y, 1)));
      for (int y = 0; y < size.y; ++y) {
        uint8_t* row = frames.back().GetScanLinePtr(y);
        for (int x = 0; x < 3 * size.x; ++x) row[x] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      }
    }
    return frames;
  }

  static void PushInBlocks(KeyFrameCaptureReceiver& receiver, const std::vector<uint8_t>& bytes) {
    for (size_t offset = 0; offset < bytes.size(); offset += kVideoTestBlock) {
      const size_t count = std::min<size_t>(kVideoTestBlock, bytes.size() - offset);
      receiver.PushAudioBuffer(bytes.data() + offset, static_cast<int32_t>(count));
    }
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::MessageBoxRecorder boxes_;
  testing_support::TempFolder files_;
};

TEST_F(KeyFrameCaptureReceiverTest, EmptyFramesPassTimeAndTheEndTimeCountsFramesPastIt) {
  KeyFrameCaptureReceiver receiver(VideoPath("timing"), glm::ivec2(64, 32), kVideoTestRate, 5000, nullptr);
  ASSERT_TRUE(receiver.IsSetUp());
  for (int i = 0; i < 10; ++i) receiver.PushFrame(Raster());
  EXPECT_FLOAT_EQ(receiver.GetNextFrameTime(), 10.0f / 30.0f);
  EXPECT_EQ(receiver.GetFramesWritten(), 0);
  EXPECT_EQ(receiver.GetFramesSkipped(), 10);
  // 5 s at 30 frames a second: 150 frames are not past the end, 151 are.
  for (int i = 10; i < 150; ++i) receiver.PushFrame(Raster());
  EXPECT_FALSE(receiver.IsDone());
  receiver.PushFrame(Raster());
  EXPECT_TRUE(receiver.IsDone());
}

TEST_F(KeyFrameCaptureReceiverTest, OnlySetEndTimeOfTheLargestIntegerMeansNoEnd) {
  KeyFrameCaptureReceiver receiver(VideoPath("endless"), glm::ivec2(64, 32), kVideoTestRate, 2147483647, nullptr);
  EXPECT_FLOAT_EQ(receiver.GetEndTime(), 2147483.75f);
  receiver.SetEndTime(2147483647);
  EXPECT_EQ(receiver.GetEndTime(), 2147483648.0f);
  for (int i = 0; i < 3; ++i) receiver.PushFrame(Raster());
  EXPECT_FALSE(receiver.IsDone());
  // 0 ends the video at once.
  receiver.SetEndTime(0);
  EXPECT_TRUE(receiver.IsDone());
}

TEST_F(KeyFrameCaptureReceiverTest, AudioShortOfAWholeEncoderFrameWaitsForTheNextBlock) {
  KeyFrameCaptureReceiver receiver(VideoPath("carry"), glm::ivec2(64, 32), kVideoTestRate, 5000, nullptr);
  const std::vector<uint8_t> tone = Tone(1.0);
  // 1024-sample frames take 2048 bytes of each 2708-byte block.
  receiver.PushAudioBuffer(tone.data(), kVideoTestBlock);
  EXPECT_EQ(receiver.GetCarryOverBytes(), 660);
  receiver.PushAudioBuffer(tone.data() + kVideoTestBlock, kVideoTestBlock);
  EXPECT_EQ(receiver.GetCarryOverBytes(), 1320);
  // A block larger than the buffer's free room is taken in pieces.
  std::vector<uint8_t> huge(4 * 1024 * 2708 + 100, 0);
  receiver.PushAudioBuffer(huge.data(), static_cast<int32_t>(huge.size()));
  EXPECT_EQ(receiver.GetCarryOverBytes(), static_cast<int32_t>((1320 + huge.size()) % 2048));
}

TEST_F(KeyFrameCaptureReceiverTest, TheCaptureModeChoosesTheCodec) {
  const std::pair<const char*, bool> modes[] = {{"Stereo 180", true}, {"Stereo 360", true}, {"Mono 360", true},
                                                {"Anaglyph", false},  {"Normal", false},    {"Mono", false},
                                                {"", false}};
  for (const auto& [mode, hevc] : modes) EXPECT_EQ(KeyFrameCaptureReceiver::UsesHevc(mode), hevc) << mode;
}

TEST_F(KeyFrameCaptureReceiverTest, AFolderOtherThanTheVideoFolderGetsAFolderOfItsName) {
  boost::filesystem::create_directories(files_ / "Brain");
  {
    // A picture, so that the file is kept.
    KeyFrameCaptureReceiver brain(VideoPath("Brain/clip"), glm::ivec2(64, 32), kVideoTestRate, 0, nullptr);
    brain.PushFrame(RedOverBlue(glm::ivec2(64, 32)));
  }
  EXPECT_TRUE(NQ::FileSystem::IsDirectory("Brain", NQ::Location::UserVideos));
  EXPECT_TRUE(boost::filesystem::is_regular_file(files_ / "Brain" / "clip.mp4"));

  const std::string inVideos = NQ::FileSystem::GetAbsolutePath("clip", NQ::Location::UserVideos).string();
  KeyFrameCaptureReceiver own(inVideos, glm::ivec2(64, 32), kVideoTestRate, 0, nullptr);
  EXPECT_EQ(own.GetFilePath(), inVideos + ".mp4");
  EXPECT_FALSE(NQ::FileSystem::IsDirectory("Velquor", NQ::Location::UserVideos));
}

TEST_F(KeyFrameCaptureReceiverTest, AFileThatCannotBeOpenedLeavesTheReceiverDoneAndDropsWhatIsPushed) {
  KeyFrameCaptureReceiver receiver(VideoPath("missing/folder/clip"), glm::ivec2(64, 32), kVideoTestRate, 5000,
                                   nullptr);
  EXPECT_FALSE(receiver.IsSetUp());
  EXPECT_TRUE(receiver.IsDone());
  ASSERT_FALSE(boxes_.Boxes().empty());
  EXPECT_NE(boxes_.Boxes().back().text.find("Cannot open file"), std::string::npos);
  receiver.PushFrame(RedOverBlue(glm::ivec2(64, 32)));
  const std::vector<uint8_t> tone = Tone(0.1);
  receiver.PushAudioBuffer(tone.data(), static_cast<int32_t>(tone.size()));
  EXPECT_EQ(receiver.GetFramesWritten(), 0);
  EXPECT_EQ(receiver.GetCarryOverBytes(), 0);
}

// A file without a picture is no video: finishing it says which file and
// why, and removes it; a file with one picture is kept and says nothing.
TEST_F(KeyFrameCaptureReceiverTest, FinishingAFileWithoutAPictureSaysWhyAndRemovesIt) {
  const glm::ivec2 size(64, 32);
  struct Case {
    const char* name;
    std::vector<Raster> frames;
    const char* why;
  };
  const Case cases[] = {
      {"nothing", {}, "has no picture: no frame was captured"},
      {"empty", {Raster(), Raster(), Raster()}, "has no picture: all 3 of its frames were empty"},
      {"small", {RedOverBlue({32, 32}), RedOverBlue({32, 32})}, "frames did not fit the 64x32 RGB video"},
      {"mixed", {Raster(), RedOverBlue({32, 32})}, "frames were empty or did not fit the 64x32 RGB video"},
      {"one", {Raster(), RedOverBlue(size), Raster()}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFrameCaptureReceiver receiver(VideoPath(c.name), size, kVideoTestRate, 2147483647, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    for (const Raster& frame : c.frames) receiver.PushFrame(frame);
    const std::string problem = receiver.FinishFile();
    const std::string file = VideoPath(std::string(c.name) + ".mp4");
    if (*c.why == '\0') {
      EXPECT_EQ(problem, "");
      EXPECT_TRUE(boost::filesystem::is_regular_file(file));
      EXPECT_EQ(testing_support::CommandOutput("/usr/bin/ffprobe -v error -count_frames -select_streams v:0 "
                                               "-show_entries stream=nb_read_frames -of csv=p=0 " + file),
                "1\n");
    } else {
      EXPECT_EQ(problem.rfind(file, 0), 0u) << problem;
      EXPECT_NE(problem.find(c.why), std::string::npos) << problem;
      EXPECT_FALSE(boost::filesystem::exists(file));
    }
    EXPECT_EQ(receiver.FinishFile(), problem) << "a second call answers the same";
  }
}

TEST_F(KeyFrameCaptureReceiverTest, ASetUpThatFailedNamesItsStepAndLeavesNoFile) {
  KeyFrameCaptureReceiver receiver(VideoPath("missing/folder/clip"), glm::ivec2(64, 32), kVideoTestRate, 5000,
                                   nullptr);
  ASSERT_FALSE(receiver.IsSetUp());
  EXPECT_EQ(receiver.FinishFile(),
            VideoPath("missing/folder/clip.mp4") +
                " was not written: opening the file for writing failed: No such file or directory");
  EXPECT_EQ(receiver.GetFilePath(), VideoPath("missing/folder/clip.mp4"));
}

// The video's folder cannot be made (a file stands where it would go, or
// the videos folder is read-only): the problem says so, not only that the
// file could not be opened.
TEST_F(KeyFrameCaptureReceiverTest, AVideoFolderThatCannotBeMadeIsTheVideosProblem) {
  const boost::filesystem::path folder = NQ::FileSystem::GetAbsolutePath("Brain", NQ::Location::UserVideos);
  boost::filesystem::create_directories(folder.parent_path());
  std::ofstream(folder.string()) << "not a folder";
  KeyFrameCaptureReceiver receiver((folder / "clip").string(), glm::ivec2(64, 32), kVideoTestRate, 5000, nullptr);
  ASSERT_FALSE(receiver.IsSetUp());
  EXPECT_EQ(receiver.FinishFile(), (folder / "clip.mp4").string() +
                                       " was not written: opening the file for writing failed: the folder " +
                                       folder.string() + " could not be made: a file stands there");
  EXPECT_TRUE(boost::filesystem::is_regular_file(folder)) << "what stood there stays";
}

TEST_F(KeyFrameCaptureReceiverTest, AFrameOfAnotherSizeIsSkippedNotRead) {
  testing_support::LogCapture log;
  KeyFrameCaptureReceiver receiver(VideoPath("sizes"), glm::ivec2(64, 32), kVideoTestRate, 5000, nullptr);
  receiver.PushFrame(RedOverBlue(glm::ivec2(32, 32)));
  EXPECT_EQ(receiver.GetFramesWritten(), 0);
  EXPECT_EQ(receiver.GetFramesSkipped(), 1);
  EXPECT_TRUE(log.Contains("does not fit the 64x32 RGB video"));
}

// The encoders take even sides only: an odd size asked for (a resolution
// typed into the settings, a host's window) is filmed one pixel larger
// rather than refused, and a decoder reads that size back.
TEST_F(KeyFrameCaptureReceiverTest, AnOddSizeIsFilmedOnePixelLarger) {
  const std::pair<glm::ivec2, glm::ivec2> sizes[] = {
      {{63, 31}, {64, 32}}, {{1777, 1000}, {1778, 1000}}, {{64, 33}, {64, 34}}, {{1, 1}, {2, 2}}};
  for (const char* mode : {"Normal", "Mono 360"}) {
    ConfigManager::SetStringVariable("videoCaptureMode", mode);
    for (const auto& [asked, filmed] : sizes) {
      // HEVC codes no side under 16 pixels (below).
      if (filmed.x < 16 && std::string(mode) != "Normal") continue;
      const std::string name = "odd" + std::to_string(asked.x) + "x" + std::to_string(asked.y) + mode[0];
      SCOPED_TRACE(name);
      KeyFrameCaptureReceiver receiver(VideoPath(name), asked, kVideoTestRate, 2147483647, nullptr);
      ASSERT_TRUE(receiver.IsSetUp());
      EXPECT_EQ(receiver.GetSize(), filmed);
      for (int i = 0; i < 3; ++i) receiver.PushFrame(RedOverBlue(receiver.GetSize()));
      EXPECT_EQ(receiver.FinishFile(), "");
      EXPECT_EQ(testing_support::CommandOutput("/usr/bin/ffprobe -v error -count_frames -select_streams v:0 "
                                               "-show_entries stream=width,height,nb_read_frames -of csv=p=0 " +
                                               VideoPath(name + ".mp4")),
                std::to_string(filmed.x) + "," + std::to_string(filmed.y) + ",3\n");
    }
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
}

// A size no encoder takes is the video's problem, named, and no fault of
// the engine: no assertion box, no file.
TEST_F(KeyFrameCaptureReceiverTest, ASizeTheEncoderCannotTakeIsRefusedNamingIt) {
  struct Case {
    glm::ivec2 size;
    const char* mode;
    const char* named;
  };
  const Case cases[] = {{{0, 0}, "Normal", "0x0"},
                        {{-4, 8}, "Normal", "-4x8"},
                        {{64, 0}, "Normal", "64x0"},
                        {{16384, 16384}, "Normal", "16384x16384"},
                        {{2, 200000000}, "Normal", "2x200000000"},
                        {{2147483647, 2}, "Normal", "2147483647x2"},
                        {{64, 13}, "Stereo 360", "64x14"},
                        {{14, 64}, "Mono 360", "14x64"}};
  for (const auto& [size, mode, named] : cases) {
    SCOPED_TRACE(named);
    ConfigManager::SetStringVariable("videoCaptureMode", mode);
    KeyFrameCaptureReceiver receiver(VideoPath("refused"), size, kVideoTestRate, 5000, nullptr);
    EXPECT_FALSE(receiver.IsSetUp());
    EXPECT_TRUE(receiver.IsDone());
    EXPECT_EQ(receiver.GetNextFrameTime(), 0.0f);
    EXPECT_EQ(receiver.FinishFile(), VideoPath("refused.mp4") +
                                         " was not written: checking the video size failed: the encoder takes no "
                                         "picture of " + named + " pixels");
    EXPECT_FALSE(boost::filesystem::exists(VideoPath("refused.mp4")));
  }
  EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
}

// A sound that stops early (or never starts) must not leave the muxer
// holding every later video packet while it waits for audio to interleave.
TEST_F(KeyFrameCaptureReceiverTest, VideoAfterTheSoundEndsReachesTheFileWithinASecond) {
  const glm::ivec2 size(64, 48);
  const std::vector<Raster> frames = NoiseFrames(size, 4);
  const std::vector<uint8_t> tone = Tone(0.5);
  int64_t held = 0;
  {
    KeyFrameCaptureReceiver receiver(VideoPath("quiet"), size, kVideoTestRate, 2147483647, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    // Half a second with sound, as the audio system pushes it, then 4 s
    // of video alone.
    size_t sent = 0;
    for (int f = 0; f < 135; ++f) {
      receiver.PushFrame(frames[f % frames.size()]);
      const size_t due = std::min(tone.size(), static_cast<size_t>(f + 1) * kVideoTestRate * 2 / 30);
      for (; sent + kVideoTestBlock <= due; sent += kVideoTestBlock) {
        receiver.PushAudioBuffer(tone.data() + sent, kVideoTestBlock);
      }
    }
    held = receiver.GetBytesHeldForInterleaving();
  }
  // 4.5 s of video in the file: a second of it is under a third.
  const auto fileBytes = static_cast<int64_t>(boost::filesystem::file_size(VideoPath("quiet.mp4")));
  EXPECT_LT(3 * held, fileBytes) << held << " of " << fileBytes << " bytes held";
}

// A disk that fills while the video is written: the first write that fails
// ends the video, the part written is removed rather than left under the
// video's name, and the problem names the file and the cause, once.
TEST_F(KeyFrameCaptureReceiverTest, AVideoTheDiskCannotHoldEndsAtTheFailedWriteAndLeavesNoFile) {
  const glm::ivec2 size(64, 48);
  const std::vector<Raster> frames = NoiseFrames(size, 4);
  const std::string file = VideoPath("full.mp4");
  testing_support::LogCapture log;
  std::string problem;
  int pushed = 0;
  {
    const testing_support::FullDisk full(files_.Path(), 16 * 1024);
    KeyFrameCaptureReceiver receiver(VideoPath("full"), size, kVideoTestRate, 10000, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    for (; pushed < 300 && !receiver.IsDone(); ++pushed) receiver.PushFrame(frames[pushed % frames.size()]);
    problem = receiver.FinishFile();
  }
  EXPECT_LT(pushed, 300) << "the video goes on into a disk that is full";
  EXPECT_EQ(problem, file + " could not be written: File too large; it is removed");
  EXPECT_FALSE(boost::filesystem::exists(file));
  EXPECT_TRUE(boxes_.Boxes().empty()) << boxes_.Boxes().front().text;
  const std::string text = log.Text();
  const size_t said = text.find("Could not write " + file + ": File too large");
  EXPECT_NE(said, std::string::npos) << text;
  EXPECT_EQ(text.find("Could not write", said + 1), std::string::npos) << text;
}

// A disk that fills as the file's end is written (the frames fit in the
// muxer's buffer): the problem names the cause, and no file is left.
TEST_F(KeyFrameCaptureReceiverTest, AVideoWhoseEndTheDiskCannotHoldSaysWhyAndLeavesNoFile) {
  const glm::ivec2 size(64, 32);
  const std::string file = VideoPath("end.mp4");
  std::string problem;
  {
    const testing_support::FullDisk full(files_.Path(), 256);
    KeyFrameCaptureReceiver receiver(VideoPath("end"), size, kVideoTestRate, 10000, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    for (int i = 0; i < 2; ++i) receiver.PushFrame(RedOverBlue(size));
    ASSERT_FALSE(receiver.IsDone());
    problem = receiver.FinishFile();
  }
  EXPECT_EQ(problem, file + " could not be written: File too large; it is removed");
  EXPECT_FALSE(boost::filesystem::exists(file));
}

// A video is written beside its name and takes it once whole: a file of
// that name already there stays as it was while the video is recorded and
// when the video fails (a full disk, no picture, a rename refused), and a
// finished video replaces it, leaving nothing beside it.
TEST_F(KeyFrameCaptureReceiverTest, AnEarlierFileOfTheVideosNameStaysUntilTheVideoIsWhole) {
  const glm::ivec2 size(64, 48);
  const std::vector<Raster> frames = NoiseFrames(size, 4);
  enum class Fault { kNone, kFullDisk, kNoPicture, kRename };
  for (const Fault fault : {Fault::kFullDisk, Fault::kNoPicture, Fault::kRename, Fault::kNone}) {
    SCOPED_TRACE(static_cast<int>(fault));
    const std::string file = VideoPath("kept.mp4");
    std::ofstream(file) << "an earlier video";
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    if (fault == Fault::kRename) faults.FailNthOn(testing_support::FaultStorage::Operation::kRename, 1, file, ENOSPC);
    std::string problem;
    {
      std::optional<testing_support::FullDisk> full;
      if (fault == Fault::kFullDisk) full.emplace(files_.Path(), 16 * 1024);
      KeyFrameCaptureReceiver receiver(VideoPath("kept"), size, kVideoTestRate, 10000, nullptr);
      ASSERT_TRUE(receiver.IsSetUp());
      for (int f = 0; f < 60 && !receiver.IsDone(); ++f) {
        receiver.PushFrame(fault == Fault::kNoPicture ? Raster() : frames[f % frames.size()]);
      }
      EXPECT_EQ(files_.ReadFile("kept.mp4"), "an earlier video") << "while the video is recorded";
      problem = receiver.FinishFile();
    }
    EXPECT_FALSE(boost::filesystem::exists(file + ".part")) << "nothing is left beside the video";
    if (fault == Fault::kNone) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(testing_support::CommandOutput("/usr/bin/ffmpeg -v error -i " + file + " -f null - 2>&1"), "");
      continue;
    }
    EXPECT_EQ(files_.ReadFile("kept.mp4"), "an earlier video");
    EXPECT_EQ(problem.rfind(file, 0), 0u) << problem;
    if (fault == Fault::kRename) {
      EXPECT_EQ(problem, file + " could not be written: the finished video could not take its name: " +
                             std::strerror(ENOSPC) + "; it is removed");
    }
  }
}

// A receiver let go before its video was finished (the engine closing
// during a capture) keeps the file only when it holds a picture, and
// logs why it is gone otherwise.
TEST_F(KeyFrameCaptureReceiverTest, AVideoLetGoUnfinishedIsKeptOnlyWithAPicture) {
  const glm::ivec2 size(64, 32);
  for (const int pictures : {0, 1}) {
    const std::string name = "unfinished" + std::to_string(pictures);
    testing_support::LogCapture log;
    {
      KeyFrameCaptureReceiver receiver(VideoPath(name), size, kVideoTestRate, 10000, nullptr);
      ASSERT_TRUE(receiver.IsSetUp());
      receiver.PushFrame(Raster());
      for (int i = 0; i < pictures; ++i) receiver.PushFrame(RedOverBlue(size));
    }
    const std::string file = VideoPath(name + ".mp4");
    EXPECT_EQ(boost::filesystem::exists(file), pictures > 0) << name;
    EXPECT_EQ(log.Contains(file + " has no picture: all 1 of its frames were empty; it is removed"), pictures == 0)
        << log.Text();
  }
}

// Power of `samples` at `hertz` (Goertzel).
double ToneMagnitude(const std::vector<int16_t>& samples, double hertz) {
  const double w = 2.0 * M_PI * hertz / kVideoTestRate;
  double s1 = 0.0, s2 = 0.0;
  for (const int16_t sample : samples) {
    const double s = sample + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
}

TEST_F(KeyFrameCaptureReceiverTest, ADecoderReadsEveryFrameUprightAndTheToneBack) {
  // Rows of 638 RGB pixels are padded to 1916 bytes: the encoder must not
  // read the padding as pixels.
  const glm::ivec2 size(638, 360);
  const Raster frame = RedOverBlue(size);
  ASSERT_EQ(frame.GetScanLineSizeAligned(), 1916u);
  {
    KeyFrameCaptureReceiver receiver(VideoPath("tone"), size, kVideoTestRate, 5000, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    PushInBlocks(receiver, Tone(5.0));
    while (!receiver.IsDone()) receiver.PushFrame(frame);
    EXPECT_EQ(receiver.GetFramesWritten(), 151);
  }
  const std::string file = VideoPath("tone.mp4");
  const std::string probe = "/usr/bin/ffprobe -v error -count_frames -of default=nw=1 -show_entries "
                            "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,channels,"
                            "sample_rate ";
  const std::string video = testing_support::CommandOutput(probe + "-select_streams v:0 " + file);
  for (const char* expected : {"codec_name=h264", "width=638", "height=360", "pix_fmt=yuv420p",
                               "r_frame_rate=30/1", "nb_read_frames=151"}) {
    EXPECT_NE(video.find(expected), std::string::npos) << expected << " in\n" << video;
  }
  const std::string audio = testing_support::CommandOutput(probe + "-select_streams a:0 " + file);
  for (const char* expected : {"codec_name=aac", "sample_rate=48000", "channels=1"}) {
    EXPECT_NE(audio.find(expected), std::string::npos) << expected << " in\n" << audio;
  }

  testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + file +
                                 " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + VideoPath("first.rgb"));
  const std::string rgb = files_.ReadFile("first.rgb");
  ASSERT_EQ(rgb.size(), 638u * 360u * 3u);
  const auto pixel = [&rgb](int row, int column) {
    const size_t at = (static_cast<size_t>(row) * 638 + column) * 3;
    return glm::ivec3(static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
                      static_cast<uint8_t>(rgb[at + 2]));
  };
  EXPECT_GT(pixel(10, 300).r, 200) << "red on top";
  EXPECT_LT(pixel(10, 300).b, 50);
  EXPECT_GT(pixel(350, 300).b, 200) << "blue below";
  EXPECT_LT(pixel(350, 300).r, 50);

  testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + file + " -f s16le -ac 1 -ar 48000 " +
                                 VideoPath("sound.raw"));
  const std::string sound = files_.ReadFile("sound.raw");
  ASSERT_GT(sound.size(), 2u * 4 * kVideoTestRate) << "at least 4 s of the 5 s written";
  std::vector<int16_t> second(kVideoTestRate);
  std::memcpy(second.data(), sound.data() + 2 * 2 * kVideoTestRate, second.size() * 2);
  const double atTone = ToneMagnitude(second, 1000.0);
  for (const double other : {500.0, 900.0, 1100.0, 2000.0}) EXPECT_GT(atTone, 100.0 * ToneMagnitude(second, other));
}

// Every frame is converted into the same picture buffer before it is
// sent: each frame of the file must still show what was pushed for it
// (an encoder reading the buffer after the next frame overwrote it would
// show a later grey), with either encoder.
TEST_F(KeyFrameCaptureReceiverTest, EachFrameOfTheFileShowsThePicturePushedForIt) {
  const glm::ivec2 size(128, 64);
  constexpr int kFrames = 6;
  const auto greyOf = [](int f) { return 20 + 40 * f; };
  std::vector<Raster> frames;
  for (int f = 0; f < kFrames; ++f) {
    frames.push_back(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size.x, size.y, 1)));
    std::memset(frames.back().GetData(), greyOf(f), frames.back().GetLength());
  }
  for (const char* mode : {"Normal", "Mono 360"}) {
    SCOPED_TRACE(mode);
    ConfigManager::SetStringVariable("videoCaptureMode", mode);
    const std::string name = std::string(mode) == "Normal" ? "greys" : "greys360";
    {
      KeyFrameCaptureReceiver receiver(VideoPath(name), size, kVideoTestRate, 2147483647, nullptr);
      ASSERT_TRUE(receiver.IsSetUp());
      for (const Raster& frame : frames) receiver.PushFrame(frame);
    }
    testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + VideoPath(name + ".mp4") +
                                   " -f rawvideo -pix_fmt rgb24 " + VideoPath(name + ".rgb"));
    const std::string rgb = files_.ReadFile(name + ".rgb");
    const size_t frameBytes = static_cast<size_t>(size.x) * size.y * 3;
    ASSERT_EQ(rgb.size(), frameBytes * kFrames);
    for (int f = 0; f < kFrames; ++f) {
      const auto centre = static_cast<uint8_t>(rgb[f * frameBytes + (32 * 128 + 64) * 3 + 1]);
      EXPECT_NEAR(centre, greyOf(f), 6) << "frame " << f;
    }
  }
}

TEST_F(KeyFrameCaptureReceiverTest, APanoramaModeWritesHevc) {
  ConfigManager::SetStringVariable("videoCaptureMode", "Mono 360");
  {
    KeyFrameCaptureReceiver receiver(VideoPath("panorama"), glm::ivec2(128, 64), kVideoTestRate, 100, nullptr);
    ASSERT_TRUE(receiver.IsSetUp());
    while (!receiver.IsDone()) receiver.PushFrame(RedOverBlue(glm::ivec2(128, 64)));
  }
  const std::string video = testing_support::CommandOutput(
      "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -of default=nw=1 -show_entries "
      "stream=codec_name,nb_read_frames " + VideoPath("panorama.mp4"));
  EXPECT_NE(video.find("codec_name=hevc"), std::string::npos) << video;
  EXPECT_NE(video.find("nb_read_frames=4"), std::string::npos) << video;
}

// A narration recorded with a personal avatar: while it plays, its video
// holds its frames until the narrator's model has loaded, for a bounded
// number of frames, then goes on without it and says so once. Without a
// narration, or a narrator without a URL, nothing waits.
TEST_F(KeyFrameCaptureReceiverTest, AVideoWaitsBoundedlyForAPlayingNarratorsAvatar) {
  testing_support::LogCapture log;
  Core core(glm::ivec2(96, 96), true, false);
  KeyFrameCaptureReceiver receiver(VideoPath("narrated"), glm::ivec2(64, 64), kVideoTestRate, 1000, &core);
  NarrationPlayer& player = *core.GetNarrationPlayer();
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  EXPECT_TRUE(receiver.IsFrameNeeded()) << "a narrator without an avatar URL";
  std::vector<std::string> urls(StateBuffer::kUserSlots);
  urls[0] = "https://avatars.invalid/narrator.glb";
  core.GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::UserAvatarURLs, urls);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
  EXPECT_TRUE(receiver.IsFrameNeeded()) << "no narration plays";
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  for (int frame = 0; frame < KeyFrameCaptureReceiver::kMaxAvatarWaits; ++frame) {
    ASSERT_FALSE(receiver.IsFrameNeeded()) << "frame " << frame << " waits for the avatar";
  }
  EXPECT_TRUE(receiver.IsFrameNeeded()) << "the video goes on without the avatar";
  EXPECT_TRUE(receiver.IsFrameNeeded());
  const std::vector<std::string> calls = log.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) {
                            return call.find("The narrator's avatar did not load") != std::string::npos;
                          }),
            1);
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

}  // namespace
