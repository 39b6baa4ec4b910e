// Editing narrations: trimming a library narration and the paused one,
// replacing the audio track and the voice magnitudes, re-dubbing the voice
// over a playback, and rewriting the narrator's avatar and colour.
#include <gtest/gtest.h>

#include <fstream>

#include "audio/audiofixtures.h"
#include "audio/audioscene.h"
#include "audio/mp3utils.h"
#include "narration/narrationplayerfixture.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/statebuffer.h"
#include "audio/scriptedinput.h"
#include "support/recordingbuilder.h"
#include "support/tonewav.h"

namespace {

using testing_support::RecordingBuilder;
using testing_support::StreamBytes;
using R = StateSync::GlobalStateRecord;

// Fills a voice buffer with 13 repeating characters from `first` on. 'a' gives a to m and 'A'
// gives A to M, so a recorded block and a dubbed one differ in every byte.
std::string Pattern(char first) {
  std::string bytes(NarrationPlayer::kVoiceBufferBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(first + i % 13);
  return bytes;
}

// Frames at 0, 1, ... `seconds` s showing masks 0, 1, ...
NQ::FileHandle Seconds(int seconds, int from = 0) {
  RecordingBuilder recording;
  // Both ends count, so Seconds(4) makes five frames. The mask equals the second it was recorded
  // at, which still identifies a frame once a trim has changed its time.
  for (int second = from; second <= seconds; ++second) recording.Packet(second).Masks(second);
  return recording.Build();
}

NarrationFile::NarrationIndexEntry Entry(uint64_t offset) {
  NarrationFile::NarrationIndexEntry entry;
  // The state starts from defaults, so what a test later finds in it was put there by the edit.
  entry.state.ResetToDefaults();
  entry.fileOffset = offset;
  return entry;
}

// The value of every (type 254, slot) item of a stream whose items are all
// 12 bytes long.
std::vector<int32_t> VoiceMeans(NQ::FileHandle recording, uint32_t wantedSlot) {
  std::vector<int32_t> means;
  // The stream may come from a running replay that stands somewhere in the middle, so reading
  // starts again at the front.
  recording.Seek(0);
  NQSerialisation::Serialiser in = NQSerialisation::Serialiser::ForReading(recording);
  while (recording.Tell() < recording.GetSize()) {
    double time = 0.0;
    uint32_t length = 0;
    NQSerialisation::ReadDouble(in, time);
    NQSerialisation::ReadUInt(in, length);
    // An item is three 4-byte values, so a frame of length 24 holds two. Items of another size,
    // such as masks, would put the reading out of step, so the streams passed here contain only
    // voice means and colours.
    for (uint32_t item = 0; item < length / 12; ++item) {
      uint32_t type = 0;
      uint32_t slot = 0;
      int32_t value = 0;
      NQSerialisation::ReadUInt(in, type);
      NQSerialisation::ReadUInt(in, slot);
      NQSerialisation::ReadInt(in, value);
      // All three values are read before this test, so items of other types or slots are passed
      // over without losing the place in the stream.
      if (type == IStateProcessor::UserAudioBufferMeans && slot == wantedSlot) means.push_back(value);
    }
  }
  return means;
}

// Adds a narration whose recording, audio, index and thumbnails can each be followed through a
// trim, and a way to hand stored bytes to code that wants a file path.
class NarrationEditingTest : public testing_support::NarrationPlayerFixture {
 protected:
  // A 10 s narration: frames every second, a 10 s audio track, index
  // entries at 1, 2, 3.5, 5 and 6 s, thumbnails every second (k + 1 wide).
  void AddTenSeconds(const std::string& name, uint16_t version = 5) {
    NarrationFile file;
    file.header.formatVersion = version;
    file.narration.narrationDurationSeconds = 10;
    file.narration.recording = Seconds(10);
    file.audioTrack = MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 10.0));
    // The offsets, 3.5 giving 56 for example, are labels to recognise an entry by. They need not
    // fall on frame starts, since a frame here takes 20 bytes.
    for (double key : {1.0, 2.0, 3.5, 5.0, 6.0}) file.narrationIndex[key] = Entry(static_cast<uint64_t>(key * 16));
    // The width carries the old key: the thumbnail of second 4 is 5 wide, so it can be recognised
    // after its key has moved.
    for (int k = 0; k <= 10; ++k) file.seekThumbnails[k] = Raster::ConstructEmpty(Raster::R8, glm::ivec3(k + 1, 1, 1));
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
  }
  boost::filesystem::path Save(const NQ::FileHandle& bytes, const std::string& name) {
    const boost::filesystem::path path = folders_.Root() / name;
    // The temporary stream closes the file at the end of the statement, so it is complete before
    // the path is used.
    std::ofstream(path.string(), std::ios::binary) << StreamBytes(bytes);
    return path;
  }
};

