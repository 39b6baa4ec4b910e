/*
 * Builds small rasters in memory and checks what comes out of them byte by byte: row layout,
 * ownership, box moves, channel handling, sample conversion, resampling and the serialised form.
 * The helpers reach single samples through the scan line pointer, so a test can state the expected
 * value at a coordinate without handling row padding itself. Moves are traced with buffers whose
 * bytes differ, while value rules use one-voxel rasters. Refused calls have to hand back a raster
 * that is not valid or leave their target as it was, and the log is captured to check which
 * message was reported.
 */
#include "foundation/voxels/raster/raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <glm/gtc/packing.hpp>

#include "support/logcapture.h"

using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

namespace {

// A raster whose every byte is its index in the buffer (mod 256), so moved
// voxels can be traced.
Raster Numbered(Raster::DataType type, const glm::ivec3& size) {
  // GetLength() covers the padding at the end of rows as well, so padding bytes are numbered too.
  // Comparisons against such a raster must stop at the last sample of a row.
  Raster raster = Raster::ConstructEmpty(type, size);
  for (uint64_t i = 0; i < raster.GetLength(); ++i) raster.GetData()[i] = uint8_t(i);
  return raster;
}

// T has to be the sample type of the raster, because it sets both the channel offset and the
// number of bytes read. In an RG16 raster, voxel x = 2 and channel 1 lie 2 * 4 + 2 = 10 bytes into
// the row. Coordinates are not checked.
template <typename T>
T Sample(const Raster& raster, int x, int y, int z, int channel = 0) {
  // Copied with memcpy rather than read through a cast pointer, which would break the aliasing
  // rules and could be misaligned.
  T value;
  std::memcpy(&value,
              raster.GetScanLinePtr(y, z) + x * raster.GetBytesPerVoxel() + channel * sizeof(T),
              sizeof(T));
  return value;
}

// T is deduced from `value` when it is not given. A plain literal such as 1000 would make it int
// and write four bytes, so calls with literals spell out the sample type.
template <typename T>
void SetSample(Raster& raster, int x, int y, int z, int channel, T value) {
  std::memcpy(raster.GetScanLinePtr(y, z) + x * raster.GetBytesPerVoxel() + channel * sizeof(T),
              &value, sizeof(T));
}

// A one-voxel raster holding `value`.
template <typename T>
Raster Single(Raster::DataType type, T value) {
  // T must be as wide as one voxel of `type`. The rest of the 4-byte row stays zero.
  Raster raster = Raster::ConstructEmpty(type, glm::ivec3(1));
  SetSample(raster, 0, 0, 0, 0, value);
  return raster;
}

// One expected layout. The stride is the row's bytes rounded up to a multiple of 4: RGB16 has 3 *
// 6 = 18 bytes per row and so a stride of 20.
struct TypeRow {
  Raster::DataType type;
  uint64_t bytesPerVoxel;
  int channels;
  uint64_t stride;  // for width 3
};

// Width 3 shows the padding of every row to 4 bytes.
const TypeRow kTypes[] = {
    {Raster::R8, 1, 1, 4},       {Raster::R16, 2, 1, 8},      {Raster::R32, 4, 1, 12},
    {Raster::RG8, 2, 2, 8},      {Raster::RG16, 4, 2, 12},    {Raster::RG32, 8, 2, 24},
    {Raster::RGB8, 3, 3, 12},    {Raster::RGB16, 6, 3, 20},   {Raster::RGB32, 12, 3, 36},
    {Raster::RGBA8, 4, 4, 12},   {Raster::RGBA16, 8, 4, 24},  {Raster::RGBA32, 16, 4, 48},
    {Raster::RF, 4, 1, 12},      {Raster::RGF, 8, 2, 24},     {Raster::RGBF, 12, 3, 36},
    {Raster::RGBAF, 16, 4, 48},  {Raster::RHF, 2, 1, 8},      {Raster::RGHF, 4, 2, 12},
    {Raster::RGBHF, 6, 3, 20},   {Raster::RGBAHF, 8, 4, 24},
};

TEST(RasterTest, LayoutOfEveryType) {
  // Height and depth differ, so swapping y and z in an offset gives another address. Row y = 1 of
  // slice z = 3 is row 3 * 2 + 1 = 7 of the buffer.
  const glm::ivec3 size(3, 2, 5);
  for (const TypeRow& row : kTypes) {
    SCOPED_TRACE(row.type);
    const Raster raster = Raster::ConstructEmpty(row.type, size);
    EXPECT_EQ(Raster::GetBytesPerVoxel(row.type), row.bytesPerVoxel);
    EXPECT_EQ(raster.GetBytesPerVoxel(), row.bytesPerVoxel);
    EXPECT_EQ(Raster::GetChannelCount(row.type), row.channels);
    EXPECT_EQ(raster.GetScanLineSize(), row.bytesPerVoxel * 3);
    EXPECT_EQ(raster.GetScanLineSizeAligned(), row.stride);
    EXPECT_EQ(raster.GetLength(), row.stride * 2 * 5);
    // The 16 extra bytes are the serialised header, four 32-bit values for the type and the three
    // sizes.
    EXPECT_EQ(raster.size(), row.stride * 2 * 5 + 16);
    EXPECT_TRUE(raster.Valid());
    EXPECT_EQ(raster.GetScanLinePtr(1, 3) - raster.GetData(), long((3 * 2 + 1) * row.stride));
    // With the last argument false the offset is computed as if rows were packed without padding.
    // Only the address is compared here; nothing is read through it.
    EXPECT_EQ(raster.GetScanLinePtr(1, 3, false) - raster.GetData(),
              long((3 * 2 + 1) * row.bytesPerVoxel * 3));
    for (uint64_t i = 0; i < raster.GetLength(); ++i) ASSERT_EQ(raster.GetData()[i], 0);
  }
  // 20 names no data type, and a voxel size of 0 is how that is signalled.
  EXPECT_EQ(Raster::GetBytesPerVoxel(static_cast<Raster::DataType>(20)), 0u);
}

// A raster without voxels still reports a size() of 16, the header alone, so size() cannot be used
// to test for emptiness; Valid() can.
TEST(RasterTest, RastersWithoutDataAreNotValid) {
  EXPECT_FALSE(Raster().Valid());
  EXPECT_EQ(Raster().GetSize(), glm::ivec3(0));
  EXPECT_EQ(Raster().size(), 16u);
  // An unknown type, a negative axis and a zero axis each give a raster that is not valid instead
  // of a crash or an exception.
  EXPECT_FALSE(Raster::ConstructEmpty(static_cast<Raster::DataType>(20), glm::ivec3(2)).Valid());
  EXPECT_FALSE(Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, -1, 2)).Valid());
  EXPECT_FALSE(Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 4, 0)).Valid());
  // Claiming more than 2^63 bytes is refused before any allocation.
  EXPECT_EQ(Raster::GetLengthFor(Raster::RGBA32, glm::ivec3(INT32_MAX)), 0u);
}

