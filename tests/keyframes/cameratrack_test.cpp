// The camera track: its record in the project database as another program
// reads it, loading damaged records, and the pose it applies to a Core.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core.h"
#include "keyframes/cameratrack.h"
#include "keyframes/keyinterpolation.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projectfileio/dbaccessor.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

namespace {

// Rotation by `angle` radians about the y axis comes first and the translation last, so the
// matrix's fourth column is `position` to the bit. The exact position comparisons in the tests
// below rest on that order.
glm::mat4 KeyFrameCameraPose(const glm::vec3& position, float angle) {
  return glm::translate(glm::mat4(1.0f), position) * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 1, 0));
}

// The hex of the value stored under `key` in the closed project's metadata,
// read with Debian's LevelDB binding.
std::string StoredKeyFrameHex(const boost::filesystem::path& project, const std::string& key) {
  // The metadata folder lies beside the project file: for path.vqg it is path_metadata.
  const boost::filesystem::path folder = project.parent_path() / (project.stem().string() + "_metadata");
  // The script goes to the shell in single quotes, so its Python may use double quotes only. With
  // create_if_missing=False a wrong folder fails instead of yielding a new empty database, in
  // which every key would look deleted.
  const std::string script =
      "import plyvel, sys\n"
      "db = plyvel.DB(sys.argv[1], create_if_missing=False)\n"
      "value = db.get(sys.argv[2].encode())\n"
      "print(\"missing\" if value is None else value.hex())\n"
      "db.close()\n";
  // Python's print ends the hex with a newline, which must go before callers compare the text or
  // its length.
  std::string output =
      testing_support::CommandOutput("/usr/bin/python3 -c '" + script + "' '" + folder.string() + "' '" + key + "'");
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Both entries of the duplicate-time record use this time, so they compete for one place in the
// track.
constexpr int32_t kTwiceStoredTime = 400;

// Bytes appear in memory order as two lowercase digits each, the form Python's bytes.hex() prints.
// On a little-endian machine the int32 250 becomes fa000000.
std::string KeyFrameHexOf(const void* data, size_t size) {
  std::string hex;
  // Room for two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    // Without the unsigned type a byte such as 0xfa could be sign-extended to fffffffa, and the
    // three-character buffer would cut that down to ff.
    std::snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(data)[i]);
    hex += digits;
  }
  return hex;
}

// The object's raw bytes are taken, so T must have no padding or pointers. The int32_t values
// passed here give 4 bytes each.
template <typename T>
std::string KeyFrameHexOfValue(const T& value) {
  return KeyFrameHexOf(&value, sizeof value);
}

