/*
 * Pins the stored byte form of a world state and the way older, damaged and cut records are read.
 * Most tests start from a reset state, write it to bytes, sometimes change those bytes, and read
 * them into a second state whose own values show what the read replaced. The stored order is
 * global fields, then the state buffer as section count, offsets, stream length and stream, then
 * from version 31 the image's name and data. The version held in the state picks the set of fields
 * written, so a test sets it before writing. Failed reads are also checked for leaving their
 * target as it was.
 */
#include "nqframework/nqworldrecords/worldstaterecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nqframework/recordtesting.h"
#include "support/logcapture.h"

using namespace NQSerialisation;
using namespace record_testing;
using StateSync::GlobalStateRecord;
using StateSync::WorldState;
using R = GlobalStateRecord;

namespace {

// Adds up to 2792 bytes: an 8-byte section count, 32 offsets of 8 bytes, an 8-byte stream length
// and the 2520 bytes of stream that a reset state holds. A change to the buffer's defaults moves
// the last term and with it every size expected below.
constexpr size_t kFreshBufferRecord = 8 + 32 * 8 + 8 + 2520;
constexpr const char* kRefusal =
    "Cannot read this WorldState, which is from a newer version of Velquor";

// The version is set after the reset, so the other fields hold their current defaults even when
// the version is an old one. Tests of old records rely on this to put values into fields that the
// old version does not store.
WorldState ResetWorld(int32_t version = R::kCurrentVersion) {
  WorldState world;
  world.ResetToDefaults();
  world.SetField(R::Version, version);
  return world;
}

std::vector<uint8_t> WorldBytes(const WorldState& world) {
  return RecordBytes(world, [](NQ::FileHandle h, const WorldState& w) {
    Serialiser s = Serialiser::ForWriting(h);
    WriteWorldState(s, w);
  });
}

// The state passed in is the target of the read, taken by value, so fields the record lacks come
// back with that target's values. The check on remaining bytes makes each caller also prove that
// the reader consumed the record to its end.
WorldState ReadWorld(const std::vector<uint8_t>& bytes, WorldState world = ResetWorld()) {
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  ReadWorldState(s, world);
  EXPECT_EQ(RemainingBytes(s), 0u);
  return world;
}

TEST(WorldStateRecordTest, CurrentRecordLayout) {
  const auto bytes = WorldBytes(ResetWorld());
  // The total is 7985 + 2792 + 4 + 8 = 10789 bytes. The last 12 are the lengths of the empty image
  // name and the empty image, which is why they are compared with zeros at the end.
  ASSERT_EQ(bytes.size(), 7985 + kFreshBufferRecord + 4 + 8);
  // The buffer header: 32 sections, offset 0 first, 2520 bytes of stream.
  uint64_t count, size;
  std::memcpy(&count, bytes.data() + 7985, 8);
  // The stream length sits behind the 8-byte count and 32 * 8 = 256 bytes of offsets.
  std::memcpy(&size, bytes.data() + 7985 + 8 + 256, 8);
  EXPECT_EQ(count, 32u);
  EXPECT_EQ(size, 2520u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 12, bytes.end()), std::vector<uint8_t>(12, 0));
}

// Memory offset and stored position are given separately because the two layouts drift apart. A
// confetti slot takes 16 bytes in memory but 9 in the record, so the flag of slot 1 is at 16 + 8
// in memory and at 9 + 8 in the stored buffer.
struct StoredPosition {
  const char* name;
  size_t offset;         // in memory
  size_t position;       // in a stored record of version 30 or later
  uint8_t value = 0xA5;  // bools travel as 1
};

class StoredOrderTest : public testing::TestWithParam<StoredPosition> {};

