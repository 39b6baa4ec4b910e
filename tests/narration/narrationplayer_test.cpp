// The narration player's values: a new player, the speed table, the length
// of a recording, serialised sizes and the project spin.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "narration/narrationplayerfixture.h"
#include "support/recordingbuilder.h"

namespace {

using testing_support::CountingCallback;
using NarrationPlayerValuesTest = testing_support::NarrationPlayerFixture;

TEST_F(NarrationPlayerValuesTest, ANewPlayerIsIdleAtNormalSpeedWithNothingToRefresh) {
  EXPECT_EQ(player_->GetState(), 0);
  EXPECT_EQ(player_->GetNextTimeMultiplier(), 1.0f);
  EXPECT_EQ(player_->GetPlaybackSpeedIndex(), 2);
  for (BoolPair pair : {player_->GetAreMenusDirty(), player_->GetHidePrompt(), player_->GetShouldUpdateVolumeSlider()}) {
    EXPECT_FALSE(pair.first);
    EXPECT_FALSE(pair.second);
  }
  EXPECT_EQ(static_cast<uint32_t>(player_->GetNarrationFormatVersion()), 0xFFFFFFFFu);
  EXPECT_EQ(player_->GetElapsedSeconds(), 0.0);
  EXPECT_EQ(core_.GetNarrationPlayer()->GetState(), 0) << "the Core makes a player of its own";
}

TEST_F(NarrationPlayerValuesTest, SpeedStepsStopAtTheEndsOfTheTable) {
  CountingCallback speedChanges;
  player_->SetPlaybackSpeedCallback(&speedChanges);
  // A new player starts at index 2 (1.0), so three steps reach 2.0 at index 5. The last two steps
  // leave the speed as it is and must not call the callback, hence a count of 3 for five calls.
  const float expected[] = {1.25f, 1.5f, 2.0f, 2.0f, 2.0f};
  for (float speed : expected) {
    player_->ChangePlaybackSpeed(true);
    EXPECT_EQ(player_->GetNextTimeMultiplier(), speed);
  }
  EXPECT_EQ(player_->GetPlaybackSpeedIndex(), 5);
  EXPECT_EQ(speedChanges.count, 3) << "a step past the end changes nothing";

  // From index 2, two steps down reach index 0 and the third stays there. A separate player is
  // used because the first one now stands at the top of the table.
  NarrationPlayer slow(&core_, nullptr);
  slow.ChangePlaybackSpeed(false);
  slow.ChangePlaybackSpeed(false);
  slow.ChangePlaybackSpeed(false);
  EXPECT_EQ(slow.GetPlaybackSpeedIndex(), 0);
  EXPECT_EQ(slow.GetNextTimeMultiplier(), 0.5f);
}

// The multiplier and the index can disagree: 3.0 is played as given, while the index reports 5,
// whose own speed is 2.0. A value that is in the table, such as 0.75, gets its exact index.
TEST_F(NarrationPlayerValuesTest, ASpeedOutsideTheTableIsKeptAndTakesTheLastIndex) {
  player_->SetNextTimeMultiplier(3.0f);
  EXPECT_EQ(player_->GetNextTimeMultiplier(), 3.0f);
  EXPECT_EQ(player_->GetPlaybackSpeedIndex(), 5);
  player_->SetNextTimeMultiplier(0.75f);
  EXPECT_EQ(player_->GetPlaybackSpeedIndex(), 1);
}

TEST_F(NarrationPlayerValuesTest, TheLengthOfARecordingIsItsLastFrameTimeAndKeepsTheReadPosition) {
  NQ::FileHandle recording =
      testing_support::RecordingBuilder().Packet(0.0).Masks(1).Packet(0.5).Masks(2).Packet(2.25).Masks(3).Build();
  // The duration is found by reading through the file, so the position is set to something other
  // than the start or end to show that it is put back.
  recording.Seek(12);
  EXPECT_EQ(NarrationPlayer::GetTrueRecordingDuration(recording), 2.25f);
  EXPECT_EQ(recording.Tell(), 12u);

  // Presentation timelines add these up: an empty recording must stay finite.
  EXPECT_EQ(NarrationPlayer::GetTrueRecordingDuration(NQ::FileHandle(new NQ::MemoryFileAppenable())), 0.0f);
  // An invalid handle gives -1 and a log entry, which keeps it apart from a valid but empty
  // recording, whose length is 0.
  EXPECT_EQ(NarrationPlayer::GetTrueRecordingDuration(NQ::FileHandle()), -1.0f);
  EXPECT_TRUE(log_.Contains("Invalid narration file"));
}

// Lengths and counts take four bytes each: "abcde" is 4 + 5 = 9, and the list is 4 for its count,
// 4 + 2 for "ab" and 4 for the empty string, 14 in all.
TEST_F(NarrationPlayerValuesTest, SerialisedSizesCountALengthBeforeEachStringAndEachList) {
  EXPECT_EQ(NarrationPlayer::GetSerializedSize(std::string("abcde")), 9);
  EXPECT_EQ(NarrationPlayer::GetSerializedSize(std::vector<std::string>{"ab", ""}), 14);
  EXPECT_EQ(NarrationPlayer::GetSerializedSize(std::vector<std::string>{}), 4);
}

// One unit of the second argument turns the project by -0.5 radians about z. The translation
// column must come out unchanged: a turn about the world's origin would move (1, 2, 3) to about
// (1.84, 1.28, 3).
TEST_F(NarrationPlayerValuesTest, TheSpinTurnsAboutTheProjectsOwnPlace) {
  const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
  const glm::mat4 spun = NarrationPlayer::SpunTransform(placed, 1.0f);
  EXPECT_EQ(glm::vec3(spun[3]), glm::vec3(1.0f, 2.0f, 3.0f));
  const glm::vec3 x(spun[0]);
  EXPECT_NEAR(x.x, std::cos(-0.5f), 1e-6f);
  EXPECT_NEAR(x.y, std::sin(-0.5f), 1e-6f);
  EXPECT_NEAR(x.z, 0.0f, 1e-6f);
}

TEST_F(NarrationPlayerValuesTest, AVoiceBufferLongerThanOneBlockIsCutToTheBlock) {
  // Run under the address sanitizer, a copy past the block is caught here.
  const std::vector<int16_t> longBuffer(4000, 7);
  // The size is passed in bytes, 8000 for these 4000 samples. The next call pairs a null buffer
  // with a size of 100, so the size alone must not lead to a read.
  player_->UpdateAudioBuffer(longBuffer.data(), static_cast<int>(longBuffer.size() * sizeof(int16_t)), 1.0);
  player_->UpdateAudioBuffer(nullptr, 100, 2.0);
  EXPECT_EQ(player_->GetState(), NarrationPlayer::Idle);
}

}  // namespace