// Copying is shallow. A write through one copy is seen by the others, so code that needs its own
// voxels cannot get them by assignment.
TEST(RasterTest, CopiesShareVoxelsAndMovesHandThemOver) {
  Raster original = Numbered(Raster::R8, glm::ivec3(4, 1, 1));
  Raster copy = original;
  copy.GetData()[0] = 99;
  EXPECT_EQ(original.GetData()[0], 99);
  Raster moved = std::move(original);
  EXPECT_EQ(moved.GetData(), copy.GetData());
  // The source of a move is left with a defined state, no voxels and size zero, so it can still be
  // queried.
  EXPECT_FALSE(original.Valid());
  EXPECT_EQ(original.GetSize(), glm::ivec3(0));
}

// The token's use count shows who holds the reservation: 1 is the local variable alone, 2 is the
// local variable plus the holder that the copies have in common.
TEST(RasterTest, ReservationLivesAsLongAsAnyCopy) {
  auto token = std::make_shared<int>(0);
  Raster raster = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1));
  // Copied before the reservation is assigned, which proves that the reservation belongs to the
  // shared state and not to the object it was assigned through.
  Raster earlierCopy = raster;
  raster.AssignMemoryReservation(token);
  EXPECT_EQ(token.use_count(), 2);
  raster = Raster();
  EXPECT_EQ(token.use_count(), 2);  // the earlier copy shares the holder
  earlierCopy = Raster();
  EXPECT_EQ(token.use_count(), 1);
}

// Equal pointers prove that the voxels were not copied. The caller must supply enough bytes for
// the padded rows; two R16 voxels need 4, and 8 are given.
TEST(RasterTest, ConstructFromDataAndTakeOwnershipUseTheGivenMemory) {
  std::shared_ptr<uint8_t[]> data(new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8});
  const Raster raster = Raster::ConstructFromData(Raster::R16, glm::ivec3(2, 1, 1), data);
  EXPECT_TRUE(raster.Valid());
  EXPECT_EQ(raster.GetData(), data.get());
  Raster owner = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1));
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[4]{9, 8, 7, 6});
  // The address is kept first, because `buffer` is null once it has been moved from.
  uint8_t* raw = buffer.get();
  owner.TakeDataOwnership(std::move(buffer));
  EXPECT_EQ(owner.GetData(), raw);
  EXPECT_TRUE(owner.Valid());
}

