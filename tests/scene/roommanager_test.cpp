// The room without a display: where the chairs of each seating stand, the
// host's progress bar, and the TV's conversion of images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "misc/csharpcallback.h"
#include "scene/roommanager.h"
#include "support/glmexpect.h"

namespace {

// Column 3 of a glm matrix holds the translation, so narrowing it to vec3 drops w and leaves the
// chair's place.
glm::vec3 PositionOf(const glm::mat4& m) { return glm::vec3(m[3]); }
// The direction a chair faces: the model faces -x.
glm::vec3 FacingOf(const glm::mat4& m) { return -glm::vec3(m[0]); }

using testing_support::ExpectNear;

TEST(RoomSeatingTest, ConferenceTableSeatsTheLargerHalfOnTheNearSide) {
  // Five chairs do not split evenly: three go to the side at y = -1 and two to the side at y = 1.
  const std::vector<glm::mat4> chairs = RoomManager::ChairTransforms(RoomManager::ConferenceTable, 5);
  ASSERT_EQ(chairs.size(), 5u);
  // The order matters as much as the places: the near row comes first, and both rows start at x =
  // -2 and step by 1. The shorter far row is therefore not centred but leaves the place at x = 0
  // empty.
  const glm::vec3 expected[] = {{-2, -1, 0}, {-1, -1, 0}, {0, -1, 0}, {-2, 1, 0}, {-1, 1, 0}};
  for (size_t i = 0; i < chairs.size(); ++i) ExpectNear(PositionOf(chairs[i]), expected[i]);
  // Everyone faces the table.
  ExpectNear(FacingOf(chairs[0]), glm::vec3(0, 1, 0));
  // Chair 4 is the last of the far row, so it looks along -y where chair 0 looks along +y.
  ExpectNear(FacingOf(chairs[4]), glm::vec3(0, -1, 0));
}

TEST(RoomSeatingTest, RoundTableRingsTheCentreEveryThirtyDegrees) {
  // Twelve chairs at thirty degrees close the circle. Chair 3 has turned 3 * 30 = 90 degrees from
  // chair 0, which takes (0, -1.3) to (1.3, 0).
  const std::vector<glm::mat4> chairs = RoomManager::ChairTransforms(RoomManager::RoundTable, 12);
  ASSERT_EQ(chairs.size(), 12u);
  ExpectNear(PositionOf(chairs[0]), glm::vec3(0.0f, -1.3f, 0.0f));
  ExpectNear(PositionOf(chairs[3]), glm::vec3(1.3f, 0.0f, 0.0f));
  for (const glm::mat4& chair : chairs) {
    EXPECT_NEAR(glm::length(PositionOf(chair)), 1.3f, 1e-5f);
    // The table's centre is the origin, so the negated unit position is the direction from the
    // chair to the centre.
    ExpectNear(FacingOf(chair), -glm::normalize(PositionOf(chair)));
  }
}

TEST(RoomSeatingTest, TwoChairsFaceEachOtherAndNoTableSeatsNobody) {
  // The count asked for is ignored here: seven users still get two chairs.
  const std::vector<glm::mat4> two = RoomManager::ChairTransforms(RoomManager::TwoChairs, 7);
  ASSERT_EQ(two.size(), 2u);
  ExpectNear(PositionOf(two[0]), glm::vec3(0, -1, 0));
  ExpectNear(PositionOf(two[1]), glm::vec3(0, 1, 0));
  EXPECT_TRUE(RoomManager::ChairTransforms(RoomManager::NoTable, 5).empty());
  // A count of zero must give an empty list also for a table that does seat people.
  EXPECT_TRUE(RoomManager::ChairTransforms(RoomManager::ConferenceTable, 0).empty());
}

// Records what the host was told.
class RecordingCallback : public CSharpCallback {
 public:
  // Each override writes its own prefix, so a test sees which kind of call arrived as well as its
  // value.
  void PerformVoidCallback() override { calls.push_back("void"); }
  void PerformVoidCallbackStringArg(const std::string& value) override { calls.push_back("text " + value); }
  void PerformVoidCallbackIntArg(int value) override { calls.push_back("int " + std::to_string(value)); }
  // The cast to int drops the fraction, so 25.0f is recorded as "float 25" and not with six
  // decimals.
  void PerformVoidCallbackFloatArg(float value) override { calls.push_back("float " + std::to_string(int(value))); }
  std::vector<std::string> calls;
};

TEST(RoomProgressTest, HostHearsOnlyWhatItSetACallbackForAndNoCompleteOrBrokenValues) {
  RoomManager room;
  // With no callback set, the whole cycle of open, update and close must run through and leave no
  // bar behind.
  room.OpenProgressBar("Exporting");
  room.UpdateProgressBar(0.5f);
  room.CloseProgressBar();
  EXPECT_FALSE(room.HasProgressBar());

  // One recorder for each callback: a message sent to the wrong one shows up as an extra entry
  // there and a missing one here.
  RecordingCallback open, update, close, cancel;
  room.SetProgressBarCallback(&open);
  room.SetUpdateProgressBarCallback(&update);
  room.SetCloseProgressBarCallback(&close);
  room.SetSetOnProgressCancelCallback(&cancel);
  room.OpenProgressBar("Exporting");
  EXPECT_TRUE(room.HasProgressBar());
  // Only 0.25 may get through, as 0.25 * 100 = 25 percent. The full bar at 1.0, the value beyond
  // it, NaN and infinity are all dropped.
  for (float value : {0.25f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
    room.UpdateProgressBar(value);
  }
  room.SetProgressBarCancelAction(3);
  room.CloseProgressBar();
  // Whole lists are compared, so a repeated or additional call fails the test just as a missing
  // one does.
  EXPECT_EQ(open.calls, std::vector<std::string>{"text Exporting"});
  EXPECT_EQ(update.calls, std::vector<std::string>{"float 25"});
  EXPECT_EQ(cancel.calls, std::vector<std::string>{"int 3"});
  EXPECT_EQ(close.calls, std::vector<std::string>{"void"});
  EXPECT_FALSE(room.HasProgressBar());
}

TEST(RoomTVTest, ImagesOfEveryKindBecomeEightBitRGBOrRGBA) {
  struct Case {
    Raster::DataType in;
    Raster::DataType out;
  };
  // One and two channels widen to RGB8, and only sources that already have an alpha channel keep
  // one. The RGB8 and RGBA8 rows check that matching input keeps its type.
  const Case cases[] = {{Raster::R8, Raster::RGB8},       {Raster::R16, Raster::RGB8},   {Raster::RG8, Raster::RGB8},
                        {Raster::RG16, Raster::RGB8},     {Raster::RGB8, Raster::RGB8},  {Raster::RGB32, Raster::RGB8},
                        {Raster::RGBA8, Raster::RGBA8},   {Raster::RGBA16, Raster::RGBA8}, {Raster::RF, Raster::RGB8}};
  for (const Case& c : cases) {
    // Width and height differ so that a conversion swapping them would fail the size check.
    const Raster shown = RoomManager::ToDisplayable(Raster::ConstructEmpty(c.in, glm::ivec3(3, 2, 1)));
    ASSERT_TRUE(shown.Valid()) << c.in;
    EXPECT_EQ(shown.GetDataType(), c.out) << c.in;
    EXPECT_EQ(shown.GetSize(), glm::ivec3(3, 2, 1));
  }
  // A raster without data has nothing to convert, and the result must say so by being invalid.
  EXPECT_FALSE(RoomManager::ToDisplayable(Raster()).Valid());
}

TEST(RoomTVTest, SixteenBitGreyShowsItsTopByteInEveryChannel) {
  Raster grey = Raster::ConstructEmpty(Raster::R16, glm::ivec3(1, 1, 1));
  const uint16_t value = 0xAB12;
  // GetData gives bytes, so the 16-bit sample is copied in as a whole, in the machine's own byte
  // order.
  std::memcpy(grey.GetData(), &value, sizeof(value));
  const Raster shown = RoomManager::ToDisplayable(grey);
  ASSERT_TRUE(shown.Valid());
  // 0xAB12 divided by 256 is 0xAB. The low byte 0x12 is dropped, and the same byte goes to red,
  // green and blue.
  EXPECT_EQ(shown.GetData()[0], 0xAB);
  EXPECT_EQ(shown.GetData()[1], 0xAB);
  EXPECT_EQ(shown.GetData()[2], 0xAB);
}

TEST(RoomTextTest, PushedLinesCollectForTheFrameAndLongOnesAreCut) {
  RoomManager room;
  room.PushTextline("frame %d", 7);
  // The long text is passed as an argument of "%s", so the limit is tested on the formatted result
  // and not on the format string.
  room.PushTextline("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(room.GetTVText().substr(0, 8), "\nframe 7");
  // The first line is a newline and seven characters, 8 in all. The second adds its newline and
  // the 1023 characters that remain of 2000.
  EXPECT_EQ(room.GetTVText().size(), 8u + 1u + 1023u);
}

}  // namespace
