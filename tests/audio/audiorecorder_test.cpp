/*
 * Feeds AudioRecorder made-up voice blocks and checks the files it leaves on disk, decoded by
 * ffmpeg instead of by the engine. The usual path is Start with a file name that lacks its
 * extension, one EncodeSamples per block, then Stop; the file is probed and decoded only after
 * Stop, when it is no longer being written. The other tests disturb that path with a second Start,
 * a folder that does not exist or a full disk, and expect the recorder to end Idle and usable. The
 * files go below redirected user folders, so a run does not touch the real ones.
 */
#include "audio/audiorecorder.h"

#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "audio/audiobuffer.h"
#include "audio/audiofixtures.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

namespace fs = boost::filesystem;

// A ramp that climbs by 7 per sample, so a lost, doubled or swapped sample shows up in an exact
// comparison. The last sample is first + 7 * 1353 = first + 9471; the starts used here, -4000 to
// 100, therefore stay well inside int16_t.
std::vector<int16_t> Block(int16_t first) {
  std::vector<int16_t> samples(AudioBuffer::kSamples);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(first + 7 * static_cast<int>(i));
  return samples;
}

class AudioRecorderTest : public ::testing::Test {
 protected:
  // The path is given to Start without an extension; format 1 adds .wav and format 0 adds .mp3.
  fs::path File(const std::string& name) const { return m_folders.Root() / name; }
  testing_support::RedirectedUserFolders m_folders;
};

// PCM is lossless, so the decoded file must equal both blocks sample for sample, not just in
// length.
TEST_F(AudioRecorderTest, AWaveRecordingTakesOneFrameAndOnePacketPerBlock) {
  AudioRecorder recorder;
  ASSERT_TRUE(recorder.Start(File("clip").string(), 1));
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Recording);
  const std::vector<int16_t> first = Block(-3000), second = Block(100);
  recorder.EncodeSamples(first.data(), AudioBuffer::kBytes);
  EXPECT_EQ(recorder.GetFramesEncoded(), 1);
  EXPECT_EQ(recorder.GetSamplesWritten(), 1354);
  recorder.EncodeSamples(second.data(), AudioBuffer::kBytes);
  // A block of zero bytes must add nothing: the expected samples below hold the two full blocks
  // only.
  recorder.EncodeSamples(second.data(), 0);
  EXPECT_TRUE(NQ::FileSystem::IsBeingWritten(File("clip.wav"))) << "locked while it is written";
  recorder.Stop();
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  EXPECT_FALSE(NQ::FileSystem::IsBeingWritten(File("clip.wav")));
  EXPECT_EQ(audio_fixtures::Probe(File("clip.wav")), "codec=pcm_s16le rate=48000 channels=1");
  std::vector<int16_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(audio_fixtures::Decode(File("clip.wav")), expected);
}

// An MP3 frame at 48 kHz holds 1152 samples, so a block of 1354 becomes one frame of 1152 and one
// of 202. Forty blocks thus give 80 frames.
TEST_F(AudioRecorderTest, AnMP3RecordingCutsEachBlockIntoAFullAndAShortFrame) {
  AudioRecorder recorder;
  ASSERT_TRUE(recorder.Start(File("clip").string(), 0));
  for (int i = 0; i < 40; ++i) {
    const std::vector<int16_t> block = Block(static_cast<int16_t>(-4000 + 100 * i));
    recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  }
  EXPECT_EQ(recorder.GetFramesEncoded(), 80);
  EXPECT_EQ(recorder.GetSamplesWritten(), 40 * 1354);
  recorder.Stop();
  EXPECT_EQ(audio_fixtures::Probe(File("clip.mp3")), "codec=mp3 rate=48000 channels=1");
  // The codec is lossy and pads the ends, so only the length is compared: 54160 samples, give or
  // take 2400 (50 ms).
  EXPECT_NEAR(static_cast<double>(audio_fixtures::Decode(File("clip.mp3")).size()), 40.0 * 1354, 2400.0);
}

// The refused Start must disturb neither the open file nor the state: the block after it still
// lands in the first file, which ends with two blocks.
TEST_F(AudioRecorderTest, StartingTwiceKeepsTheRunningRecording) {
  AudioRecorder recorder;
  ASSERT_TRUE(recorder.Start(File("first").string(), 1));
  const std::vector<int16_t> block = Block(0);
  recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  testing_support::LogCapture log;
  EXPECT_FALSE(recorder.Start(File("second").string(), 1));
  EXPECT_TRUE(log.Contains("E: Cannot record; AudioRecorder is already recording.")) << log.Text();
  recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  recorder.Stop();
  EXPECT_FALSE(fs::exists(File("second.wav")));
  EXPECT_EQ(audio_fixtures::Decode(File("first.wav")).size(), 2u * 1354);
}