// Two key frames go in through the track, and the stored bytes are compared whole with a record
// built by hand. A change in field order, width or default value therefore fails here, before it
// could break other readers of the database.
TEST(CameraTrackStorageTest, AnotherProgramReadsTheRecordAsCountTimesSixteenFloatsAndHolds) {
  testing_support::TempFolder folder;
  const boost::filesystem::path project = folder / "path.vqg";
  {
    // The accessor lives in its own block so that it is gone before Python opens the folder:
    // LevelDB lets only one process at a time hold a database.
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(project);
    CameraTrack track(nullptr);
    track.InjectDB(db);
    track.AddKeyFrame(0, 250, KeyFrameCameraPose(glm::vec3(1.0f, 2.0f, 3.0f), 0.0f));
    track.AddKeyFrame(3000, 0, KeyFrameCameraPose(glm::vec3(-4.0f, 5.0f, 6.5f), glm::radians(90.0f)));
  }
  const std::string stored = StoredKeyFrameHex(project, "default::cameraValueTrack");
  // An entry takes 4 + 16 * 4 + 4 = 72 bytes, so the count and two entries make 4 + 2 * 72 = 148
  // bytes, at two hex digits each. The text "missing" would stop the test here too.
  ASSERT_EQ(stored.size(), 2u * 148u) << stored;
  const glm::quat quarterTurn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  std::string expected = KeyFrameHexOfValue(int32_t{2});
  const auto entry = [&](int32_t time, const glm::vec3& position, const glm::quat& q, int32_t hold) {
    // Two groups of eight floats: position, rotation as x, y, z, w, and scale. A camera key frame
    // fills the first group's position and rotation; the second group keeps zeros, the identity
    // rotation and scale 1.
    const float floats[16] = {position.x, position.y, position.z, q.x, q.y, q.z, q.w, 1.0f,
                              0.0f,       0.0f,       0.0f,       0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    return KeyFrameHexOfValue(time) + KeyFrameHexOf(floats, sizeof floats) + KeyFrameHexOfValue(hold);
  };
  // glm::quat's constructor takes w first, so this identity is stored as 0, 0, 0, 1.
  expected += entry(0, glm::vec3(1.0f, 2.0f, 3.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 250);
  // The rotation's floats are those of the matrix's own conversion.
  const KeyTransform second = DecomposeTransform(KeyFrameCameraPose(glm::vec3(-4.0f, 5.0f, 6.5f), glm::radians(90.0f)));
  // A quaternion and its negative describe the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::abs(glm::dot(second.rotation, quarterTurn)), 1.0f, 1e-6f);
  expected += entry(3000, glm::vec3(-4.0f, 5.0f, 6.5f), second.rotation, 0);
  EXPECT_EQ(stored, expected);
}

TEST(CameraTrackStorageTest, InjectingReloadsTheTrackAndDropsTheObsoleteRecordEvenWithoutAPath) {
  testing_support::TempFolder folder;
  const boost::filesystem::path project = folder / "reload.vqg";
  {
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(project);
    // These bytes sit under the older key. The first track injected below must stay empty, so they
    // are not taken for key frames, and the key must be gone at the end.
    db.Put("default::cameraTrack", "old bytes");
    CameraTrack empty(nullptr);
    empty.InjectDB(db);
    EXPECT_THAT(empty.GetKeyFrameTimes(), IsEmpty());
    CameraTrack writer(nullptr);
    writer.InjectDB(db);
    writer.AddKeyFrame(100, 10, KeyFrameCameraPose(glm::vec3(1.0f), 0.3f));
    writer.AddKeyFrame(900, 0, KeyFrameCameraPose(glm::vec3(2.0f), 0.6f));
    // A move has to reach the database as well: the reader below finds 1200 with hold 5, and no
    // key frame at 900.
    ASSERT_TRUE(writer.MoveKeyFrame(900, 1200, 5));
    CameraTrack reader(nullptr);
    reader.InjectDB(db);
    EXPECT_THAT(reader.GetKeyFrameTimes(), ElementsAre(Pair(100, 10), Pair(1200, 5)));
    // The pose travels with its key frame when the time changes.
    EXPECT_EQ(reader.Evaluate(1200).position, glm::vec3(2.0f));
    // A track without a database keeps its changes to itself.
    CameraTrack detached(nullptr);
    detached.AddKeyFrame(0, 0, glm::mat4(1.0f));
    // Deleting everything removes the record itself instead of storing a count of 0, which is why
    // the key reads as "missing" afterwards.
    EXPECT_TRUE(writer.DeleteAllKeyFrames());
  }
  EXPECT_EQ(StoredKeyFrameHex(project, "default::cameraTrack"), "missing");
  EXPECT_EQ(StoredKeyFrameHex(project, "default::cameraValueTrack"), "missing");
}

TEST(CameraTrackStorageTest, DamagedRecordLeavesTheTrackEmptyWithTheReasonAndIsKeptAsideForAChange) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "damaged.vqg");
  CameraTrack writer(nullptr);
  writer.InjectDB(db);
  writer.AddKeyFrame(0, 0, glm::mat4(1.0f));
  writer.AddKeyFrame(500, 0, glm::mat4(1.0f));
  std::string bytes;
  ASSERT_TRUE(db.Get("default::cameraValueTrack", bytes));
  // The offsets used below hold only for this layout of a count and two 72-byte entries.
  ASSERT_EQ(bytes.size(), 148u);
  // Only the leading count changes in the copy; the two entries behind it stay as they were.
  const auto counting = [&bytes](int32_t count) {
    std::string record = bytes;
    std::memcpy(record.data(), &count, sizeof count);
    return record;
  };
  // The second entry's time (after the count and the first entry) and its
  // hold (after its time and 16 floats).
  const auto secondEntry = [&bytes](int32_t time, int32_t hold) {
    // The second entry starts at 4 + 72 = 76 with its time. Its hold follows at 76 + 4 + 64 = 144,
    // the last four bytes of the record.
    std::string record = bytes;
    std::memcpy(record.data() + 4 + 72, &time, sizeof time);
    std::memcpy(record.data() + 4 + 72 + 4 + 64, &hold, sizeof hold);
    return record;
  };
  // Each record is paired with the reason the log must give. A count of 3 runs out of bytes, while
  // a count of 1 leaves 148 - 76 = 72 unread. The hold of -16777216 is a 0 whose top byte became
  // 0xff. The 40-byte record breaks off after eight of the first entry's floats.
  const std::pair<std::string, std::string> cases[] = {
      {counting(3), "IO Error. Failed on ReadInt in NQSerialisation.h line 191"},
      // A count below its entries would drop the later ones without a word,
      // and the next change would store the track without them.
      {counting(1), "the record holds more than its count of 1 key frames: 72 bytes are left over"},
      {counting(-1), "the record counts -1 key frames"},
      {bytes + "x", "the record holds more than its count of 2 key frames: 1 bytes are left over"},
      // A flipped byte in a time or hold: a span the timeline cannot hold.
      {secondEntry(2130707432, 0), "a key frame at 2130707432 ms holding 0 ms lies outside the timeline"},
      {secondEntry(500, -16777216), "a key frame at 500 ms holding -16777216 ms lies outside the timeline"},
      {secondEntry(-500, 0), "a key frame at -500 ms holding 0 ms lies outside the timeline"},
      {bytes.substr(0, 2), "IO Error. Failed on ReadInt in NQSerialisation.h line 191"},
      {bytes.substr(0, 40), "IO Error. Failed on Read"},
  };
  for (const auto& [record, reason] : cases) {
    // All cases share one database, so each round overwrites the record that the previous round's
    // change stored.
    db.Put("default::cameraValueTrack", record);
    CameraTrack track(nullptr);
    track.AddKeyFrame(7000, 0, glm::mat4(1.0f));  // what a previous project left in memory
    // The capture has to exist before InjectDB, which is the call that logs the reason.
    testing_support::LogCapture log;
    track.InjectDB(db);
    EXPECT_THAT(track.GetKeyFrameTimes(), IsEmpty()) << record.size();
    EXPECT_THAT(log.Text(), HasSubstr("Key frames of this project could not be read: " + reason)) << record.size();
    std::string kept;
    // Loading alone must leave the damaged bytes where they are; only the next change may replace
    // them.
    ASSERT_TRUE(db.Get("default::cameraValueTrack", kept));
    EXPECT_EQ(kept, record);
    // This first change copies the unreadable record to the ".damaged" key and stores the new
    // track under the usual one.
    track.AddKeyFrame(10, 0, glm::mat4(1.0f));
    ASSERT_TRUE(db.Get("default::cameraValueTrack.damaged", kept));
    EXPECT_EQ(kept, record);
    // A fresh track sees only the new key frame, so nothing of the damaged record was merged in.
    CameraTrack reread(nullptr);
    reread.InjectDB(db);
    EXPECT_THAT(reread.GetKeyFrameTimes(), ElementsAre(Pair(10, 0)));
  }
}