// A row holds 33 * 6 = 198 bytes of samples and is padded to 200, so the buffer has 200 * 17 * 3 =
// 10200 bytes, and new ones must read as zero just like those of ConstructEmpty.
TEST(RasterTest, FileMappedRasterIsZeroedAndWritable) {
  Raster raster = Raster::ConstructEmptyFileMapped(Raster::RGB16, glm::ivec3(33, 17, 3));
  ASSERT_TRUE(raster.Valid());
  for (uint64_t i = 0; i < raster.GetLength(); ++i) ASSERT_EQ(raster.GetData()[i], 0);
  raster.GetData()[raster.GetLength() - 1] = 7;
  // The last byte is row padding and must still be backed by the mapping. Reading it through a
  // copy shows that copies share mapped voxels as well.
  EXPECT_EQ(Raster(raster).GetData()[raster.GetLength() - 1], 7);
}

// Bit 0 of the index selects x, bit 1 y and bit 2 z, so 5 = binary 101 gives (1, 0, 1). Indices
// outside 0 to 7 give -1000 on each axis, a value that cannot pass for an offset.
TEST(RasterTest, MaskGivesOctreeChildOffsets) {
  EXPECT_EQ(Raster::GetMask(0), glm::ivec3(0, 0, 0));
  EXPECT_EQ(Raster::GetMask(5), glm::ivec3(1, 0, 1));
  EXPECT_EQ(Raster::GetMask(7), glm::ivec3(1, 1, 1));
  EXPECT_EQ(Raster::GetMask(8), glm::ivec3(-1000));
  EXPECT_EQ(Raster::GetMask(-1), glm::ivec3(-1000));
}

// Crop takes the box's origin and then its size; Place takes the position at which the whole
// source box lands.
TEST(RasterTest, CropAndPlaceMoveBoxesBetweenRasters) {
  const Raster source = Numbered(Raster::RGB8, glm::ivec3(5, 4, 3));
  const Raster box = source.Crop(glm::ivec3(1, 2, 1), glm::ivec3(3, 2, 2));
  ASSERT_EQ(box.GetSize(), glm::ivec3(3, 2, 2));
  // Row y = 1, z = 1 of the box comes from source row y = 2 + 1, z = 1 + 1, starting at x = 1,
  // which is byte 3. Nine bytes are the three RGB voxels; the padding after them is left out.
  EXPECT_EQ(std::memcmp(box.GetScanLinePtr(1, 1), source.GetScanLinePtr(3, 2) + 3, 9), 0);

  Raster target = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(5, 4, 3));
  target.Place(box, glm::ivec3(2, 0, 1));
  // Placed at (2, 0, 1), the same box row lands in target row y = 1, z = 2, starting at byte 2 * 3
  // = 6.
  EXPECT_EQ(std::memcmp(target.GetScanLinePtr(1, 2) + 6, box.GetScanLinePtr(1, 1), 9), 0);
  EXPECT_EQ(target.GetScanLinePtr(0, 0)[0], 0);
}

