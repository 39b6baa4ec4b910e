// Converting old narrations: the replay one recorded second per update,
// the new stream without the narrator's voice, the index and thumbnails it
// gathers, the MP3 track it carries, and the refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/audiofixtures.h"
#include "audio/mp3utils.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "narration/narrationplayerfixture.h"
#include "datalibraries/volumelibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/projectfileformat.h"
#include "statesync/globalstaterecord.h"
#include "support/faultstorage.h"
#include "support/recordingbuilder.h"
#include "support/tonewav.h"

namespace {

using testing_support::RecordingBuilder;
using testing_support::StreamBytes;
using R = StateSync::GlobalStateRecord;

// Two bytes a sample, as the voice buffers here hold 16-bit samples.
constexpr int kVoiceSamples = NarrationPlayer::kVoiceBufferBytes / 2;

// Binary mode keeps every byte as stored, so two readings can be compared for an untouched file. A
// file that cannot be opened reads as an empty string.
std::string WholeFile(const boost::filesystem::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Block `index` of a continuous 440 Hz tone sampled at 12000 Hz.
std::string ToneBlock(int index) {
  // The whole buffer is allocated first, so the samples can be written in place below.
  std::string bytes(NarrationPlayer::kVoiceBufferBytes, '\0');
  for (int i = 0; i < kVoiceSamples; ++i) {
    // Time counts from the start of block 0, not of this block, so blocks put one after another
    // form one tone with no jump of phase between them. Block 1 starts at kVoiceSamples / 12000 s,
    // where block 0 stopped.
    const double t = static_cast<double>(index * kVoiceSamples + i) / 12000.0;
    const auto sample = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
    // Copied as bytes because the string is a char buffer; sample i takes bytes 2i and 2i + 1.
    std::memcpy(&bytes[2 * i], &sample, sizeof sample);
  }
  return bytes;
}

// Drives conversions by hand: a test stores an old narration with AddOld, starts the conversion,
// then calls Step until the player is idle and reads the result back from the library under the
// same name.
class NarrationConversionTest : public testing_support::NarrationPlayerFixture {
 protected:
  // One update, and the seek thumbnail the next draw would deliver.
  void Step() {
    // The time passed here does not set the pace: while converting, the clock moves one recorded
    // second per update, from 0.1 to 1.1 to 2.1.
    player_->Update(1.0f / 60.0f);
    // With no display nothing is drawn, so the frame a pending capture waits for is pushed here. A
    // null receiver or one that is already done gets no frame.
    std::shared_ptr<CaptureReciever> receiver = core_.GetCaptureManager()->GetCaptureReceiver();
    if (receiver != nullptr && !receiver->IsDone()) {
      receiver->PushFrame(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(160, 90, 1)));
    }
  }
  void AddOld(const std::string& name, NQ::FileHandle recording, uint16_t version, NQ::FileHandle audio) {
    // Build number, project name and duration are fixed values which the conversion has to carry
    // over, so a test can look for 77, "cube" and 2 in the result.
    NarrationFile file;
    file.header.formatVersion = version;
    file.header.minBuildNumber = 77;
    file.projectNames = {"cube"};
    file.narration.narrationDurationSeconds = 2;
    file.narration.recording = std::move(recording);
    file.audioTrack = std::move(audio);
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
  }
  boost::filesystem::path SavedAudio(const NarrationFile& narration) {
    const boost::filesystem::path path = folders_.Root() / "track.mp3";
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before a caller decodes it. Another call in the same test overwrites the file.
    std::ofstream(path.string(), std::ios::binary) << StreamBytes(narration.audioTrack);
    return path;
  }
  bool SideFileExists(const std::string& name) {
    // The conversion may put an MP3 of this name into the music folder on its way; a finished
    // conversion must not leave it there.
    return NQ::FileSystem::IsFile(SanitisedFileName(name) + ".mp3", NQ::Location::UserMusic);
  }
  // The recordings give each frame its own mask value, so this value tells which frame was copied
  // into the world last.
  int32_t Masks() { return World().GetField<int32_t>(R::IsShowingMasks); }
};

// Follows the clock through a whole conversion. Step 1 works at 0.1 and copies the frame at 0.0,
// step 2 at 1.1 copies the one at 0.4, step 3 at 2.1 finds nothing due, and step 4 copies the
// frame at 2.5, which ends the stream and saves the result.
TEST_F(NarrationConversionTest, AVersion3NarrationIsReplayedOneSecondPerStepIntoVersion5) {
  // The gap between 0.4 and 2.5 leaves one step without a frame, which shows that the clock, the
  // index and the thumbnails move on even when nothing is copied.
  const NQ::FileHandle old = RecordingBuilder().Packet(0.0).Masks(1).Packet(0.4).Masks(2).Packet(2.5).Masks(3).Build();
  AddOld("Old", old, 3, MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 3.0)));
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Old"));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Playing);
  EXPECT_TRUE(player_->GetIsConverting());
  EXPECT_NEAR(player_->GetElapsedSeconds(), 0.1, 1e-6);

  Step();
  EXPECT_EQ(Masks(), 1) << "step 1 copies the frame at 0.0 only";
  EXPECT_NEAR(player_->GetElapsedSeconds(), 1.1, 1e-6);
  Step();
  EXPECT_EQ(Masks(), 2);
  // The steps at 0.1 and 1.1 add no index entry, though both leave a thumbnail; the first entry
  // comes with the step at 2.1.
  EXPECT_TRUE(player_->GetRecordingIndex().empty());
  Step();
  EXPECT_EQ(Masks(), 2) << "step 3 copies nothing";
  ASSERT_EQ(player_->GetRecordingIndex().size(), 1u);
  EXPECT_NEAR(player_->GetRecordingIndex().begin()->first, 2.1, 1e-6);
  EXPECT_TRUE(player_->GetIsConverting());
  Step();
  EXPECT_EQ(Masks(), 3);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  EXPECT_FALSE(player_->GetIsConverting());

  const NarrationFile converted = player_->ReadNarrationFile("Old");
  EXPECT_EQ(converted.header.formatVersion, 5);
  const uint32_t minBuild = converted.header.minBuildNumber;
  EXPECT_EQ(minBuild, 77u);
  EXPECT_EQ(converted.projectNames, std::vector<std::string>{"cube"});
  EXPECT_EQ(converted.narration.narrationDurationSeconds, 2);
  EXPECT_EQ(StreamBytes(converted.narration.recording), StreamBytes(old)) << "a stream without voice items is kept whole";
  ASSERT_EQ(converted.narrationIndex.size(), 1u);
  EXPECT_NEAR(converted.narrationIndex.begin()->first, 2.1, 1e-6);
  // A frame is an 8-byte time, a 4-byte length and its items. A masks item takes 8 bytes, so each
  // frame here has 20 and the third one starts at 40.
  EXPECT_EQ(converted.narrationIndex.begin()->second.fileOffset, 2u * 20u) << "after the frames at 0.0 and 0.4";
  std::vector<double> thumbnails;
  for (const auto& entry : converted.seekThumbnails) thumbnails.push_back(entry.first);
  ASSERT_EQ(thumbnails.size(), 3u);
  EXPECT_NEAR(thumbnails[0], 0.1, 1e-6);
  EXPECT_NEAR(thumbnails[1], 1.1, 1e-6);
  EXPECT_NEAR(thumbnails[2], 2.1, 1e-6);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // probe's text begins with the codec.
  EXPECT_EQ(audio_fixtures::Probe(SavedAudio(converted)).rfind("codec=mp3", 0), 0u);
  EXPECT_FALSE(SideFileExists("Old"));
}