TEST_P(StoredOrderTest, FieldLandsAtItsStoredPosition) {
  WorldState world = ResetWorld();
  // Only the first byte of a field is set, which is enough to find where the field begins. The
  // Version row thereby turns the version into 0xA5, or 165; this works because the state is
  // written and not read back.
  world.SetField(GetParam().offset, GetParam().value);
  EXPECT_EQ(WorldBytes(world)[GetParam().position], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoredOrderTest,
    testing::Values(
        StoredPosition{"word1", R::word1, 4},
        StoredPosition{"ProjectTransformation", R::ProjectTransformation, 8},
        StoredPosition{"Cutplanes", R::Cutplanes, 136},
        StoredPosition{"HeadTransformSlot5", R::HeadTransform + 5 * 64, 296 + 5 * 64},
        StoredPosition{"ShaderVariant", R::ShaderVariant, 6440},
        StoredPosition{"RotationPoint", R::RotationPoint, 6540},
        StoredPosition{"Version", R::Version, 6552},
        StoredPosition{"ConfettiSlot1Flag", R::ConfettiBuffer + 16 + 8, 6853 + 9 + 8, 1},
        StoredPosition{"IsRoomOn", R::IsRoomOn, 7141, 1},
        StoredPosition{"PartyMode", R::PartyMode, 7183},
        StoredPosition{"MVDTransformation", R::MVDTransformation, 7287},
        StoredPosition{"CutMeshes", R::CutMeshes, 7376, 1},
        StoredPosition{"MultiTrackingHash", R::MultiTrackingHash, 7393},
        StoredPosition{"UserAudioBufferMeans", R::UserAudioBufferMeans, 7493},
        StoredPosition{"MVDSource", R::MVDSource, 7750},
        StoredPosition{"IsShowingMasks", R::IsShowingMasks, 7815},
        StoredPosition{"SpinData", R::SpinData, 7819, 1},
        StoredPosition{"CutplaneAngleOffset", R::CutplaneAngleOffset, 7820},
        StoredPosition{"HardwareType", R::HardwareType, 7948},
        StoredPosition{"MenuPanelVisibility", R::MenuPanelVisibility, 7980},
        StoredPosition{"IsPassthroughModeEnabled", R::IsPassthroughModeEnabled, 7984, 1}),
    [](const auto& info) { return info.param.name; });

TEST(WorldStateRecordTest, EveryStoredFieldRoundTrips) {
  WorldState world = ResetWorld();
  auto* record = static_cast<uint8_t*>(world.MutableGlobalBytes());
  for (size_t i = 0; i < R::kSize; ++i) {
    // The version must keep its real value: the pattern would select another set of fields or make
    // the reader refuse the record.
    if (i >= R::Version && i < R::Version + 4) continue;
    // Neighbouring bytes get different values, so a shifted or swapped field shows up. The value
    // wraps at 256: offset 36 gives 253 and offset 37 gives 260, stored as 4.
    record[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  // Bools travel as 0 or 1, and confetti padding and UseHighestTagOpacity are
  // not stored: give them values a round trip keeps.
  for (size_t offset :
       {R::ShouldClearWhiteboard, R::IsRoomOn, R::RoiLocked, R::UseAutoBrightness, R::OverlapMasks,
        R::CutMeshes, R::IsMoviePlaying, R::IsAttachedMoviePlaying, R::IsMirrorModeEnabled,
        R::IsRayCasterSaved, R::SpinData, R::IsPassthroughModeEnabled}) {
    record[offset] = 1;
  }
  // One byte for each of 32 users, set to 1 for the same reason as the bools above.
  std::memset(record + R::InactiveUsers, 1, 32);
  for (int slot = 0; slot < 32; ++slot) {
    // Byte 8 of a slot is its stored flag and bytes 9 to 15 are padding. The padding must be zero
    // here because the read leaves it as it is in the freshly reset target.
    record[R::ConfettiBuffer + 16 * slot + 8] = 0;
    std::memset(record + R::ConfettiBuffer + 16 * slot + 9, 0, 7);
  }
  record[R::UseHighestTagOpacity] = 0;
  // The copy is taken after the adjustments above, so it holds what the read must return and not
  // the raw pattern.
  const std::vector<uint8_t> expected(record, record + R::kSize);

  const WorldState read = ReadWorld(WorldBytes(world));
  const auto* readRecord = static_cast<const uint8_t*>(read.GlobalBytes());
  EXPECT_EQ(std::vector<uint8_t>(readRecord, readRecord + R::kSize), expected);
}

TEST(WorldStateRecordTest, UseHighestTagOpacityIsNotStored) {
  WorldState world = ResetWorld();
  world.SetField(R::UseHighestTagOpacity, uint8_t{1});
  EXPECT_EQ(ReadWorld(WorldBytes(world)).GetField<uint8_t>(R::UseHighestTagOpacity), 0);
}

// HardwareType and SkyboxID are set to values that a version 1 record has no room for, so they
// must come back as the reset target's 6 and -1. ShaderVariant, stored at 6440, lies before the
// end of that record and keeps its 4.
TEST(WorldStateRecordTest, VersionOneRecordKeepsLaterDefaults) {
  WorldState world = ResetWorld(1);
  world.SetField(R::HardwareType, int8_t{2});
  world.SetField(R::SkyboxID, int32_t{9});
  world.SetField(R::ShaderVariant, int32_t{4});
  const auto bytes = WorldBytes(world);
  // Version is the last field of a version 1 record: it starts at 6552 and takes 4 bytes, giving
  // 6556.
  EXPECT_EQ(bytes.size(), 6556 + kFreshBufferRecord) << "no name and no image";
  const WorldState read = ReadWorld(bytes);
  EXPECT_EQ(read.GetField<int32_t>(R::Version), 1);
  EXPECT_EQ(read.GetField<int32_t>(R::ShaderVariant), 4);
  EXPECT_EQ(read.GetField<int32_t>(R::SkyboxID), -1);
  EXPECT_EQ(read.GetField<int8_t>(R::HardwareType), 6);
  EXPECT_EQ(read.GetField<int32_t>(R::IsShowingMasks), 60);
}

// Pairs a record version with the number of bytes its global fields take, without the state
// buffer, name or image.
struct VersionLength {
  int32_t version;
  size_t globalBytes;
};

class VersionLengthTest : public testing::TestWithParam<VersionLength> {};

TEST_P(VersionLengthTest, RecordIsWrittenBackWithItsOwnFieldSet) {
  const auto bytes = WorldBytes(ResetWorld(GetParam().version));
  // Versions 30 and 31 store the same 7985 bytes of global fields and differ only in these 12
  // bytes for the empty name and image. The whole records are therefore 10777 and 10789 bytes
  // long.
  const size_t tail = GetParam().version >= 31 ? 12 : 0;
  EXPECT_EQ(bytes.size(), GetParam().globalBytes + kFreshBufferRecord + tail);
  const WorldState read = ReadWorld(bytes);
  EXPECT_EQ(read.GetField<int32_t>(R::Version), GetParam().version);
  // Reading keeps the record's own version in the state, so a second write produces the old layout
  // again, byte for byte, and does not upgrade it.
  EXPECT_EQ(WorldBytes(read), bytes);
}

// StoredGlobalStateBytes gives the length without writing anything, so it has to change together
// with the writer whenever a version gains fields.
TEST_P(VersionLengthTest, StoredBytesCountTheSameFieldSet) {
  EXPECT_EQ(StoredGlobalStateBytes(GetParam().version), GetParam().globalBytes);
}

// A length here is also the stored position where the next version's fields begin. Version 29 ends
// at 7984, for example, and version 30 adds the one byte of IsPassthroughModeEnabled there.
INSTANTIATE_TEST_SUITE_P(Versions, VersionLengthTest,
                         testing::Values(VersionLength{1, 6556}, VersionLength{2, 6684},
                                         VersionLength{7, 7141}, VersionLength{17, 7393},
                                         VersionLength{20, 7460}, VersionLength{27, 7820},
                                         VersionLength{28, 7980}, VersionLength{29, 7984},
                                         VersionLength{30, 7985}, VersionLength{31, 7985}));

TEST(WorldStateRecordTest, VersionSeventeenKeepsTheDefaultsOfLaterFields) {
  WorldState world = ResetWorld(17);
  world.SetField(R::TimepointID, uint32_t{5});
  world.SetField(R::IsShowingMasks, int32_t{1});
  // The image is given data on purpose: records before version 31 do not store it, so the read
  // state must have an empty one.
  world.GetSupplementalImage().Write("img", 3);
  const WorldState read = ReadWorld(WorldBytes(world));
  EXPECT_EQ(read.GetField<uint32_t>(R::TimepointID), 5u);
  EXPECT_EQ(read.GetField<int32_t>(R::IsShowingMasks), 60);
  // The last of 32 one-byte entries, so the default is checked at the far end of the array too.
  EXPECT_EQ(read.GetField<int8_t>(R::HardwareType + 31), 6);
  EXPECT_EQ(read.GetSupplementalImage().GetSize(), 0u);
}

TEST(WorldStateRecordTest, StateBufferNameAndImageRoundTrip) {
  WorldState world = ResetWorld();
  world.GetStateBuffer().SetString(StateBuffer::OpenedProject, "brain");
  world.GetStateBuffer().SetLabels(StateBuffer::Labels, {{{1, 1, 1}, "cell", 1.0f}});
  world.SetSupplementalImageName("slide.png");
  world.GetSupplementalImage().Write("PNGDATA", 7);
  const WorldState read = ReadWorld(WorldBytes(world));
  std::string opened;
  read.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "brain");
  // Equal offsets show that every section, the labels among them, kept its place and length,
  // although only the project name is decoded here.
  EXPECT_EQ(read.GetStateBuffer().m_sectionOffsets, world.GetStateBuffer().m_sectionOffsets);
  EXPECT_EQ(read.GetSupplementalImageName(), "slide.png");
  EXPECT_EQ(BytesOf(read.GetSupplementalImage()), BytesOf(world.GetSupplementalImage()));
}

// A record with fewer sections than the current 32 is accepted. The absent ones take the last
// stored offset, so sections 30 and 31 both get the offset of section 29.
TEST(WorldStateRecordTest, ShortSectionCountFillsTheLastOffsets) {
  WorldState world = ResetWorld(30);
  auto bytes = WorldBytes(world);
  // Rewrite the buffer as 30 sections: drop the offsets of sections 30, 31.
  const size_t header = 7985;
  uint64_t thirty = 30;
  std::memcpy(bytes.data() + header, &thirty, 8);
  // Removes 16 bytes, from 7985 + 8 + 240 = 8233 up to 8249. The stream length and stream move up
  // behind the shorter table, where a reader that goes by the stored count finds them.
  bytes.erase(bytes.begin() + header + 8 + 30 * 8, bytes.begin() + header + 8 + 32 * 8);
  const WorldState read = ReadWorld(bytes);
  const auto& offsets = read.GetStateBuffer().m_sectionOffsets;
  EXPECT_EQ(offsets[30], offsets[29]);
  EXPECT_EQ(offsets[31], offsets[29]);
}

// A record of the current version with its buffer header changed by `edit`.
std::vector<uint8_t> EditedRecord(const std::function<void(std::vector<uint8_t>&)>& edit) {
  auto bytes = WorldBytes(ResetWorld());
  edit(bytes);
  return bytes;
}

// Overwrites eight bytes in place in the machine's byte order and checks no bounds, so `at` + 8
// must lie within the record.
void PutU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  std::memcpy(bytes.data() + at, &value, 8);
}

struct RefusedCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> edit;
};

class RefusedWorldStateTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedWorldStateTest, IsRefusedAndNothingIsApplied) {
  testing_support::LogCapture log;
  const auto bytes = EditedRecord(GetParam().edit);
  // The target gets a global field and a buffer section of its own, so that a read which applied
  // only one part before refusing would be noticed.
  WorldState target = ResetWorld();
  target.SetField(R::SkyboxID, int32_t{42});
  target.GetStateBuffer().SetString(StateBuffer::OpenedProject, "mine");
  // ReadWorld does not serve here: it works on its own copy of the target, which would be lost
  // when the read throws.
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  EXPECT_EQ(ThrownMessage([&] { ReadWorldState(s, target); }), kRefusal);
  EXPECT_TRUE(log.Contains(kRefusal));
  EXPECT_EQ(target.GetField<int32_t>(R::SkyboxID), 42);
  std::string opened;
  target.GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
  EXPECT_EQ(opened, "mine");
}

// Each edit breaks one rule: the version must be known, the count must be 1 to 32, offsets must
// lie within the 2520-byte stream and must not decrease. The huge count also covers arithmetic, as
// eight times that number does not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Records, RefusedWorldStateTest,
    testing::Values(
        RefusedCase{"NewerVersion", [](auto& b) { b[R::Version] = 32; }},
        RefusedCase{"ThirtyThreeSections", [](auto& b) { PutU64(b, 7985, 33); }},
        RefusedCase{"HugeSectionCount", [](auto& b) { PutU64(b, 7985, ~uint64_t{0}); }},
        RefusedCase{"NoSections", [](auto& b) { PutU64(b, 7985, 0); }},
        RefusedCase{"OffsetOutsideTheStream", [](auto& b) { PutU64(b, 7985 + 8 + 31 * 8, 9999); }},
        RefusedCase{"DecreasingOffsets", [](auto& b) { PutU64(b, 7985 + 8 + 5 * 8, 1); }}),
    [](const auto& info) { return info.param.name; });

