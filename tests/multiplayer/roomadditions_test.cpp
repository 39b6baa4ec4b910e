// What a user added to a list shared with a room is put back when another
// user's list, sent before that user had seen the addition, replaces the
// room's: also when the room showed the addition first, for as long as such
// a list can still be on its way; a list without it after that is another
// user's deletion, and stands.
#include "multiplayer/roomadditions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool SameNumber(const int& a, const int& b) { return a == b; }

TEST(RoomAdditionsTest, AnAdditionIsPutBackUntilTheRoomHasShownItLongEnough) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> rooms;  // the room's lists, one a step
    Clock::duration step;                 // between two lists
    std::vector<int> lostAtLast;          // what the last list is said to lack
  };
  const Case cases[] = {
      {"never shown", {{}, {}, {}}, 100ms, {7}},
      {"shown, then replaced by a list sent at the same moment", {{7}, {}}, 100ms, {7}},
      {"shown, replaced, put back, shown, replaced again",
       {{7}, {}, {7}, {}},
       RoomAdditions<int>::kSettling * 3 / 4,
       {7}},
      {"shown long enough, then deleted by another user", {{7}, {7}, {}}, RoomAdditions<int>::kSettling, {}},
      {"shown, and still shown", {{7}, {7, 8}}, 100ms, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomAdditions<int> additions(&SameNumber);
    additions.Add(7, true);
    Clock::time_point now = Clock::time_point() + 1h;
    std::vector<int> lost;
    for (const std::vector<int>& room : c.rooms) {
      lost = additions.Lost(room, now);
      now += c.step;
    }
    EXPECT_EQ(lost, c.lostAtLast);
  }
}

TEST(RoomAdditionsTest, AnAdditionOutsideARoomOrForgottenIsNeverPutBack) {
  RoomAdditions<int> additions(&SameNumber);
  additions.Add(1, false);
  additions.Add(2, true);
  additions.Add(3, true);
  additions.Forget(3);
  EXPECT_EQ(additions.Lost({}, Clock::now()), std::vector<int>{2});
}

TEST(RoomAdditionsTest, AnEditedAdditionIsPutBackAsItIsNow) {
  RoomAdditions<int> additions(&SameNumber);
  additions.Add(4, true);
  const Clock::time_point now = Clock::now();
  EXPECT_TRUE(additions.Lost({4}, now).empty());
  additions.Edited(4, 5);
  EXPECT_EQ(additions.Lost({4}, now + 10ms), std::vector<int>{5});
}

}  // namespace
