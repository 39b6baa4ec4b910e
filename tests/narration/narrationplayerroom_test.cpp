// A narration replayed in a room goes out as the narrator's packets: two
// engines in a room of the session server the first one runs (127.0.0.1,
// inside the test's own network namespace). A frame that fits one datagram
// with its header goes as one; a byte more goes as a fragment group; the
// second user receives both.
#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "multiplayer/localroom.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayertestpackets.h"
#include "narration/narrationplayer.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/recordingbuilder.h"
#include "support/userfolders.h"

namespace {

constexpr const char* kNarrationRoomCode = "4a7a10";

class NarrationRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    MultiplayerServer& server = *first_.GetLocalServer();
    server.SetAccessCode(kNarrationRoomCode);
    server.Run("Room");
    for (Core* core : {&first_, &second_}) multiplayer_test::JoinLocalRoom(*core, kNarrationRoomCode);
    ASSERT_TRUE(StepUntil(
        [&] { return multiplayer_test::IsInLocalRoom(first_) && multiplayer_test::IsInLocalRoom(second_); },
        "both users in the room"));
  }
  void TearDown() override {
    for (Core* core : {&first_, &second_}) multiplayer_test::LeaveLocalRoom(*core);
    first_.GetLocalServer()->Stop();
  }

  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    return multiplayer_test::StepLocalRoomUntil(
        {&first_, &second_}, [&] { first_.GetNarrationPlayer()->Update(0.011f); }, condition, what);
  }
  std::string SecondSees(int section) {
    std::string name;
    second_.GetWorldState()->GetStateBuffer().ReadSection(section, name);
    return name;
  }

  testing_support::RedirectedUserFolders folders_;
  Core first_{glm::ivec2(96, 96), true, false};
  Core second_{glm::ivec2(96, 96), true, false};
};

TEST_F(NarrationRoomTest, AFrameOfOneDatagramAndAFrameOfAFragmentGroupBothReachTheOtherUser) {
  // A project item is its type, the name's length and the name: 1366 bytes,
  // then 1367.
  const std::string whole(1358, 'w');
  const std::string fragmented(1359, 'f');
  NarrationFile narration;
  narration.header.formatVersion = 5;
  narration.narration.recording =
      testing_support::RecordingBuilder().Packet(0.0).Project(whole).Packet(0.5).Project(fragmented).Build();
  first_.GetNarrationLibrary()->CreateNarrationFile(narration, "Tour");
  NarrationPlayer& player = *first_.GetNarrationPlayer();
  ASSERT_TRUE(player.Play("Tour"));
  EXPECT_TRUE(StepUntil([&] { return SecondSees(StateBuffer::OpenedProject) == whole; }, "the one-datagram frame"));
  EXPECT_TRUE(StepUntil([&] { return SecondSees(StateBuffer::OpenedProject) == fragmented; }, "the fragmented frame"));
}

}  // namespace