// In this format the narrator's voice lies in the stream as items of slot 0. The conversion has to
// take those items out, join them into one track and drop a frame only when nothing else is left
// in it.
TEST_F(NarrationConversionTest, AVersion1VoiceBecomesTheMP3TrackAndLeavesTheStream) {
  constexpr int kNarratorBlocks = 12;
  // One buffer of real tone followed by filler up to 3000 bytes. Only the tone belongs in the
  // track, so the item counts as one block in the length check below.
  std::string longItem = ToneBlock(1) + std::string(3000 - NarrationPlayer::kVoiceBufferBytes, '\x7f');
  RecordingBuilder old;
  old.Packet(0.0).Masks(1);
  // Slot 3 is another user, whose voice stays in the stream.
  old.Packet(0.05).Voice(3, 0.05, "other user's voice").Masks(2);
  // The voice sits between two other items, so cutting it must join what stands before and after
  // it and shorten the frame's length to match.
  old.Packet(0.06).Masks(4).Voice(0, 0.06, ToneBlock(0)).Colour(0, 7);
  old.Packet(0.07).Voice(0, 0.07, longItem).Masks(6);
  // Blocks 2 to 11 come at 1.01 to 1.055 s, all due in the step at 1.1. These frames hold voice
  // alone, so none of them appears in the expected stream.
  for (int block = 2; block < kNarratorBlocks; ++block) old.Packet(1.0 + 0.005 * block).Voice(0, 1.0, ToneBlock(block));
  AddOld("Voice", old.Build(), 1, NewEmbeddedFile());
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Voice"));
  // The limit of five steps lets a conversion that never ends fail at the next assertion instead
  // of hanging the test.
  for (int step = 0; step < 5 && player_->GetIsConverting(); ++step) Step();
  ASSERT_EQ(player_->GetState(), NarrationPlayer::Idle);

  RecordingBuilder expected;
  expected.Packet(0.0).Masks(1);
  expected.Packet(0.05).Voice(3, 0.05, "other user's voice").Masks(2);
  expected.Packet(0.06).Masks(4).Colour(0, 7);
  expected.Packet(0.07).Masks(6);
  const NarrationFile converted = player_->ReadNarrationFile("Voice");
  EXPECT_EQ(StreamBytes(converted.narration.recording), StreamBytes(expected.Build()))
      << "narrator voice frames go, other users' voice stays byte for byte, a mixed frame loses only its voice";
  EXPECT_TRUE(log_.Contains("A voice item of 3000 bytes")) << log_.Text();

  const std::vector<int16_t> decoded = audio_fixtures::Decode(SavedAudio(converted), 48000);
  // Each 12000 Hz sample becomes four at 48000 Hz, hence the factor 4. The tolerance of 2400
  // samples is 0.05 s.
  EXPECT_NEAR(static_cast<double>(decoded.size()), 4.0 * kNarratorBlocks * kVoiceSamples, 2400.0)
      << "the track lasts as long as the voice items";
  // An assertion that stops the test, because the frequency measurement below needs enough samples
  // to work on.
  ASSERT_GT(decoded.size(), 40000u);
  // The pitch proves the sample rate: blocks taken for 24000 Hz sound would peak at 880 Hz instead
  // of 440.
  EXPECT_NEAR(audio_fixtures::PeakFrequency(decoded, 48000, 8000, 24000, 200, 2000), 440.0, 5.0);
  EXPECT_FALSE(SideFileExists("Voice"));
}