// The recorder lives for the whole test, so its count runs over all refusals made in it.
class RasterMisuseTest : public testing::Test {
 protected:
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(RasterMisuseTest, EveryRefusalReportsItsMessageAndChangesNothing) {
  const Raster r8 = Numbered(Raster::R8, glm::ivec3(4, 4, 1));
  const Raster r16 = Numbered(Raster::R16, glm::ivec3(4, 4, 1));
  const Raster rgb8 = Numbered(Raster::RGB8, glm::ivec3(4, 4, 1));
  const Raster small = Numbered(Raster::R8, glm::ivec3(2, 2, 1));
  // Half floats can be combined and resized, but the integer and float conversions, Inverse and
  // LinearTransform refuse them.
  const Raster half = Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2, 2, 1));
  struct Case {
    const char* message;
    std::function<Raster()> action;
  };
  // Each input breaks a single rule. The first crop ends at 2 + 3 = 5 in a raster 4 wide, and the
  // last Combine asks for 3 + 1 + 1 = 5 channels.
  const Case cases[] = {
      {"Can not crop, out of bounds!", [&] { return r8.Crop(glm::ivec3(2, 0, 0), glm::ivec3(3, 1, 1)); }},
      {"Can not crop, out of bounds!", [&] { return r8.Crop(glm::ivec3(-1, 0, 0), glm::ivec3(1)); }},
      {"Different datatypes!", [&] { return Raster::Combine(r8, r16); }},
      {"Different size!", [&] { return Raster::Combine(r8, small); }},
      {"Too many channels. 4 is maximum!", [&] { return Raster::Combine(rgb8, r8, r8); }},
      {"Wrong channel to extract", [&] { return rgb8.ExtractChannel(3); }},
      {"Wrong channel to extract", [&] { return rgb8.ExtractChannel(-1); }},
      {"Data type not supported", [&] { return half.ConvertTo8Bit(); }},
      {"Data type not supported", [&] { return half.ConvertTo16Bit(); }},
      {"Data type not supported", [&] { return half.ConvertToFloat(); }},
      {"Data type not supported", [&] { return half.Inverse(); }},
      {"Data type not supported", [&] { return half.LinearTransform(2, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new capture for each case, so that a message logged by an earlier one with the same text
    // cannot satisfy the check.
    LogCapture log;
    const Raster result = c.action();
    EXPECT_FALSE(result.Valid());
    EXPECT_EQ(result.GetSize(), glm::ivec3(0));
    EXPECT_TRUE(log.Contains(c.message));
  }
  // One message box per refusal. This must be counted before the Place cases below, which are not
  // part of `cases`.
  EXPECT_EQ(boxes_.Boxes().size(), std::size(cases));

  Raster target = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 4, 1));
  struct PlaceCase {
    const char* message;
    Raster source;
    glm::ivec3 position;
  };
  // The R16 source has the same size as the target, so only its type can be at fault. The small
  // one is 2 wide and would end at 3 + 2 = 5 in a target 4 wide.
  const PlaceCase places[] = {{"Different datatypes!", r16, glm::ivec3(0)},
                              {"Can not place, out of bounds!", small, glm::ivec3(3, 0, 0)},
                              {"Can not place, out of bounds!", small, glm::ivec3(0, -1, 0)}};
  for (const PlaceCase& c : places) {
    LogCapture log;
    target.Place(c.source, c.position);
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
  // Place returns no raster to inspect, so the proof of refusal is that the zeroed target has kept
  // its zeros, without even a partly copied row.
  for (uint64_t i = 0; i < target.GetLength(); ++i) ASSERT_EQ(target.GetData()[i], 0);
}

// Channels are laid out in argument order, and the result type follows from the sample type and
// the channel total: R16 with RG16 gives RGB16.
TEST(RasterTest, CombineInterleavesAndExtractChannelPicksOne) {
  Raster red = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 2, 1));
  Raster greenBlue = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(3, 2, 1));
  // The last voxel of the last row is used, since it is reached correctly only if the different
  // strides of source and result (8, 12 and 20 bytes) are all respected.
  SetSample<uint16_t>(red, 2, 1, 0, 0, 1000);
  SetSample<uint16_t>(greenBlue, 2, 1, 0, 0, 2000);
  SetSample<uint16_t>(greenBlue, 2, 1, 0, 1, 3000);
  const Raster rgb = Raster::Combine(red, greenBlue);
  ASSERT_EQ(rgb.GetDataType(), Raster::RGB16);
  EXPECT_EQ(Sample<uint16_t>(rgb, 2, 1, 0, 0), 1000);
  EXPECT_EQ(Sample<uint16_t>(rgb, 2, 1, 0, 1), 2000);
  EXPECT_EQ(Sample<uint16_t>(rgb, 2, 1, 0, 2), 3000);
  const Raster rgba = Raster::Combine(red, red, red, red);
  EXPECT_EQ(rgba.GetDataType(), Raster::RGBA16);
  const Raster blue = rgb.ExtractChannel(2);
  ASSERT_EQ(blue.GetDataType(), Raster::R16);
  EXPECT_EQ(Sample<uint16_t>(blue, 2, 1, 0), 3000);
  EXPECT_EQ(Raster::Combine(Raster::ConstructEmpty(Raster::RHF, glm::ivec3(1)),
                            Raster::ConstructEmpty(Raster::RHF, glm::ivec3(1)))
                .GetDataType(),
            Raster::RGHF);
}