// Cuts 2 to 5 s out of 10. Frames before the start are not dropped, since the scene at the start
// is the sum of them all; they move to time 0 and are replayed at once.
TEST_F(NarrationEditingTest, TrimmingKeepsTheSceneAtTheStartAndMovesIndexThumbnailsAndAudioWithTheCut) {
  AddTenSeconds("Tour");
  player_->TrimNarration("Tour", 2.0f, 5.0f);
  const NarrationFile trimmed = player_->ReadNarrationFile("Tour");
  RecordingBuilder expected;
  // Seconds 0, 1 and 2 land on 0, then 3, 4 and 5 on 1, 2 and 3. The order is unchanged, so mask 2
  // is the last one applied at time 0.
  for (int second = 0; second <= 5; ++second) expected.Packet(std::max(second - 2, 0)).Masks(second);
  EXPECT_EQ(StreamBytes(trimmed.narration.recording), StreamBytes(expected.Build()));
  EXPECT_EQ(trimmed.narration.narrationDurationSeconds, 3);
  EXPECT_EQ(trimmed.header.formatVersion, 5);

  std::map<double, uint64_t> index;
  for (const auto& [key, entry] : trimmed.narrationIndex) index[key] = entry.fileOffset;
  // Old keys 2, 3.5 and 5 move back by 2 s, while 1 and 6 lie outside the cut and go. Offsets hold
  // because no frame in front of them was removed or resized.
  EXPECT_EQ(index, (std::map<double, uint64_t>{{0.0, 32}, {1.5, 56}, {3.0, 80}})) << "entries keep their offsets";
  std::map<double, int> thumbnails;
  // Width minus one gives back the old key. Old keys 1 and 2 both land on 0, and the result 1
  // there shows that the first one was kept.
  for (const auto& [key, raster] : trimmed.seekThumbnails) thumbnails[key] = raster.GetSize().x - 1;
  EXPECT_EQ(thumbnails, (std::map<double, int>{{0.0, 1}, {1.0, 3}, {2.0, 4}, {3.0, 5}, {4.0, 6}}))
      << "old keys 1 to 6 land on 0 to 4; the smallest old key holds 0";

  const std::vector<int16_t> audio = audio_fixtures::Decode(Save(trimmed.audioTrack, "trimmed"), 48000);
  // Sample count over rate gives seconds; the tolerance of 0.1 s leaves room for the padding an
  // MP3 encoder adds.
  EXPECT_NEAR(audio.size() / 48000.0, 3.0, 0.1);
  EXPECT_FALSE(NQ::FileSystem::IsFile("Tour.audio", NQ::Location::UserMusic));
  EXPECT_FALSE(NQ::FileSystem::IsFile("Tour.wav", NQ::Location::UserMusic));
}

TEST_F(NarrationEditingTest, AnEndPastTheDurationKeepsEveryFrameToTheLast) {
  AddTenSeconds("Tour");
  player_->TrimNarration("Tour", 8.0f, 50.0f);
  RecordingBuilder expected;
  // Frames 0 to 8 fall on time 0, frame 9 on 1 and frame 10 on 2. The end of 50 s neither adds nor
  // loses a frame.
  for (int second = 0; second <= 10; ++second) expected.Packet(std::max(second - 8, 0)).Masks(second);
  EXPECT_EQ(StreamBytes(player_->ReadNarrationFile("Tour").narration.recording), StreamBytes(expected.Build()));
}