// The converted narration replaces the old one: an audio track lost on the
// way (a full music folder; for a format-1 narration, an MP3 that could not
// be written) lost the narrator's voice for good.
TEST_F(NarrationConversionTest, TheNarratorsVoiceIsNeverLostOnTheWay) {
  // Encoded separately from the stored track but from the same tone, so the comparison below
  // counts on equal input giving equal MP3 bytes.
  const std::string track = StreamBytes(MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 2.0)));
  AddOld("Full", RecordingBuilder().Packet(0.0).Masks(1).Packet(1.5).Masks(2).Build(), 3,
         MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 2.0)));
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // The first write fails as on a full disk. The braces confine the fault to the start of the
    // conversion, so the steps and the final save work on the real disk again.
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Full"));
  }
  for (int step = 0; step < 5 && player_->GetIsConverting(); ++step) Step();
  ASSERT_EQ(player_->GetState(), NarrationPlayer::Idle);
  const NarrationFile full = player_->ReadNarrationFile("Full");
  EXPECT_EQ(full.header.formatVersion, 5);
  // Compared inside EXPECT_TRUE so that a failure does not print whole binary tracks.
  EXPECT_TRUE(StreamBytes(full.audioTrack) == track) << "the track is carried over as it was";

  RecordingBuilder voiced;
  voiced.Packet(0.0).Masks(1);
  // The four voice frames at 0.01 to 0.04 s are all due in the first step, at 0.1.
  for (int block = 0; block < 4; ++block) voiced.Packet(0.01 * (block + 1)).Voice(0, 0.01, ToneBlock(block));
  AddOld("Voice", voiced.Build(), 1, NewEmbeddedFile());
  const boost::filesystem::path file = NQ::FileSystem::GetAbsolutePath(
      core_.GetNarrationLibrary()->GetPathFromFilename("Voice.vqn"), NQ::Location::ProgramData);
  // Taken before the conversion starts, so it covers the complete stored file and not just its
  // recording.
  const std::string before = WholeFile(file);
  // A folder where the MP3 would go.
  boost::filesystem::create_directories(NQ::FileSystem::GetAbsolutePath("Voice.mp3", NQ::Location::UserMusic));
  // The start still succeeds. The failure comes later, when the track is made, and shows as a log
  // entry and an unchanged file while the player returns to idle.
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Voice"));
  for (int step = 0; step < 5 && player_->GetIsConverting(); ++step) Step();
  ASSERT_EQ(player_->GetState(), NarrationPlayer::Idle);
  EXPECT_TRUE(WholeFile(file) == before) << "the old narration keeps its voice";
  EXPECT_TRUE(log_.Contains("The narration Voice was not converted: its narrator's voice could not be made an "
                            "audio track; it stays as it was"))
      << log_.Text();
}

