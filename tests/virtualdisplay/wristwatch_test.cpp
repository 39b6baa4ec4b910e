// The wristwatch without a model: which digit displays change as the clock
// moves on, and where the watch sits on the wrist of each controller
// family and hand.
#include "virtualdisplay/wristwatch.h"

#include <gtest/gtest.h>

#include <ctime>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/scopedenvironment.h"
#include "virtualdisplay/watchdigits.h"
#include "virtualdisplay/wristoffset.h"

namespace {

using Shown = WatchDigits::Changes;

TEST(WatchDigitsTest, OnlyTheDisplaysWhoseNumberChangedGetADigit) {
  struct Step {
    int hour;
    int minute;
    Shown expected;
  };
  const Step steps[] = {
      // After start-up the tens keep the model's own picture while they read 0.
      {9, 5, {std::nullopt, 9, std::nullopt, 5}},
      {9, 5, {}},
      {9, 6, {std::nullopt, std::nullopt, std::nullopt, 6}},
      {9, 10, {std::nullopt, std::nullopt, 1, 0}},
      {10, 10, {1, 0, std::nullopt, std::nullopt}},
      {23, 59, {2, 3, 5, 9}},
      {0, 0, {0, 0, 0, 0}},
  };
  WatchDigits digits;
  for (const Step& step : steps) {
    EXPECT_EQ(digits.Advance(step.hour, step.minute), step.expected) << step.hour << ":" << step.minute;
  }
}

TEST(WristOffsetTest, EachControllerFamilyAndHandHasItsRow) {
  struct Row {
    int type;
    glm::vec3 primary;
    glm::vec3 other;
  };
  const Row rows[] = {
      {0, {-0.03f, -0.02f, -0.01f}, {-0.03f, 0.02f, -0.01f}},
      {1, {-0.02f, -0.06f, 0.0f}, {-0.02f, 0.06f, 0.0f}},
      {2, {-0.03f, -0.15f, 0.0f}, {-0.03f, 0.15f, -0.03f}},
      {3, {-0.03f, -0.05f, 0.0f}, {-0.03f, 0.05f, 0.0f}},
      {4, {-0.02f, -0.06f, 0.0f}, {-0.02f, 0.06f, 0.0f}},
      {5, {-0.02f, -0.06f, 0.0f}, {-0.02f, 0.06f, 0.0f}},
      {-1, {-0.02f, -0.06f, 0.0f}, {-0.02f, 0.06f, 0.0f}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WristOffset(row.type, true), row.primary) << row.type;
    EXPECT_EQ(WristOffset(row.type, false), row.other) << row.type;
  }
}

class WristwatchTest : public testing::Test {
 protected:
  testing_support::FreshSettings settings_;
  Wristwatch watch_{nullptr};
};

TEST_F(WristwatchTest, TheFrameIsTheWristMovedByTheOffsetOfTheHandTheSettingNamesAtEachCall) {
  // A quarter turn about z, at (1, 2, 3): the offset's y becomes -x.
  glm::mat4 wrist = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
  wrist[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
  EXPECT_EQ(watch_.GetControllerType(), 5) << "no back end has set a type yet";
  struct Case {
    int type;
    bool primary;
    glm::vec3 position;
  };
  for (const Case& c : {Case{5, true, {1.06f, 1.98f, 3.0f}}, Case{5, false, {0.94f, 1.98f, 3.0f}},
                        Case{2, false, {0.85f, 1.97f, 2.97f}}}) {
    watch_.SetControllerType(c.type);
    ConfigManager::SetBoolVariable("isPrimaryWristHand", c.primary);
    watch_.UpdateWristTransform(wrist);
    const glm::mat4& frame = watch_.GetTransform();
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(frame[3][axis], c.position[axis], 1e-5f) << c.type << " " << c.primary << " axis " << axis;
      EXPECT_EQ(frame[axis], wrist[axis]) << "the wrist's axes are kept";
    }
    EXPECT_EQ(frame[3][3], 1.0f);
  }
}

TEST_F(WristwatchTest, WithoutAModelTheClockIsReadAndNothingIsDrawn) {
  int reads = 0;
  watch_.SetClock([&reads] {
    ++reads;
    std::tm time{};
    time.tm_hour = 12;
    time.tm_min = 34;
    return time;
  });
  watch_.Update();
  watch_.NonGUIDraw();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(watch_.GetRoot(), nullptr);
}

// A host that changes TZ while the engine runs (a user who travels, a
// teacher showing another city's time) sees the watch follow it at once.
TEST(WristwatchClockTest, TheLocalTimeFollowsTheTimeZoneInForceAtEachReading) {
  struct Zone {
    const char* tz;
    long eastMinutes;
  };
  for (const Zone& zone : {Zone{"UTC0", 0}, Zone{"<+0530>-5:30", 330}, Zone{"<-0345>3:45", -225}}) {
    testing_support::ScopedEnvironmentVariable tz("TZ", zone.tz);
    // A reading across the turn of a minute is taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t before = std::time(nullptr);
      const std::tm shown = Wristwatch::LocalTimeNow();
      if (std::time(nullptr) / 60 != before / 60) continue;
      const long minuteOfDay = ((before / 60 + zone.eastMinutes) % 1440 + 1440) % 1440;
      EXPECT_EQ(shown.tm_hour * 60L + shown.tm_min, minuteOfDay) << zone.tz;
      break;
    }
  }
}

}  // namespace