// Each refusal must name its reason in the log and leave the stored narration alone, checked by
// its duration after every case and by the bytes of "Tour" at the end.
TEST_F(NarrationEditingTest, RefusedTrimsLeaveTheLibraryNarrationAsItWas) {
  AddTenSeconds("Tour");
  AddTenSeconds("Old", 3);
  struct Case {
    std::string name;
    float start;
    float end;
    bool playing;
    std::string message;
  };
  // The cut from 12 to 15 s has its end after its start but lies wholly past the 10 s narration,
  // so it gets the same answer as the reversed one.
  const std::vector<Case> cases = {
      {"Tour", 6.0f, 2.0f, false, "Narration must have positive duration. Not trimming."},
      {"Tour", 12.0f, 15.0f, false, "Narration must have positive duration. Not trimming."},
      {"Tour", 2.0f, 5.0f, true, "Narration can only be trimmed when Idle"},
      {"Old", 2.0f, 5.0f, false, "Narration must be in new format to trim"},
  };
  const std::string before = StreamBytes(player_->ReadNarrationFile("Tour").narration.recording);
  for (const Case& c : cases) {
    if (c.playing) {
      ASSERT_TRUE(player_->Play(c.name));
    }
    // The search begins where the log stood before this call. The first two cases expect the same
    // text, so searching the whole log would let the second pass on the first one's message.
    const size_t logged = log_.Text().size();
    player_->TrimNarration(c.name, c.start, c.end);
    EXPECT_NE(log_.Text().find(c.message, logged), std::string::npos) << c.message;
    // Back to idle, as otherwise the next case would be refused for the playback and not for its
    // own reason.
    if (c.playing) player_->StopPlaying();
    EXPECT_EQ(player_->ReadNarrationFile(c.name).narration.narrationDurationSeconds, 10) << c.message;
  }
  EXPECT_EQ(StreamBytes(player_->ReadNarrationFile("Tour").narration.recording), before);
}

TEST_F(NarrationEditingTest, TrimmingTheRemainderNeedsAPauseAndKeepsWhatWasRead) {
  AddNarration("Tour", Seconds(10));
  ASSERT_TRUE(player_->Play("Tour"));
  // Ten updates of 0.47 s bring the clock to 4.7 s, past the frame at 4 and short of the one at 5.
  // The trimmed duration is whole seconds, so 4.7 becomes 4.
  for (int frame = 0; frame < 10; ++frame) player_->Update(0.47f);
  EXPECT_FALSE(player_->TrimRemaining());
  EXPECT_TRUE(log_.Contains("Must be paused to trim narration. Not trimming."));
  ASSERT_TRUE(player_->PausePlaying());
  ASSERT_TRUE(player_->TrimRemaining());
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
  const NarrationFile cut = player_->ReadNarrationFile("Tour");
  EXPECT_EQ(cut.narration.narrationDurationSeconds, 4);
  EXPECT_EQ(StreamBytes(cut.narration.recording), StreamBytes(Seconds(4))) << "the frames up to 4 s were read at 4.7 s";
}