// A stored camera entry: its time, the 16 floats, its hold.
std::string StoredCameraEntry(int32_t time, const std::array<float, 16>& floats, int32_t hold) {
  // The fields are appended without padding, 4 + 64 + 4 = 72 bytes in the machine's own byte
  // order, to match what the track reads.
  std::string bytes(reinterpret_cast<const char*>(&time), sizeof time);
  bytes.append(reinterpret_cast<const char*>(floats.data()), sizeof(float) * floats.size());
  bytes.append(reinterpret_cast<const char*>(&hold), sizeof hold);
  return bytes;
}

std::string StoredCameraCount(int32_t count) {
  return std::string(reinterpret_cast<const char*>(&count), sizeof count);
}

TEST(CameraTrackStorageTest, ARecordHoldingATimeTwiceKeepsTheLaterEntry) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "twice.vqg");
  const auto entry = [](float x, int32_t hold) {
    return StoredCameraEntry(kTwiceStoredTime, {x, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1}, hold);
  };
  // The two entries differ in x and in hold, so the checks show that the later one replaces both.
  // The count of 2 is still valid although one key frame remains.
  db.Put("default::cameraValueTrack", StoredCameraCount(2) + entry(1.0f, 10) + entry(2.0f, 20));
  CameraTrack track(nullptr);
  track.InjectDB(db);
  EXPECT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(kTwiceStoredTime, 20)));
  EXPECT_EQ(track.Evaluate(kTwiceStoredTime).position, glm::vec3(2.0f, 0.0f, 0.0f));
}