// Narrowing keeps the high bits, so 0x1234 becomes 0x12. Floats are scaled by the largest integer
// and truncated, so 0.5 * 255 = 127.5 becomes 127.
TEST(RasterTest, SampleConversionsFollowTheirRules) {
  EXPECT_EQ(Sample<uint8_t>(Single<uint16_t>(Raster::R16, 0x1234).ConvertTo8Bit(), 0, 0, 0), 0x12);
  EXPECT_EQ(Sample<uint8_t>(Single<uint32_t>(Raster::R32, 0xAB123456).ConvertTo8Bit(), 0, 0, 0), 0xAB);
  EXPECT_EQ(Sample<uint8_t>(Single<uint8_t>(Raster::R8, 200).ConvertTo8Bit(), 0, 0, 0), 200);
  EXPECT_EQ(Sample<uint8_t>(Single<float>(Raster::RF, 0.5f).ConvertTo8Bit(), 0, 0, 0), 127);
  // Widening 8 to 16 bits keeps the number and does not stretch it to the new range: 255 stays 255
  // and does not become 65535.
  EXPECT_EQ(Sample<uint16_t>(Single<uint8_t>(Raster::R8, 255).ConvertTo16Bit(), 0, 0, 0), 255);
  EXPECT_EQ(Sample<uint16_t>(Single<uint32_t>(Raster::R32, 0xABCD1234).ConvertTo16Bit(), 0, 0, 0),
            0xABCD);
  EXPECT_EQ(Sample<uint16_t>(Single<float>(Raster::RF, 0.5f).ConvertTo16Bit(), 0, 0, 0), 32767);
  // Conversion to float divides by the largest value of the source type, so full scale is 1.0 for
  // each integer width.
  EXPECT_FLOAT_EQ(Sample<float>(Single<uint16_t>(Raster::R16, 65535).ConvertToFloat(), 0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Sample<float>(Single<uint8_t>(Raster::R8, 255).ConvertToFloat(), 0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(Sample<float>(Single<uint32_t>(Raster::R32, 0x80000000u).ConvertToFloat(), 0, 0, 0),
                  0.5f);
  // Inverse subtracts from the top of the type's range: 255 - 10, 65535 - 10, and 1 - 0.25 for
  // floats.
  EXPECT_EQ(Sample<uint8_t>(Single<uint8_t>(Raster::R8, 10).Inverse(), 0, 0, 0), 245);
  EXPECT_EQ(Sample<uint16_t>(Single<uint16_t>(Raster::R16, 10).Inverse(), 0, 0, 0), 65525);
  EXPECT_FLOAT_EQ(Sample<float>(Single<float>(Raster::RF, 0.25f).Inverse(), 0, 0, 0), 0.75f);
  // NaN and huge floats convert without undefined behaviour.
  EXPECT_EQ(Sample<uint8_t>(Single<float>(Raster::RF, NAN).ConvertTo8Bit(), 0, 0, 0), 0);
  Single<float>(Raster::RF, 1e30f).ConvertTo16Bit();
}

// Floats outside 0 to 1 (a picture brighter than white, a reader's raw
// values) end at the nearer end of the integer range: kept to their low
// bits, 2.0 became 254 and -0.5 became 129, bright turned dark and black
// turned grey.
TEST(RasterTest, FloatsOutsideZeroToOneClampToTheIntegerRange) {
  // 0.25 shows that truncation still applies inside the range: 63.75 gives 63 and 16383.75 gives
  // 16383. 1.0001 scales to about 65541.6 in 16 bits, just past the top, where dropping the high
  // bits would leave a value near black.
  const struct {
    float value;
    unsigned eight;
    unsigned sixteen;
  } cases[] = {{2.0f, 255, 65535},   {1.0f, 255, 65535},     {1.0001f, 255, 65535}, {-0.5f, 0, 0},
               {-1e30f, 0, 0},       {1e30f, 255, 65535},    {INFINITY, 255, 65535}, {-INFINITY, 0, 0},
               {0.25f, 63, 16383},   {-0.0f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Sample<uint8_t>(Single<float>(Raster::RF, c.value).ConvertTo8Bit(), 0, 0, 0), c.eight);
    EXPECT_EQ(Sample<uint16_t>(Single<float>(Raster::RF, c.value).ConvertTo16Bit(), 0, 0, 0), c.sixteen);
  }
}

// The first argument multiplies and the second is added afterwards. With (2, -10), 200 gives 390
// and is held at 255, 3 gives -4 and is held at 0, and 50 gives 90.
TEST(RasterTest, LinearTransformTruncatesThenClamps) {
  struct Case {
    uint8_t in;
    uint8_t out;
  };
  for (const Case c : {Case{200, 255}, Case{3, 0}, Case{50, 90}, Case{6, 2}}) {
    EXPECT_EQ(Sample<uint8_t>(Single<uint8_t>(Raster::R8, c.in).LinearTransform(2, -10), 0, 0, 0), c.out)
        << int(c.in);
  }
  EXPECT_EQ(Sample<uint16_t>(Single<uint16_t>(Raster::R16, 40000).LinearTransform(2, 0), 0, 0, 0), 65535);
  // 32-bit results are not clamped: the low 32 bits of -1 are kept.
  EXPECT_EQ(Sample<uint32_t>(Single<uint32_t>(Raster::R32, 0).LinearTransform(1, -1), 0, 0, 0),
            0xFFFFFFFFu);
  // Float results are not clamped either: 0.5 * 3 - 2 stays at -0.5.
  EXPECT_FLOAT_EQ(Sample<float>(Single<float>(Raster::RF, 0.5f).LinearTransform(3, -2), 0, 0, 0), -0.5f);
}

TEST(RasterTest, MirrorYReversesRowsOfEverySlice) {
  const Raster source = Numbered(Raster::R16, glm::ivec3(3, 4, 2));
  const Raster mirrored = source.MirrorY();
  for (int z = 0; z < 2; ++z) {
    for (int y = 0; y < 4; ++y) {
      // Only y is reversed; z keeps its order. Six bytes are the three R16 voxels of a row,
      // without the two bytes of padding.
      EXPECT_EQ(std::memcmp(mirrored.GetScanLinePtr(y, z), source.GetScanLinePtr(3 - y, z), 6), 0);
    }
  }
}

// Axis k of the result runs along axis order[k] of the source. For order (2, 0, 1), result voxel
// (1, 3, 2) is source voxel (3, 2, 1), whose stored value is 100 + 20 + 3 = 123.
TEST(RasterTest, TransposeFollowsTheAxisOrder) {
  // All three sizes differ and the value is written to channel 1, so neither a mixed-up axis nor a
  // lost second channel goes unnoticed.
  Raster source = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(4, 3, 2));
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) SetSample<uint16_t>(source, x, y, z, 1, uint16_t(100 * z + 10 * y + x));
  // Two swaps and both rotations. A swap is its own inverse, so only the rotations can tell
  // `order` from its inverse.
  for (const glm::ivec3 order : {glm::ivec3(2, 1, 0), glm::ivec3(1, 0, 2), glm::ivec3(2, 0, 1),
                                 glm::ivec3(1, 2, 0)}) {
    const Raster result = source.Transpose(order);
    const glm::ivec3 size = result.GetSize();
    ASSERT_EQ(size, glm::ivec3(source.GetSize()[order.x], source.GetSize()[order.y],
                               source.GetSize()[order.z]));
    glm::ivec3 p, q;
    for (p.z = 0; p.z < size.z; ++p.z)
      for (p.y = 0; p.y < size.y; ++p.y)
        for (p.x = 0; p.x < size.x; ++p.x) {
          // Turns the result coordinate back into the source coordinate it was taken from.
          for (int k = 0; k < 3; ++k) q[order[k]] = p[k];
          ASSERT_EQ(Sample<uint16_t>(result, p.x, p.y, p.z, 1), 100 * q.z + 10 * q.y + q.x);
        }
  }
  MessageBoxRecorder boxes;
  // Axis 0 is named twice and axis 2 not at all, so this is no permutation and must be refused.
  EXPECT_FALSE(source.Transpose(glm::ivec3(0, 0, 1)).Valid());
}

// FixBigEndian reverses the bytes within each sample, which leaves 8-bit data alone. FixSigned
// shifts signed values up by half the range, so that the lowest one becomes 0 and order is kept:
// -1 in 16 bits becomes -1 + 32768 = 32767.
TEST(RasterTest, FixBigEndianAndFixSignedRewriteSamplesInPlace) {
  Raster wide = Single<uint32_t>(Raster::R32, 0x11223344);
  wide.FixBigEndian();
  EXPECT_EQ(Sample<uint32_t>(wide, 0, 0, 0), 0x44332211u);
  Raster bytes = Single<uint8_t>(Raster::R8, 0x12);
  bytes.FixBigEndian();
  EXPECT_EQ(Sample<uint8_t>(bytes, 0, 0, 0), 0x12);

  Raster signed8 = Single<int8_t>(Raster::R8, -128);
  signed8.FixSigned();
  EXPECT_EQ(Sample<uint8_t>(signed8, 0, 0, 0), 0);
  Raster signed16 = Single<int16_t>(Raster::R16, -1);
  signed16.FixSigned();
  EXPECT_EQ(Sample<uint16_t>(signed16, 0, 0, 0), 32767);
  Raster signed32 = Single<int32_t>(Raster::R32, 5);
  signed32.FixSigned();
  EXPECT_EQ(Sample<uint32_t>(signed32, 0, 0, 0), 0x80000005u);
  // Floats carry their own sign, so they must come through unchanged.
  Raster floats = Single<float>(Raster::RF, -1.5f);
  floats.FixSigned();
  EXPECT_EQ(Sample<float>(floats, 0, 0, 0), -1.5f);
}

// Output voxel x is sampled at (x + 0.5) * in / out - 0.5, held inside the source. Going from 2 to
// 4 voxels, x = 1 falls at 0.25 and gives 25, while x = 0 falls at -0.25 and is held at the first
// voxel.
TEST(RasterTest, ResizeSamplesNearestOrInterpolates) {
  Raster ramp = Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 1, 1));
  SetSample<uint8_t>(ramp, 0, 0, 0, 0, 0);
  SetSample<uint8_t>(ramp, 1, 0, 0, 0, 100);
  const Raster nearest = ramp.Resize(glm::ivec3(4, 2, 1), false);
  ASSERT_EQ(nearest.GetSize(), glm::ivec3(4, 2, 1));
  EXPECT_EQ(Sample<uint8_t>(nearest, 0, 1, 0), 0);
  EXPECT_EQ(Sample<uint8_t>(nearest, 3, 1, 0), 100);
  const Raster smooth = ramp.Resize(glm::ivec3(4, 1, 1), true);
  EXPECT_EQ(Sample<uint8_t>(smooth, 0, 0, 0), 0);
  EXPECT_EQ(Sample<uint8_t>(smooth, 1, 0, 0), 25);
  EXPECT_EQ(Sample<uint8_t>(smooth, 2, 0, 0), 75);
  EXPECT_EQ(Sample<uint8_t>(smooth, 3, 0, 0), 100);

  // The centre of a 2 x 2 x 2 block resampled to 3 x 3 x 3 is the mean of
  // its eight corners, per channel.
  Raster cube = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(2));
  // Channel 0 holds 0 to 700 in steps of 100, with mean 350; channel 1 holds 1000 to 1007, with
  // mean 1003.5.
  for (int corner = 0; corner < 8; ++corner) {
    const glm::ivec3 p = Raster::GetMask(corner);
    SetSample<uint16_t>(cube, p.x, p.y, p.z, 0, uint16_t(corner * 100));
    SetSample<uint16_t>(cube, p.x, p.y, p.z, 1, uint16_t(1000 + corner));
  }
  const Raster centred = cube.Resize(glm::ivec3(3), true);
  EXPECT_EQ(Sample<uint16_t>(centred, 1, 1, 1, 0), 350);
  EXPECT_EQ(Sample<uint16_t>(centred, 1, 1, 1, 1), 1004);  // 1003.5 rounded
  EXPECT_EQ(Sample<uint16_t>(centred, 2, 0, 2, 0), 500);   // corner (1, 0, 1) itself

  // Half floats have to be unpacked before they are mixed. Interpolating the bit patterns would
  // give 0.75 * 15360 = 11520, which reads back as about 0.078 instead of 0.75.
  Raster half = Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2, 1, 1));
  SetSample<uint16_t>(half, 1, 0, 0, 0, glm::packHalf1x16(1.0f));
  const Raster halfSmooth = half.Resize(glm::ivec3(4, 1, 1), true);
  EXPECT_FLOAT_EQ(glm::unpackHalf1x16(Sample<uint16_t>(halfSmooth, 2, 0, 0)), 0.75f);
}