TEST_F(NarrationEditingTest, ANewAudioTrackBringsItsVoiceMagnitudes) {
  RecordingBuilder recording;
  // Two frames lie inside the 2 s tone and two after it. The recorded 99 is far below the tone's
  // level and is not 0, so a mean left unreplaced shows in either half.
  recording.Packet(0.5).VoiceMean(0, 99).VoiceMean(3, 55).Packet(1.5).VoiceMean(0, 99);
  recording.Packet(2.5).VoiceMean(0, 99).Packet(3.5).VoiceMean(0, 99);
  AddNarration("Tour", recording.Build());
  AddNarration("Old", Seconds(2), 3);
  const boost::filesystem::path tone = Save(testing_support::ToneWav(12000, 2.0), "tone.wav");

  player_->ReplaceAudioTrack("Old", tone.string());
  EXPECT_TRUE(log_.Contains("Replacing audio is not supported for old scenes"));
  player_->ReplaceAudioTrack("Tour", tone.string());
  const NarrationFile replaced = player_->ReadNarrationFile("Tour");
  EXPECT_EQ(StreamBytes(replaced.audioTrack), StreamBytes(testing_support::ToneWav(12000, 2.0)));
  const std::vector<int32_t> means = VoiceMeans(replaced.narration.recording, 0);
  // The count is asserted first because the next lines index into the vector.
  ASSERT_EQ(means.size(), 4u);
  EXPECT_GT(means[0], 3000);
  EXPECT_GT(means[1], 3000);
  EXPECT_EQ(means[2], 0) << "after the file's end";
  EXPECT_EQ(means[3], 0);
  EXPECT_EQ(VoiceMeans(replaced.narration.recording, 3), std::vector<int32_t>{55}) << "another user's stays";

  // No sound can be read from a missing file or one of noise: an error
  // says so (the levels are silent, as nothing of it plays), and a track
  // of it is refused.
  const std::string noise = (folders_.Root() / "noise.wav").string();
  // 4096 equal letters with no audio header, so the file exists but cannot be decoded, unlike the
  // missing one beside it.
  std::ofstream(noise, std::ios::binary) << std::string(4096, 'x');
  for (const std::string& unreadable : {(folders_.Root() / "missing.wav").string(), noise}) {
    SCOPED_TRACE(unreadable);
    NQ::FileHandle stream = replaced.narration.recording;
    // False does not mean the stream was left alone: the narrator's means are set to 0 all the
    // same, as the next check shows.
    EXPECT_FALSE(player_->ReplaceVoiceMagnitudes(stream, unreadable));
    EXPECT_EQ(VoiceMeans(stream, 0), std::vector<int32_t>(4, 0));
    EXPECT_TRUE(log_.Contains(unreadable + ": no sound of it can be read for the narrator's voice levels"))
        << log_.Text();
  }
  player_->ReplaceAudioTrack("Tour", noise);
  EXPECT_TRUE(log_.Contains("The audio file " + noise + " holds no sound that can be read")) << log_.Text();
  // Read from the library again, so the loop's changes to its own stream play no part and only
  // what the refused replacement saved is seen.
  const NarrationFile kept = player_->ReadNarrationFile("Tour");
  EXPECT_TRUE(StreamBytes(kept.audioTrack) == StreamBytes(testing_support::ToneWav(12000, 2.0))) << "the tone stays";
  EXPECT_EQ(VoiceMeans(kept.narration.recording, 0), means) << "the saved levels are the tone's still";
}

TEST_F(NarrationEditingTest, ATemporaryAudioFileDrivesThePlayingNarrationOnlyAndNewConstantsSeekBack) {
  RecordingBuilder recording;
  recording.Packet(0.0).Colour(0, 5).Packet(0.5).VoiceMean(0, 99).Packet(2.5).VoiceMean(0, 99);
  AddNarration("Tour", recording.Build());
  const boost::filesystem::path tone = Save(testing_support::ToneWav(12000, 2.0), "tone.wav");
  ASSERT_TRUE(player_->Play("Tour"));
  // At 0.3 s only the first frame has been read: 8 bytes of time, 4 of length and one 12-byte
  // colour item make the position 24.
  player_->Update(0.3f);
  player_->TemporarilyReplacePlayingAudio(tone.string());
  const size_t position = player_->GetRecording().Tell();
  EXPECT_EQ(position, 24u) << "the replay keeps its place";
  // The two flags choose what is edited, avatar and then colour; the empty URL and the version 0
  // are ignored here. The frame with the colour has already been replayed, so the scene can change
  // only if the player goes back and reads it again.
  EXPECT_TRUE(player_->EditCurrentPlayingConstants(false, true, "", 0, 0x0badcafe));
  EXPECT_EQ(World().GetField<int32_t>(R::UserColors), 0x0badcafe) << "the seek replays the new colour";
  const std::vector<int32_t> playingMeans = VoiceMeans(player_->GetRecording(), 0);
  // The frame at 0.5 lies inside the 2 s tone and the one at 2.5 after its end, hence one loud
  // mean and one of 0.
  ASSERT_EQ(playingMeans.size(), 2u);
  EXPECT_GT(playingMeans[0], 3000);
  EXPECT_EQ(playingMeans[1], 0);
  EXPECT_EQ(VoiceMeans(player_->ReadNarrationFile("Tour").narration.recording, 0), (std::vector<int32_t>{99, 99}))
      << "nothing is saved";
}