// Another program's record: rotations of any length, a float flipped into
// not a number.
TEST(CameraTrackStorageTest, StoredPosesGetUnitRotationsAndOnesNotFiniteTheDefaultPose) {
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "poses.vqg");
  // The first entry's rotations have lengths 2 and 3 and must be scaled to 1. The second entry's
  // have length 0 and no direction to keep. The third has a NaN in its position and an infinity in
  // its second rotation.
  db.Put("default::cameraValueTrack",
         StoredCameraCount(3) + StoredCameraEntry(0, {1, 2, 3, 0, 0, 0, 2, 1, 0, 0, 0, 0, 3, 0, 0, 1}, 0) +
             StoredCameraEntry(1000, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 0) +
             StoredCameraEntry(2000, {std::nanf(""), 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, INFINITY, 0, 0, 1, 1}, 0));
  CameraTrack track(nullptr);
  testing_support::LogCapture log;
  track.InjectDB(db);
  ASSERT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(0, 0), Pair(1000, 0), Pair(2000, 0)));
  const KeyTransform first = track.Evaluate(0);
  EXPECT_EQ(first.position, glm::vec3(1, 2, 3));
  EXPECT_EQ(first.rotation, glm::quat(1, 0, 0, 0));
  // With w first, this is the stored 0, 3, 0, 0 brought to length 1.
  EXPECT_EQ(first.rotation2, glm::quat(0, 0, 1, 0));
  EXPECT_EQ(track.Evaluate(1000).rotation, glm::quat(1, 0, 0, 0)) << "length 0: the identity";
  EXPECT_EQ(track.Evaluate(1000).rotation2, glm::quat(1, 0, 0, 0));
  // One bad float costs the whole pose, not just its own field, yet the key frame keeps its time
  // and hold in the list.
  const KeyTransform lost = track.Evaluate(2000);
  EXPECT_EQ(lost.position, glm::vec3(0.0f));
  EXPECT_EQ(lost.rotation2, glm::quat(1, 0, 0, 0));
  EXPECT_THAT(log.Text(), HasSubstr("The key frame at 2000 ms holds values that are not finite numbers; it takes "
                                    "the default pose."));
  // Halfway between the zero-length and the non-finite entry, a leftover NaN would spread into the
  // result. EXPECT_NEAR would then fail, as comparisons with NaN are false.
  const glm::quat between = track.Evaluate(1500).rotation;
  EXPECT_NEAR(glm::length(between), 1.0f, 1e-6f);
}

TEST(CameraTrackTest, TakesThePoseOfTheMatrixWithoutItsScaleAndRefusesWorldStateRecording) {
  CameraTrack track(nullptr);
  track.AddKeyFrame(0, 0, KeyFrameCameraPose(glm::vec3(1, 2, 3), 0.5f) * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f)));
  const KeyTransform value = track.Evaluate(0);
  EXPECT_EQ(value.position, glm::vec3(1, 2, 3));
  EXPECT_NEAR(std::abs(glm::dot(value.rotation, glm::angleAxis(0.5f, glm::vec3(0, 1, 0)))), 1.0f, 1e-6f);
  EXPECT_EQ(value.scale, 1.0f);
  testing_support::LogCapture log;
  // The bool selects the overload that records the world state. A camera track only logs this, and
  // no key frame appears at 100.
  track.AddKeyFrame(100, 0, true);
  EXPECT_THAT(log.Text(), HasSubstr("Attempt to use not implemented keyframe addition."));
  EXPECT_THAT(log.Text(), HasSubstr("itrack"));
  EXPECT_THAT(track.GetKeyFrameTimes(), ElementsAre(Pair(0, 0)));
}

// The pose a user saved is the pose shown at its key frame's time, to the
// bit, also where a move starts from it.
TEST(CameraTrackTest, AKeyFramesTimeGivesItsPoseExactly) {
  CameraTrack track(nullptr);
  const glm::mat4 saved = KeyFrameCameraPose(glm::vec3(1.1f, -2.3f, 0.7f), 0.9f);
  track.AddKeyFrame(0, 0, KeyFrameCameraPose(glm::vec3(-3.0f, 0.4f, 2.0f), -0.2f));
  track.AddKeyFrame(3000, 500, saved);
  track.AddKeyFrame(7000, 0, KeyFrameCameraPose(glm::vec3(5.0f, 1.0f, -1.0f), 1.7f));
  const KeyTransform stored = track.Evaluate(3000);
  // Start, middle and last millisecond of the hold, 3000 + 500 = 3500. The last is also where the
  // move to 7000 begins, and it must still give the stored pose without interpolation rounding.
  for (const int32_t time : {3000, 3250, 3500}) {
    const KeyTransform shown = track.Evaluate(time);
    EXPECT_EQ(shown.position, glm::vec3(saved[3])) << time;
    EXPECT_EQ(shown.rotation, stored.rotation) << time;
  }
  // One millisecond past the hold the position must differ, or a track that never moves would pass
  // the checks above.
  EXPECT_NE(track.Evaluate(3501).position, glm::vec3(saved[3])) << "then it moves";
}