// Trilinear resampling of one channel straight from the source, in double.
double Trilinear(const Raster& source, const glm::ivec3& out, const glm::ivec3& at, int channel) {
  // Serves as the reference for Resize: slow, one sample at a time, and with no rounding of the
  // result. It reads 8-bit samples only.
  const glm::ivec3 in = source.GetSize();
  double value = 0.0;
  int lo[3], hi[3];
  double t[3];
  for (int a = 0; a < 3; ++a) {
    // Voxel centres are aligned, not voxel edges. The clamp repeats the border voxel instead of
    // extrapolating past it.
    const double s = std::clamp((at[a] + 0.5) * in[a] / out[a] - 0.5, 0.0, double(in[a] - 1));
    lo[a] = int(std::floor(s));
    // On the last voxel `lo` and `hi` coincide, and the weight of `hi` is 0, so nothing outside
    // the source is read.
    hi[a] = std::min(lo[a] + 1, in[a] - 1);
    t[a] = s - lo[a];
  }
  for (int corner = 0; corner < 8; ++corner) {
    const glm::ivec3 m = Raster::GetMask(corner);
    double weight = 1.0;
    // The product of the three axis weights. Over the eight corners these products add up to 1.
    for (int a = 0; a < 3; ++a) weight *= m[a] ? t[a] : 1.0 - t[a];
    value += weight * Sample<uint8_t>(source, m.x ? hi[0] : lo[0], m.y ? hi[1] : lo[1],
                                      m.z ? hi[2] : lo[2], channel);
  }
  return value;
}