// A state whose buffer has the right shape but a section that does not
// decode (the users' names as one name of 2 GB): narrations, key frames and
// exercise scenes read states from files, and the application reads every
// section each frame, so the state is refused whole.
TEST(WorldStateRecordTest, ASectionThatDoesNotReadIsRefusedAndLeavesTheTarget) {
  WorldState world = ResetWorld();
  StateBuffer& buffer = world.GetStateBuffer();
  const uint32_t lie[2] = {1, 0x7F000000u};
  // Makes a section of exactly eight bytes, a 4-byte length and 8 - 4 = 4 characters. The next
  // line overwrites them with a count of one name and a name length of 0x7F000000, so the offsets
  // stay valid and only decoding can fail.
  buffer.SetString(StateBuffer::UserNames, std::string(sizeof lie - sizeof(int32_t), ' '));
  std::memcpy(buffer.m_data.GetPointer() + buffer.m_sectionOffsets[StateBuffer::UserNames], lie, sizeof lie);
  const auto bytes = WorldBytes(world);
  WorldState target = ResetWorld();
  target.SetField(R::SkyboxID, int32_t{42});
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  EXPECT_EQ(ThrownMessage([&] { ReadWorldState(s, target); }),
            "IO Error. Failed on Read of world-state section " + std::to_string(StateBuffer::UserNames));
  EXPECT_EQ(target.GetField<int32_t>(R::SkyboxID), 42);
}