TEST_F(NarrationEditingTest, RestoringThePlayingAudioBringsBackTheTracksMagnitudes) {
  NarrationFile file;
  file.header.formatVersion = 5;
  file.narration.recording =
      RecordingBuilder().Packet(0.0).Colour(0, 5).Packet(0.5).VoiceMean(0, 99).Packet(1.5).VoiceMean(0, 99).Build();
  file.audioTrack = MP3Utils::ConvertMemoryFileToMP3(testing_support::ToneWav(12000, 2.0));
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Tour");
  ASSERT_TRUE(player_->Play("Tour"));
  player_->Update(0.3f);
  // A missing file silences both means first. Values above 3000 afterwards must then come from the
  // narration's own track, as the recorded ones were only 99.
  player_->TemporarilyReplacePlayingAudio((folders_.Root() / "missing.wav").string());
  EXPECT_EQ(VoiceMeans(player_->GetRecording(), 0), (std::vector<int32_t>{0, 0})) << "no track, no magnitudes";
  player_->RestoreOriginalPlayingAudio();
  const std::vector<int32_t> restored = VoiceMeans(player_->GetRecording(), 0);
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_GT(restored[0], 3000) << "the narration's own track again";
  EXPECT_GT(restored[1], 3000);
}

TEST_F(NarrationEditingTest, ReDubbingReplacesTheVoiceFramesAndIsStoredAtTheStop) {
  AddNarration("Tour", RecordingBuilder().Packet(0.1).Voice(0, 0.1, Pattern('a')).Packet(0.2).Masks(3).Build());
  ASSERT_TRUE(player_->Play("Tour"));
  player_->SetIsRedubbingAudio(true);
  const std::string microphone = Pattern('A');
  // The block has to be handed over before the update that reaches the voice frame at 0.1, since
  // that update puts it in place of the recorded one.
  player_->UpdateAudioBuffer(reinterpret_cast<const int16_t*>(microphone.data()), NarrationPlayer::kVoiceBufferBytes,
                             0.15);
  player_->Update(0.15f);
  // The clock goes from 0.15 to 0.25 and passes the masks frame at 0.2.
  player_->Update(0.1f);
  EXPECT_EQ(World().GetField<int32_t>(R::IsShowingMasks), 3) << "the replay goes on while re-dubbing";
  ASSERT_TRUE(player_->StopPlaying());
  const NarrationFile dubbed = player_->ReadNarrationFile("Tour");
  // Only the sound is exchanged. The frame and its voice item keep the recorded time of 0.1, not
  // the 0.15 the microphone block came with.
  EXPECT_EQ(StreamBytes(dubbed.narration.recording),
            StreamBytes(RecordingBuilder().Packet(0.1).Voice(0, 0.1, microphone).Packet(0.2).Masks(3).Build()));
  // Stopping also ends the re-dubbing, so a later playback does not overwrite voices unasked.
  EXPECT_FALSE(player_->GetIsRedubbingAudio());
}