TEST(RasterTest, InterpolatedResizeMatchesTrilinearSamplingEverywhere) {
  // Enlarged, shrunk and mixed axes, so source rows are shared by several
  // output rows, skipped, and taken from two planes at once.
  Raster source = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(5, 7, 3));
  // Neighbouring bytes differ by 53 or 150 (mod 256), so taking a wrong neighbour moves the result
  // by far more than the tolerance.
  for (uint64_t i = 0; i < source.GetLength(); ++i) {
    source.GetData()[i] = uint8_t((i * 53 + i / 7 * 97) % 256);
  }
  for (const glm::ivec3 size : {glm::ivec3(13, 17, 3), glm::ivec3(2, 3, 1), glm::ivec3(11, 4, 8),
                                glm::ivec3(5, 7, 3)}) {
    const Raster resized = source.Resize(size, true);
    ASSERT_EQ(resized.GetSize(), size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          for (int c = 0; c < 3; ++c) {
            const double expected = Trilinear(source, size, {x, y, z}, c);
            // Rounding to the nearest integer is off by at most 0.5. The extra 0.01 leaves room
            // for less precise arithmetic in Resize.
            ASSERT_NEAR(Sample<uint8_t>(resized, x, y, z, c), expected, 0.51)
                << size.x << "x" << size.y << "x" << size.z << " at " << x << "," << y << "," << z;
          }
  }
}