TEST(WorldStateRecordTest, CutRecordThrowsAndLeavesTheTarget) {
  auto bytes = WorldBytes(ResetWorld());
  // The cuts fall in different parts: inside the first field, among the fields after Version,
  // inside the offset table (100 bytes after its count begins), and one byte before the end, in
  // the image's length.
  for (size_t length : {size_t{3}, size_t{6600}, size_t{7985 + 100}, bytes.size() - 1}) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
    WorldState target = ResetWorld();
    target.SetField(R::SkyboxID, int32_t{42});
    Serialiser s = Serialiser::ForReading(HandleOver(cut));
    EXPECT_NE(ThrownMessage([&] { ReadWorldState(s, target); }), "") << length;
    EXPECT_EQ(target.GetField<int32_t>(R::SkyboxID), 42);
  }
}

TEST(WorldStateRecordTest, StreamLengthBeyondTheRecordThrows) {
  // The offsets stay valid and only the length is wrong, at 2 to the power of 50 bytes. This
  // counts as a failed read and not as a newer version, so the message differs from kRefusal. It
  // is compared whole, including the line number it names.
  const auto bytes = EditedRecord([](auto& b) { PutU64(b, 7985 + 8 + 256, uint64_t{1} << 50); });
  WorldState target = ResetWorld();
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  EXPECT_EQ(ThrownMessage([&] { ReadWorldState(s, target); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
}

}  // namespace