TEST(CameraTrackTest, EvaluatesTheSplineBetweenTwoKeyFramesAtHalfway) {
  CameraTrack track(nullptr);
  track.AddKeyFrame(0, 0, KeyFrameCameraPose(glm::vec3(0.0f), 0.0f));
  track.AddKeyFrame(3000, 0, KeyFrameCameraPose(glm::vec3(4.0f, 0.0f, 0.0f), 0.0f));
  // With only two key frames the outer control points repeat the ends, giving 0, 0, 4, 4. The
  // parameter is 1500 / 3000 = 0.5.
  const glm::vec3 expected =
      CatmullRomVec3(glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(4.0f, 0, 0), glm::vec3(4.0f, 0, 0), 0.5f);
  EXPECT_EQ(track.Evaluate(1500).position, expected);
  // These two bounds make sure the expected value is a point between the ends, so the equality
  // above proves real interpolation.
  EXPECT_GT(expected.x, 0.0f);
  EXPECT_LT(expected.x, 4.0f);
  // Times before the first or after the last key frame give that key frame's pose.
  EXPECT_EQ(track.Evaluate(-50).position, glm::vec3(0.0f));
  EXPECT_EQ(track.Evaluate(9000).position, glm::vec3(4.0f, 0, 0));
  EXPECT_EQ(track.GetEndTime(), 3000);
}

// GoogleTest builds a new fixture for each test, so camera and world changes don't carry over. The
// tracks keep a pointer to the Core and, as locals of the test body, are destroyed before it.
class CameraTrackCoreTest : public testing::Test {
 protected:
  Core core_{glm::ivec2(96, 96), true, false};
};

TEST_F(CameraTrackCoreTest, EmptyTrackLooksDownMinusZFromTheOriginAndDrawsNothing) {
  CameraTrack track(&core_);
  // Camera and world start away from the default pose, so the checks pass only if SetTime really
  // applies it.
  core_.GetCamera()->SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
  core_.GetVRWorldTransform()->SetPosition(glm::vec3(5.0f));
  track.SetTime(1000);
  const glm::vec3 direction = core_.GetCamera()->GetDirection();
  EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
  EXPECT_NEAR(direction.y, 0.0f, 1e-6f);
  EXPECT_NEAR(direction.z, -1.0f, 1e-6f);
  EXPECT_EQ(core_.GetVRWorldTransform()->GetPosition(), glm::vec3(0.0f));
}

TEST_F(CameraTrackCoreTest, PoseTurnsTheWorldToItsHeadingUnlessItLooksStraightUpOrDown) {
  CameraTrack track(&core_);
  // -Z turned a quarter about X, then a quarter about Z, looks along -X.
  track.AddKeyFrame(0, 0, KeyFrameCameraPose(glm::vec3(1, 2, 3), 0.0f) *
                              glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1)) *
                              glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
  // An arbitrary starting value that shows whether SetTime writes the rotation: here it must
  // change, in the second half it must stay.
  core_.GetVRWorldTransform()->SetRotation(0.25f);
  track.SetTime(0);
  const glm::vec3 direction = core_.GetCamera()->GetDirection();
  // The heading is the angle of the view direction in the x-y plane, here that of -X.
  EXPECT_NEAR(std::atan2(direction.y, direction.x), core_.GetVRWorldTransform()->GetRotation(), 1e-5f);
  EXPECT_NE(core_.GetVRWorldTransform()->GetRotation(), 0.25f);
  EXPECT_EQ(core_.GetVRWorldTransform()->GetPosition(), glm::vec3(1, 2, 3));

  // A view along the z axis has no x or y part, so there is no heading to take and the world's
  // earlier rotation must survive.
  CameraTrack upwards(&core_);
  // Half a turn about X, exactly: it looks along +Z.
  const glm::mat4 halfTurn(glm::vec4(1, 0, 0, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, -1, 0), glm::vec4(0, 0, 0, 1));
  // The matrix is written out because a computed half turn would leave a tiny y from rounding, and
  // with it a meaningless heading.
  upwards.AddKeyFrame(0, 0, halfTurn);
  // The first track has already turned the world, so the marker value is set again.
  core_.GetVRWorldTransform()->SetRotation(0.25f);
  upwards.SetTime(0);
  EXPECT_NEAR(core_.GetCamera()->GetDirection().z, 1.0f, 1e-6f);
  EXPECT_EQ(core_.GetVRWorldTransform()->GetRotation(), 0.25f);
}

}  // namespace