TEST_F(NarrationEditingTest, ReDubbingTakesTheMicrophonesBlocksThroughTheAudioScene) {
  // The microphone's block reaches the player only through the audio scene,
  // as it does while a user re-dubs in the application.
  auto inputs = std::make_shared<audio_fixtures::ScriptedInputBackend>(std::vector<std::string>{"Mic"});
  AudioScene::Links links;
  // A plain pointer to the fixture's player. The scene is local to the test and so is gone before
  // the player is.
  links.narration = player_.get();
  links.inputs = inputs;
  AudioScene scene(links);
  AddNarration("Tour", RecordingBuilder().Packet(0.1).Voice(0, 0.1, Pattern('a')).Packet(0.2).Masks(3).Build());
  ASSERT_TRUE(player_->Play("Tour"));
  player_->SetIsRedubbingAudio(true);
  // One sample more than a block: the full block is passed on and the odd sample has to stay in
  // the input.
  inputs->Microphone("Mic").Speak(AudioBuffer::kSamples + 1, 300);
  // The scene runs before the player, so the spoken block is there when the replay reaches the
  // frame at 0.1.
  scene.Update(0.15f);
  player_->Update(0.15f);
  player_->Update(0.1f);
  ASSERT_TRUE(player_->StopPlaying());

  const std::vector<int16_t> block(AudioBuffer::kSamples, 300);
  const std::string spoken(reinterpret_cast<const char*>(block.data()), AudioBuffer::kBytes);
  EXPECT_EQ(StreamBytes(player_->ReadNarrationFile("Tour").narration.recording),
            StreamBytes(RecordingBuilder().Packet(0.1).Voice(0, 0.1, spoken).Packet(0.2).Masks(3).Build()));
  EXPECT_EQ(inputs->Microphone("Mic").waiting.size(), 1u) << "the one sample left waits for the next block";
}

// Two edits of the same recording: a colour keeps its size, so no offset moves, while a longer URL
// makes its frames grow and shifts every index entry behind them.
TEST_F(NarrationEditingTest, NewConstantsRewriteTheNarratorsItemsAndMoveTheOffsetsAfterGrownFrames) {
  const std::string url20(20, 'u');
  const std::string url26(26, 'w');
  // Builds the source and the expected streams by one recipe, so they differ only in the constants
  // passed in. The avatar in slot 2 is fixed, as an edit must not touch it.
  const auto recording = [](const std::string& url, uint8_t version, int32_t colour) {
    return RecordingBuilder()
        .Packet(0.0).AvatarURL(0, url).AvatarVersion(0, version).Colour(0, colour).AvatarURL(2, "someone-else")
        .Packet(2.0).Masks(1)
        .Packet(4.0).AvatarURL(0, url)
        .Packet(5.0).Masks(2)
        .Build();
  };
  NarrationFile file;
  file.header.formatVersion = 5;
  file.narration.recording = recording(url20, 1, 5);
  // The key -1 stands before both frames with the narrator's URL, 3 after the first and 6 after
  // both, which gives shifts of 0, 6 and 12 bytes for the longer URL.
  file.narrationIndex = {{-1.0, Entry(0)}, {3.0, Entry(100)}, {6.0, Entry(200)}};
  // Stored under two names so that each edit starts from the unedited recording.
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Colour");
  core_.GetNarrationLibrary()->CreateNarrationFile(file, "Avatar");

  player_->EditConstants("Colour", false, true, "", 0, 0x11223344);
  const NarrationFile coloured = player_->ReadNarrationFile("Colour");
  EXPECT_EQ(StreamBytes(coloured.narration.recording), StreamBytes(recording(url20, 1, 0x11223344)));
  std::vector<uint64_t> offsets;
  for (const auto& [key, entry] : coloured.narrationIndex) {
    offsets.push_back(entry.fileOffset);
    // A seek begins from the state kept in an index entry, so the states need the new colour as
    // well as the stream.
    EXPECT_EQ(entry.state.GetField<int32_t>(R::UserColors), 0x11223344);
  }
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 100, 200}));

  // The colour flag is false, so the 0 passed for it is ignored and the recorded 5 stays.
  player_->EditConstants("Avatar", true, false, url26, 9, 0);
  const NarrationFile avatar = player_->ReadNarrationFile("Avatar");
  EXPECT_EQ(StreamBytes(avatar.narration.recording), StreamBytes(recording(url26, 9, 5)))
      << "the narrator's frames grow by 6, another user's URL stays byte for byte";
  offsets.clear();
  for (const auto& [key, entry] : avatar.narrationIndex) {
    offsets.push_back(entry.fileOffset);
    std::vector<std::string> urls;
    entry.state.GetStateBuffer().ReadSection(StateBuffer::UserAvatarURLs, urls);
    // Stops the test before an empty list is indexed.
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls[0], url26);
    EXPECT_EQ(entry.state.GetField<uint8_t>(R::UserAvatarVersions), 9);
  }
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 106, 212}));
}

}  // namespace
