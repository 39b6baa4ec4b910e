/*
 * Checks the larger records built on the basic values: lists and maps of scene state, audio
 * buffers, rasters, cards and packet headers. A table of sizes catches a field that is added,
 * dropped or padded, while comparisons with hand-built bytes fix the order and offsets. Round
 * trips then show which fields come back and which are deliberately not stored. The remaining
 * tests feed short or impossible records and check whether reading throws, stops early or leaves
 * the target as it was.
 */
#include "nqframework/nqrecords/staterecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/recordtesting.h"
#include "nqframework/nqrecords/udppacketheader.h"

using namespace NQSerialisation;
using namespace StateRecords;
using namespace record_testing;
using testing::ElementsAre;

namespace {

struct SizeCase {
  const char* name;
  // Takes the handle by value; the copy works on the same file and position, which is how the test
  // can inspect both afterwards.
  std::function<void(NQ::FileHandle)> serialise;
  size_t bytes;
};

class RecordSizeTest : public testing::TestWithParam<SizeCase> {};

// The record starts at 0 in an empty file, so size and position must both equal the expected byte
// count.
TEST_P(RecordSizeTest, WritesThePartsSize) {
  NQ::FileHandle handle = NewMemoryHandle();
  GetParam().serialise(handle);
  EXPECT_EQ(handle.GetSize(), GetParam().bytes);
  EXPECT_EQ(handle.Tell(), GetParam().bytes) << "the caller's position moves past the record";
}

// Stored in 23 bytes: 12 for the position, 4 + 3 for the text and 4 for the last value. With the
// list's count that gives the 27 expected below.
PlacedLabelInfo Label() { return {{1, 2, 3}, "abc", 0.5f}; }

// The lists and maps start with a four-byte count, which is all that an empty one stores. One
// arrow adds 88 bytes: 72 for its four 4-vectors and its 2-vector, and 16 for the three lengths
// and the id. Its selection state is not part of the record. A literal {{}} means a list holding
// one default element.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordSizeTest,
    testing::Values(
        SizeCase{"EmptyCountingPoints", [](auto h) { SerialiseCountingPoints(h, {}); }, 4},
        SizeCase{"EmptyColorMap", [](auto h) { SerialiseCountingPointColorMap(h, {}); }, 4},
        SizeCase{"EmptyTagOpacities", [](auto h) { SerialiseSurfaceTagOpacities(h, {}); }, 4},
        SizeCase{"EmptyTracking", [](auto h) { SerialiseMultiTrackingSeries(h, {}); }, 4},
        SizeCase{"OneArrow", [](auto h) { SerialiseArrowDecorations(h, {Arrow{}}); }, 92},
        SizeCase{"OneBox", [](auto h) { SerialiseBoxDecorations(h, {StateRecords::Box{}}); }, 76},
        SizeCase{"OneStroke", [](auto h) { SerialiseWhiteboardStrokes(h, {{}}); }, 40},
        SizeCase{"OneAngle", [](auto h) { SerialiseAngleMeasurements(h, {{}}); }, 44},
        SizeCase{"EmptyLength", [](auto h) { SerialiseLengthMeasurements(h, {{}}); }, 8},
        SizeCase{"LengthOfTwo",
                 [](auto h) {
                   // One measurement of two anchors: 4 for the outer count, 4 for the inner one
                   // and 2 * 20 for the anchors, each stored as five values.
                   SerialiseLengthMeasurements(h, {{{}, {}}});
                 },
                 48},
        SizeCase{"OneMaskStroke", [](auto h) { SerialiseMaskStrokes(h, {{}}); }, 88},
        SizeCase{"OneColorPoint", [](auto h) { SerialiseCountingPoints(h, {{}}); }, 24},
        SizeCase{"OneTfColor", [](auto h) { SerialiseTransferFunctionColors(h, {{}}); }, 20},
        SizeCase{"OneTfOpacity", [](auto h) { SerialiseTransferFunctionOpacity(h, {{}}); }, 12},
        SizeCase{"TagAb",
                 [](auto h) {
                   // 4 for the count, 4 + 2 for the tag and 4 for its opacity.
                   SerialiseSurfaceTagOpacities(h, {{"ab", 1.0f}});
                 },
                 14},
        SizeCase{"LabelAbc", [](auto h) { SerialiseLabels(h, {Label()}); }, 27},
        SizeCase{"LeaderLabelAbc",
                 [](auto h) {
                   // 4 for the count, then 4 + 12 + (4 + 3) + 4 + 12 = 39 for the label with its
                   // second position.
                   SerialiseLeaderLabels(h, {{1, {}, "abc", 1.0f, {}}});
                 },
                 43},
        SizeCase{"OneTexel",
                 [](auto h) {
                   // The count leaves six bytes for the entry, so key and value are stored without
                   // padding.
                   SerialiseMaskTexelByID(h, {{1, 2}});
                 },
                 10},
        SizeCase{"SeriesOfTwoFrames",
                 [](auto h) {
                   // The 20 bytes are the key, the three colour integers and the inner count; the
                   // 32 are two frames, each a 4-byte key with a 12-byte position.
                   SerialiseMultiTrackingSeries(h, {{7, {{1, 2, 3}, {{0, {}}, {1, {}}}}}});
                 },
                 4 + 20 + 32},
        SizeCase{"StringList",
                 [](auto h) {
                   // 4 for the count, 4 + 1 for "a" and 4 for the empty string's length.
                   SerialiseStringList(h, {"a", ""});
                 },
                 13},
        SizeCase{
            "UserAudio",
            [](auto h) { SerialiseUserAudioBuffers(h, *std::make_unique<UserAudioBuffers>()); },
            87044}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Fixes the order of the fields within the 24 bytes that the size table expects. The list's count
// of 1 comes first.
TEST(StateRecordsTest, ColorPointGoldenBytes) {
  const ColorPoint point{{1.0f, 0.0f, -2.0f}, 0x11223344, 7};
  std::vector<uint8_t> expected;
  Append(expected, int32_t{1});
  for (float f : {1.0f, 0.0f, -2.0f}) Append(expected, f);
  Append(expected, int32_t{0x11223344});
  Append(expected, int32_t{7});
  EXPECT_EQ(RecordBytes(std::vector<ColorPoint>{point}, SerialiseCountingPoints), expected);
}

// This record has a fixed size and no count: 32 slots of 2720 bytes and a trailing 4 make 87044.
// The structure is created on the heap because of its size.
TEST(StateRecordsTest, ZeroedUserAudioRecordIsAllZeros) {
  const auto bytes = RecordBytes(*std::make_unique<UserAudioBuffers>(), SerialiseUserAudioBuffers);
  EXPECT_EQ(bytes, std::vector<uint8_t>(87044, 0));
}

// Slot 3 begins at 3 * 2720 = 8160 and its time at 8160 + 2712 = 10872, the last eight bytes of
// the slot. The sample 0x0102 is stored low byte first, so 0x02 comes at the start. The trailing
// value follows the last slot at 32 * 2720 = 87040.
TEST(StateRecordsTest, UserAudioSlotsSitAtTheirOffsets) {
  auto audio = std::make_unique<UserAudioBuffers>();
  audio->slots[3].samples[0] = 0x0102;
  audio->slots[3].time = 4.5;
  audio->trailing = 9;
  const auto bytes = RecordBytes(*audio, SerialiseUserAudioBuffers);
  EXPECT_EQ(bytes[3 * 2720], 0x02);
  double time;
  std::memcpy(&time, bytes.data() + 3 * 2720 + 2712, 8);
  EXPECT_EQ(time, 4.5);
  EXPECT_EQ(bytes[87040], 9);
}

// Takes the writer and reader as a pair; a mismatched pair would show up as a wrong value or an
// exception.
template <typename T, typename Write, typename Read>
T RoundTrip(const T& value, Write write, Read read) {
  return ReadBack<T>(Written(value, write), read);
}

// The selection flag is set before writing and must read back as false, since it is not stored.
// The other fields get distinct values so that two swapped ones would be noticed.
TEST(StateRecordsTest, DecorationsRoundTripWithoutTheirSelection) {
  Arrow arrow;
  arrow.a = {1, 2, 3, 4};
  arrow.b = {5, 6, 7, 8};
  arrow.threshold_along = {9, 10};
  arrow.color = {1, 2, 3, 4};
  arrow.alternativeColor = {5, 6, 7, 8};
  arrow.length = 11;
  arrow.aRadius = 12;
  arrow.bRadius = 13;
  arrow.id = 14;
  arrow.isSelected = true;
  const Arrow read =
      RoundTrip(std::vector<Arrow>{arrow}, WriteArrowDecorations, ReadArrowDecorations)[0];
  EXPECT_EQ(read.b, arrow.b);
  EXPECT_EQ(read.threshold_along, arrow.threshold_along);
  EXPECT_EQ(read.alternativeColor, arrow.alternativeColor);
  EXPECT_EQ(read.bRadius, 13);
  EXPECT_EQ(read.id, 14);
  EXPECT_FALSE(read.isSelected);

  StateRecords::Box box;
  box.max = {1, 2, 3, 4};
  box.edgeRadius = 2;
  box.id = 3;
  box.isSelected = true;
  const auto readBox =
      RoundTrip(std::vector<StateRecords::Box>{box}, WriteBoxDecorations, ReadBoxDecorations)[0];
  EXPECT_EQ(readBox.max, box.max);
  EXPECT_EQ(readBox.id, 3);
  EXPECT_FALSE(readBox.isSelected);
}

TEST(StateRecordsTest, MapsAndNestedListsRoundTrip) {
  // The frames are listed out of key order, and the whole frame map is compared, so both keys and
  // positions have to survive.
  const MultiTrackingSeries series{{2, {{10, 20, 30}, {{5, {1, 2, 3}}, {1, {4, 5, 6}}}}}};
  const auto readSeries = RoundTrip(series, WriteMultiTrackingSeries, ReadMultiTrackingSeries);
  EXPECT_EQ(readSeries.at(2).m_color, glm::ivec3(10, 20, 30));
  EXPECT_EQ(readSeries.at(2).framePositions, series.at(2).framePositions);

  const MeshTransforms meshes{{"b", glm::mat4(2.0f)}, {"a", glm::mat4(1.0f)}};
  EXPECT_EQ(RoundTrip(meshes, WriteMeshTransforms, ReadMeshTransforms), meshes);

  // The empty second measurement checks that an inner count of zero adds an empty entry and does
  // not end the outer list.
  const std::vector<LengthMeasurement> lengths{{Anchor{{1, 2, 3, 4, 5}}}, {}};
  const auto readLengths = RoundTrip(lengths, WriteLengthMeasurements, ReadLengthMeasurements);
  ASSERT_EQ(readLengths.size(), 2u);
  EXPECT_EQ(readLengths[0][0].values, lengths[0][0].values);
  EXPECT_TRUE(readLengths[1].empty());

  const std::vector<PlacedLeaderLabelInfo> leaders{{3, {1, 2, 3}, "hi", 2.0f, {4, 5, 6}}};
  const auto readLeader = RoundTrip(leaders, WriteLeaderLabels, ReadLeaderLabels)[0];
  EXPECT_EQ(readLeader.version, 3);
  EXPECT_EQ(readLeader.text, "hi");
  EXPECT_EQ(readLeader.secondPosition, glm::vec3(4, 5, 6));
}

// A negative map count means no entries and does not throw, unlike a negative string length, which
// is refused.
TEST(StateRecordsTest, NegativeMapCountReadsNoEntries) {
  std::vector<uint8_t> bytes;
  Append(bytes, int32_t{-4});
  Serialiser s = Serialiser::ForReading(HandleOver(bytes));
  CountingPointColorMap map;
  ReadCountingPointColorMap(s, map);
  EXPECT_TRUE(map.empty());
}

// Raster records.

TEST(RasterRecordTest, RowsArePaddedToFourBytes) {
  // Three one-byte texels per row are padded to 4, so two rows take 8 bytes. The loop below fills
  // the padding too, because it is stored along with the texels.
  Raster raster = Raster::ConstructEmpty(Raster::R8, {3, 2, 1});
  for (int i = 0; i < 8; ++i) raster.GetData()[i] = static_cast<uint8_t>(i + 1);
  const auto bytes = RecordBytes(raster, [](auto h, auto& r) { Serialise(h, r); });
  std::vector<uint8_t> expected;
  // The 16-byte header: the type, which is 0 for this format, and then the three sizes. The voxels
  // follow it.
  for (int32_t v : {0, 3, 2, 1}) Append(expected, v);
  for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(i + 1));
  EXPECT_EQ(bytes, expected);
  Raster read;
  Deserialise(HandleOver(bytes), read);
  EXPECT_EQ(read.GetSize(), glm::ivec3(3, 2, 1));
  EXPECT_EQ(std::vector<uint8_t>(read.GetData(), read.GetData() + 8),
            std::vector<uint8_t>(expected.begin() + 16, expected.end()));
}

// A default raster has zero type and zero size, so the record is the header alone.
TEST(RasterRecordTest, EmptyRasterIsSixteenZeroBytes) {
  EXPECT_EQ(RecordBytes(Raster(), SerialiseRasterPalette), std::vector<uint8_t>(16, 0));
}

struct BadRaster {
  const char* name;
  int32_t type;
  glm::ivec3 size;
  // How many zero bytes follow the header. It is independent of what the size calls for, so a
  // record can be made too short.
  size_t voxelBytes;
};

class BadRasterTest : public testing::TestWithParam<BadRaster> {};

// Besides throwing, the read must leave the raster at size zero, which shows that nothing was set
// up from the bad header.
TEST_P(BadRasterTest, IsRefusedBeforeAllocating) {
  std::vector<uint8_t> bytes;
  Append(bytes, GetParam().type);
  for (int i = 0; i < 3; ++i) Append(bytes, GetParam().size[i]);
  bytes.resize(bytes.size() + GetParam().voxelBytes);
  Raster read;
  EXPECT_NE(ThrownMessage([&] { Deserialise(HandleOver(bytes), read); }), "");
  EXPECT_EQ(read.GetSize(), glm::ivec3(0));
}

// Two rows have a type out of range and one a negative size. VoxelsCutShort offers 7 of the 8
// bytes that two padded rows need. Huge asks for 2^30 * 2^30 * 4 = 2^62 voxels; at four or more
// bytes per voxel the byte count no longer fits into 64 bits.
INSTANTIATE_TEST_SUITE_P(Records, BadRasterTest,
                         testing::Values(BadRaster{"TypeTwenty", 20, {1, 1, 1}, 4},
                                         BadRaster{"NegativeType", -1, {1, 1, 1}, 4},
                                         BadRaster{"NegativeSize", 0, {-1, 1, 1}, 4},
                                         BadRaster{"VoxelsCutShort", 0, {3, 2, 1}, 7},
                                         BadRaster{"Huge", 11, {1 << 30, 1 << 30, 4}, 0}),
                         [](const auto& info) { return info.param.name; });

// Card records and packet headers.

CardRecord FullCard() {
  CardRecord card;
  card.m_user_position = {1, 2, 3};
  card.m_user_rotation = glm::quat(0.5f, 0.1f, 0.2f, 0.3f);
  card.m_scene_scale = {2, 2, 2};
  card.m_title = "title";
  // The explicit length is needed: the data begins with a zero byte, at which a plain literal
  // would end, giving an empty string.
  card.m_imageDataFull = std::string("\0\x01\xFF", 3);
  card.m_currentFrame = 12;
  card.m_hasPose = true;
  card.m_has_2 = true;
  card.m_position_2 = {4, 5, 6};
  card.m_rotation_2 = glm::quat(0.0f, 1.0f, 0.0f, 0.0f);
  card.m_shaderSettings_2 = "shader";
  card.m_projectName_2 = "attached";
  return card;
}

// The card passed in is the state before reading. Tests hand over a filled one to see which fields
// a read overwrites and which it leaves.
CardRecord ReadCard(const std::vector<uint8_t>& bytes, CardRecord card = {}) {
  Deserialise(HandleOver(bytes), card);
  return card;
}

// Adds up to 101 bytes, ending with the pose flag. The flag for the second block comes after it.
constexpr size_t kCardFirstPartOfEmptyStrings = 17 * 4 + 7 * 4 + 4 + 1;

TEST(CardRecordTest, FullCardRoundTrips) {
  const CardRecord card = FullCard();
  const CardRecord read = ReadCard(RecordBytes(card, [](auto h, auto& c) { Serialise(h, c); }));
  EXPECT_EQ(read.m_user_position, card.m_user_position);
  EXPECT_EQ(read.m_user_rotation, card.m_user_rotation);
  EXPECT_EQ(read.m_scene_scale, card.m_scene_scale);
  EXPECT_EQ(read.m_title, "title");
  EXPECT_EQ(read.m_imageDataFull, card.m_imageDataFull);
  EXPECT_EQ(read.m_currentFrame, 12);
  EXPECT_TRUE(read.m_has_2);
  EXPECT_EQ(read.m_position_2, card.m_position_2);
  EXPECT_EQ(read.m_rotation_2, card.m_rotation_2);
  EXPECT_EQ(read.m_projectName_2, "attached");
}

// With both flags clear the second block is not written, giving 101 + 1 = 102 bytes. Reading into
// a full card resets the first part, while the second block's fields keep what they held.
TEST(CardRecordTest, DefaultCardIsItsFirstPartAndAClearSecondFlag) {
  CardRecord card;
  EXPECT_EQ(card.m_currentFrame, -1);
  const auto bytes = RecordBytes(card, [](auto h, auto& c) { Serialise(h, c); });
  EXPECT_EQ(bytes.size(), kCardFirstPartOfEmptyStrings + 1);
  EXPECT_EQ(bytes.size(), 102u);
  EXPECT_EQ(bytes.back(), 0);
  const CardRecord read = ReadCard(bytes, FullCard());
  EXPECT_FALSE(read.m_hasPose);
  EXPECT_FALSE(read.m_has_2);
  EXPECT_EQ(read.m_projectName_2, "attached") << "a clear flag stops the read";
  EXPECT_EQ(read.m_title, "");
  EXPECT_EQ(read.m_currentFrame, -1);
}

// Removing the last byte leaves a record without the second flag. That must read as a clear flag
// and not as an error.
TEST(CardRecordTest, AStoredCardEndingAfterThePoseFlagReads) {
  auto bytes = RecordBytes(CardRecord(), [](auto h, auto& c) { Serialise(h, c); });
  bytes.pop_back();
  CardRecord target;
  const CardRecord read = ReadCard(bytes, target);
  EXPECT_FALSE(read.m_has_2);
  EXPECT_EQ(read.m_currentFrame, -1);
}

// The second block is written and read because of its own flag, whether or not the pose flag is
// set.
TEST(CardRecordTest, AnAttachedProjectWithoutAPoseIsKept) {
  CardRecord card;
  card.m_has_2 = true;
  card.m_projectName_2 = "attached";
  const CardRecord read = ReadCard(RecordBytes(card, [](auto h, auto& c) { Serialise(h, c); }));
  EXPECT_TRUE(read.m_has_2);
  EXPECT_EQ(read.m_projectName_2, "attached");
}

// Either flag makes the writer store the second block, but the reader goes on just for m_has_2.
// The size is 101 + 1 + 40 + 4 + 11 = 157, where 11 is the length and text of "ignored". The 55
// bytes after the flag stay unread, so the target keeps "shader".
TEST(CardRecordTest, PoseWithoutValidSecondBlockIsWrittenWholeAndReadToTheFlag) {
  CardRecord card;
  card.m_hasPose = true;
  card.m_shaderSettings_2 = "ignored";
  const auto bytes = RecordBytes(card, [](auto h, auto& c) { Serialise(h, c); });
  EXPECT_EQ(bytes.size(), kCardFirstPartOfEmptyStrings + 1 + 10 * 4 + 4 + 11);
  CardRecord target = FullCard();
  target.m_has_2 = true;
  const CardRecord read = ReadCard(bytes, target);
  EXPECT_FALSE(read.m_has_2);
  EXPECT_EQ(read.m_shaderSettings_2, "shader");
}

// Once the second flag is set the block must be complete. A missing flag is tolerated, a block cut
// short by three bytes is not.
TEST(CardRecordTest, CutInsideTheSecondBlockThrows) {
  auto bytes = RecordBytes(FullCard(), [](auto h, auto& c) { Serialise(h, c); });
  bytes.resize(bytes.size() - 3);
  EXPECT_NE(ThrownMessage([&] { ReadCard(bytes); }), "");
}

TEST(PacketHeaderTest, HeaderIsThirtyPackedBytes) {
  UDPPacketHeader header;
  header.time = 1;
  std::vector<uint8_t> expected(30, 0);
  // The time starts at byte 14, after three 4-byte values and two single bytes. That offset is not
  // a multiple of 8, so copying an aligned structure would put it elsewhere.
  expected[14] = 1;
  EXPECT_EQ(RecordBytes(header, [](auto h, auto& v) { Serialise(h, v); }), expected);
  // Nine different values show the order of the fields: 12 + 2 + 8 + 4 + 2 + 2 = 30 bytes.
  header = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<uint8_t> full;
  for (uint32_t v : {1u, 2u, 3u}) Append(full, v);
  full.insert(full.end(), {4, 5});
  Append(full, uint64_t{6});
  Append(full, uint32_t{7});
  Append(full, uint16_t{8});
  Append(full, uint16_t{9});
  EXPECT_EQ(RecordBytes(header, [](auto h, auto& v) { Serialise(h, v); }), full);
}

// The body begins with four magic bytes and the 30-byte header, so the returned handle stands at
// 34, ready for the payload. The fifth byte is the low byte of the sequence, the header's first
// field. The filler 0xEE makes bytes that were not written recognisable.
TEST(PacketHeaderTest, PacketBodyStartsWithMagicAndStampedHeader) {
  std::vector<uint8_t> packet(64, 0xEE);
  UDPPacketHeader header;
  header.sequence = 5;
  const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
  NQ::FileHandle body = ConstructPacketBody(packet, header);
  EXPECT_EQ(body.Tell(), 34u);
  EXPECT_THAT(std::vector<uint8_t>(packet.begin(), packet.begin() + 5),
              ElementsAre('v', 'q', '0', '1', 5));
  uint64_t stamped;
  // Skips the magic and the 14 header bytes before the time. The stamp must also be set in the
  // caller's header, which is what the next check compares with.
  std::memcpy(&stamped, packet.data() + 4 + 14, 8);
  EXPECT_EQ(stamped, header.time);
  EXPECT_GE(stamped, before);
  // The two seconds of slack allow for the clock moving on between the two calls.
  EXPECT_LE(stamped, before + 2);
}

// Twenty bytes hold the magic and 16 of the header's 30 bytes, so building the packet must throw
// and not return a cut header.
TEST(PacketHeaderTest, PacketTooSmallForTheHeaderThrows) {
  std::vector<uint8_t> packet(20);
  UDPPacketHeader header;
  EXPECT_NE(ThrownMessage([&] { ConstructPacketBody(packet, header); }), "");
}

}  // namespace