// Covers both ways a start is refused, a narration already in the new format and a name the
// library does not hold; neither may take the player out of idle. It then starts conversions over
// a running and over a paused playback.
TEST_F(NarrationConversionTest, ConversionStartsOnlyForOldLibraryNarrationsAndEndsAPlaybackFirst) {
  AddNarration("New", RecordingBuilder().Packet(0.0).Masks(1).Packet(5.0).Masks(2).Build(), 5);
  AddOld("Old", RecordingBuilder().Packet(0.0).Masks(3).Build(), 4, NewEmbeddedFile());
  EXPECT_FALSE(player_->ConvertNarrationToNewFormat("New"));
  EXPECT_TRUE(log_.Contains("Scene 'New' is already in new format."));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  EXPECT_FALSE(player_->ConvertNarrationToNewFormat("Nowhere"));
  EXPECT_TRUE(log_.Contains("Corrupted scene file."));
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);

  testing_support::CountingCallback stopped;
  player_->SetNarrationStopCallback(&stopped);
  // The stop callback is what tells the two cases apart: it fires once when a conversion
  // interrupts a running playback, and the count stays at 1 when the playback was paused.
  ASSERT_TRUE(player_->Play("New"));
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Old"));
  EXPECT_EQ(stopped.count, 1) << "a running playback stops first";
  EXPECT_TRUE(player_->GetIsConverting());
  for (int step = 0; step < 3 && player_->GetIsConverting(); ++step) Step();
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);

  ASSERT_TRUE(player_->Play("New"));
  ASSERT_TRUE(player_->PausePlaying());
  AddOld("Older", RecordingBuilder().Packet(0.0).Masks(3).Build(), 2, NewEmbeddedFile());
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Older"));
  EXPECT_EQ(stopped.count, 1) << "a paused playback is replaced without a stop";
  EXPECT_EQ(player_->GetPlayingNarrationName(), "Older");
}

TEST_F(NarrationConversionTest, TheReplayWaitsWhileTheProjectItOpenedIsStillLoading) {
  // What the replay opened names a library project the scene does not show
  // yet: steps wait, the clock and the scene hold. A name that is no
  // project file lets the replay go on.
  const boost::filesystem::path project = folders_.Root() / "cube.vqp";
  // The four magic bytes are the whole file, which is enough for the player to take it for a
  // project and wait for it.
  const uint32_t magic = ProjectIO::Format::kMagic;
  std::ofstream(project.string(), std::ios::binary).write(reinterpret_cast<const char*>(&magic), sizeof magic);
  VolumeLibrary::LibraryEntry entry;
  entry.name = "cube";
  entry.path = project.string();
  core_.GetVolumeLibrary()->PutEntry(entry);
  // The project and the masks share the first frame, so step 1 applies both, and the wait can
  // begin only with step 2.
  AddOld("Tour", RecordingBuilder().Packet(0.0).Project("cube").Masks(1).Packet(1.5).Masks(2).Build(), 3,
         NewEmbeddedFile());
  ASSERT_TRUE(player_->ConvertNarrationToNewFormat("Tour"));
  Step();
  ASSERT_EQ(Masks(), 1);
  // Without the wait these steps would run at 1.1 and 2.1, and the second of them would copy the
  // frame at 1.5 and change the masks to 2.
  for (int step = 0; step < 3; ++step) Step();
  EXPECT_EQ(Masks(), 1) << "no frame is copied while the project loads";
  EXPECT_NEAR(player_->GetElapsedSeconds(), 1.1, 1e-6);
  EXPECT_TRUE(player_->GetIsConverting());

  // Same name, other path: the library entry "cube" now leads to a text file, so there is no
  // longer a project to wait for.
  entry.path = (folders_.Root() / "notes.txt").string();
  std::ofstream(entry.path) << "not a project";
  core_.GetVolumeLibrary()->PutEntry(entry);
  Step();
  EXPECT_NEAR(player_->GetElapsedSeconds(), 2.1, 1e-6) << "the clock moves again";
  // The next step works at 2.1, copies the frame at 1.5 and comes to the end of the stream.
  for (int step = 0; step < 3 && player_->GetIsConverting(); ++step) Step();
  EXPECT_EQ(Masks(), 2);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
}

}  // namespace