// A failed Start has to undo itself completely, or the second Start below would be refused as
// already recording.
TEST_F(AudioRecorderTest, AnOutputThatCannotBeOpenedLeavesNoFileAndTheRecorderIdle) {
  AudioRecorder recorder;
  testing_support::LogCapture log;
  EXPECT_FALSE(recorder.Start(File("no-such-folder/clip").string(), 1));
  EXPECT_TRUE(log.Contains("Cannot open file")) << log.Text();
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  // Nothing half-made is left, and the recorder still records.
  EXPECT_FALSE(fs::exists(File("no-such-folder")));
  ASSERT_TRUE(recorder.Start(File("clip").string(), 1));
  recorder.Stop();
}

// A disk that fills up during a recording is said once, naming the file
// and the cause, without an assertion box for every packet; the stop
// answers that the file is not whole, and the recorder records again once
// there is room.
TEST_F(AudioRecorderTest, ARecordingTheDiskCannotTakeIsSaidOnceAndItsStopAnswersFalse) {
  AudioRecorder recorder;
  ASSERT_TRUE(recorder.Start(File("clip").string(), 1));
  const std::vector<int16_t> block = Block(0);
  testing_support::LogCapture log;
  bool whole = true;
  {
    // There is room for seven blocks of 2708 bytes, so the failure comes early in the 400 calls.
    // The limit ends with this scope, which is why Stop is called inside it: closing the file must
    // meet the full disk too.
    const testing_support::FullDisk full(m_folders.Root(), 20000);
    // 1 MiB of voice against 20 kB of room.
    for (int i = 0; i < 400; ++i) recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
    whole = recorder.Stop();
  }
  EXPECT_FALSE(whole);
  // A wave block is one frame, so a count of 400 would mean that encoding went on after the
  // failure.
  EXPECT_LT(recorder.GetFramesEncoded(), 400) << "nothing more is encoded once a write failed";
  EXPECT_EQ(recorder.GetState(), AudioRecorder::Idle);
  const std::string said = "The recording " + File("clip.wav").string() + " could not be written: File too large";
  const std::string text = log.Text();
  const size_t first = text.find(said);
  EXPECT_NE(first, std::string::npos) << text;
  // The search resumes one character after the first hit, so it finds a second message wherever it
  // stands.
  EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said once: " << text;
  EXPECT_EQ(text.find("Error writing audio frame"), std::string::npos) << text;
  ASSERT_TRUE(recorder.Start(File("next").string(), 1));
  recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  EXPECT_TRUE(recorder.Stop());
  EXPECT_EQ(audio_fixtures::Decode(File("next.wav")).size(), 1354u);
}

// StartRecording picks the folder and the file name itself. The folder is chosen once per
// recorder, while each clip gets its own file in it.
TEST_F(AudioRecorderTest, ClipsOfOneRunShareTheirDateTimeFolder) {
  AudioRecorder recorder;
  EXPECT_TRUE(recorder.GetRecordedFiles().empty());
  recorder.SetAreMenusDirty({true, false});
  ASSERT_TRUE(recorder.StartRecording());
  const std::vector<int16_t> block = Block(0);
  recorder.EncodeSamples(block.data(), AudioBuffer::kBytes);
  recorder.Stop();
  const std::string folder = recorder.GetRecordingFolder();
  EXPECT_EQ(fs::path(folder).parent_path(), m_folders.Root() / "home/MUSIC/Velquor");
  EXPECT_EQ(fs::path(folder).filename().string().size(), 19u);  // YYYY-MM-DD_hh-mm-ss
  // Longer than a second, so a folder name made anew for the second clip would differ from the
  // first, and the comparison below would catch it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_TRUE(recorder.StartRecording());
  recorder.Stop();
  EXPECT_EQ(recorder.GetRecordingFolder(), folder);
  const std::vector<std::string> files = recorder.GetRecordedFiles();
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) EXPECT_EQ(fs::path(file).extension(), ".mp3") << file;
  EXPECT_NE(files[0], files[1]);
  // Two recordings later the pair is still as it was set.
  EXPECT_EQ(recorder.GetAreMenusDirty(), std::make_pair(true, false));
}

}  // namespace