// The form is a 16-byte header followed by the voxels with their row padding: the type starts at
// byte 0 and the width at byte 4, low byte first.
TEST(RasterTest, SerialisedFormRoundTrips) {
  const Raster source = Numbered(Raster::RGB16, glm::ivec3(3, 2, 2));
  const std::vector<uint8_t> bytes = source.Serialise();
  ASSERT_EQ(bytes.size(), source.size());
  EXPECT_EQ(bytes[0], Raster::RGB16);
  EXPECT_EQ(bytes[4], 3);
  Raster copy;
  ASSERT_TRUE(Raster::Deserialise(bytes.data(), bytes.size(), copy));
  EXPECT_EQ(copy.GetDataType(), Raster::RGB16);
  EXPECT_EQ(copy.GetSize(), glm::ivec3(3, 2, 2));
  EXPECT_EQ(std::memcmp(copy.GetData(), source.GetData(), source.GetLength()), 0);
}

// The intact form is 16 + 8 = 24 bytes long. Each case spoils one thing in a copy of it.
TEST(RasterTest, DamagedSerialisedFormsAreRefused) {
  const std::vector<uint8_t> good = Numbered(Raster::R8, glm::ivec3(4, 2, 1)).Serialise();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"short header", {good.begin(), good.begin() + 10}},
                             {"short voxels", {good.begin(), good.end() - 1}}};
  Case badType{"bad type", good};
  badType.bytes[0] = 20;
  Case negative{"negative size", good};
  // Byte 7 is the top byte of the width, so this sets its sign bit.
  negative.bytes[7] = 0x80;
  Case huge{"huge size", good};
  // Sets all three sizes to 2147483647. Their product does not fit in 64 bits, so the length must
  // be checked for overflow before it is compared with the bytes at hand.
  for (int i = 4; i < 16; ++i) huge.bytes[i] = i % 4 == 3 ? 0x7F : 0xFF;
  cases.insert(cases.end(), {badType, negative, huge});
  for (const Case& c : cases) {
    LogCapture log;
    // Given a type other than the serialised R8, so that a refused call which had already written
    // to its output would show.
    Raster out = Raster::ConstructEmpty(Raster::R16, glm::ivec3(1));
    EXPECT_FALSE(Raster::Deserialise(c.bytes.data(), c.bytes.size(), out)) << c.name;
    EXPECT_EQ(out.GetDataType(), Raster::R16) << c.name;
    EXPECT_TRUE(log.Contains("E: ")) << c.name;
  }
}

}  // namespace
