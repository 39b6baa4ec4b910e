#include "foundation/voxels/readers/shared/imagebounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "support/logcapture.h"

namespace {


TEST(ImageBoundsTest, ClaimedSizesAreJudgedByFileCodecAndMemory) {
  struct Case {
    uint64_t decoded, file, ratio;
    bool plausible;
  };
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {
      {100, 10, ImageBounds::kRatioRaw, true},  // small images fit in the slack
      {1ULL << 20, 1ULL << 20, ImageBounds::kRatioRaw, true},
      {10ULL << 20, 1ULL << 20, ImageBounds::kRatioRaw, false},
      {10ULL << 20, 1ULL << 20, ImageBounds::kRatioDeflate, true},
      {huge, huge, ImageBounds::kRatioUnbounded, false},  // saturates, then over the budget
      {ImageBounds::MemoryBudget() + 1, 1ULL << 40, ImageBounds::kRatioRaw, false},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(ImageBounds::Plausible(c.decoded, c.file, c.ratio, reason), c.plausible)
        << c.decoded << " from " << c.file;
    EXPECT_EQ(reason.empty(), c.plausible);
  }
  EXPECT_EQ(ImageBounds::SaturatingProduct(1ULL << 40, 1ULL << 40), huge);
  EXPECT_EQ(ImageBounds::SaturatingProduct(3, 5), 15u);
}

TEST(ImageBoundsTest, ALoweredBudgetRefusesWhatTheMachineCouldHold) {
  const uint64_t machine = ImageBounds::MemoryBudget();
  ImageBounds::SetMemoryBudget(1 << 20);
  std::string reason;
  EXPECT_EQ(ImageBounds::MemoryBudget(), 1u << 20);
  EXPECT_FALSE(ImageBounds::Plausible(2 << 20, 1 << 20, ImageBounds::kRatioDeflate, reason));
  EXPECT_NE(reason.find("memory budget of 1048576"), std::string::npos) << reason;
  ImageBounds::SetMemoryBudget(0);
  EXPECT_EQ(ImageBounds::MemoryBudget(), machine);
}

// A little-endian TIFF of one directory whose entries are all LONG values
// (tag order), followed by a few bytes of "pixels".
std::vector<uint8_t> HostileTIFF(std::vector<std::pair<uint16_t, uint32_t>> entries) {
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const uint32_t dataOffset = static_cast<uint32_t>(8 + 2 + 12 * entries.size() + 4);
  put(entries.size(), 2);
  for (const auto& [tag, value] : entries) {
    put(tag, 2);
    put(4, 2);  // LONG
    put(1, 4);
    put(value == 0 ? dataOffset : value, 4);  // 0: the data's offset
  }
  put(0, 4);
  bytes.resize(bytes.size() + 64, 0x55);
  return bytes;
}

double SecondsFor(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hostile headers are refused at once, before anything of their claimed
// size is allocated (an allocation of that size would fail or take long).
TEST(ImageBoundsTest, HostileImagesAreRefusedAtOnce) {
  voxel_fixtures::TempFolder folder;
  const uint32_t big = 100000;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> tiffs = {
      {"100000 x 100000 strip",
       HostileTIFF({{256, big}, {257, big}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1},
                    {278, big}, {279, 64}})},
      {"2^32 tiles",
       HostileTIFF({{256, 1u << 20}, {257, 1u << 20}, {258, 8}, {259, 1}, {262, 1}, {277, 1},
                    {322, 16}, {323, 16}, {324, 0}, {325, 64}})},
      {"an 8 GiB tile of a small image",
       HostileTIFF({{256, 16}, {257, 16}, {258, 8}, {259, 8}, {262, 1}, {277, 1},
                    {322, 1u << 17}, {323, 1u << 16}, {324, 0}, {325, 64}})},
  };
  for (const auto& [name, bytes] : tiffs) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    testing_support::MessageBoxRecorder boxes;
    const std::string path = folder.Path("hostile.tif");
    voxel_fixtures::WriteBytes(path, bytes);
    glm::ivec3 size(0);
    std::string thrown;
    const double seconds = SecondsFor([&] {
      TIFFReader reader;
      reader.OpenFile(path);
      size = reader.GetSize();
      if (size.x == 0) return;
      try {
        reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
      } catch (const std::runtime_error& e) {
        thrown = e.what();
      }
    });
    EXPECT_LT(seconds, 1.0);
    // Refused when described, or when its page is decoded: then the read
    // stops naming the file.
    EXPECT_TRUE(size.x == 0 || (log.Contains("is refused") && thrown.find(path) != std::string::npos))
        << size.x << " " << thrown;
  }
}

// libjpeg itself refuses sides above 65500; up to there the claimed size is
// judged from the header alone, without decoding.
TEST(ImageBoundsTest, AJPEGClaimingHugeSidesIsRefusedFromItsHeader) {
  voxel_fixtures::TempFolder folder;
  const std::string path = folder.Path("big.jpg");
  voxel_fixtures::WriteJPEG(path, 8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 90));
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frame = written.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  for (const auto& [side, message] : {std::pair{65535, "Maximum supported image dimension"},
                                      std::pair{65500, "claims 65500 x 65500 pixels"},
                                      // 1.2 GB fits in memory, not in a file of a few hundred bytes
                                      std::pair{20000, "claims 20000 x 20000 pixels"}}) {
    SCOPED_TRACE(side);
    testing_support::LogCapture log;
    testing_support::MessageBoxRecorder boxes;
    std::string bytes = written;
    for (int i : {5, 7}) {  // height, then width, most significant byte first
      bytes[frame + i] = static_cast<char>(side >> 8);
      bytes[frame + i + 1] = static_cast<char>(side & 0xFF);
    }
    voxel_fixtures::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const double seconds = SecondsFor([&] {
      DataProvider provider = OpenJPEGs({path});
      EXPECT_EQ(provider.GetSize().x, 0);
    });
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(log.Contains(message));
  }
}

// The most compressible image libjpeg writes stays well inside the bound.
TEST(ImageBoundsTest, AFlatJPEGStillOpens) {
  voxel_fixtures::TempFolder folder;
  const std::string path = folder.Path("flat.jpg");
  voxel_fixtures::WriteJPEG(path, 2048, 2048, 1, std::vector<uint8_t>(2048 * 2048, 77));
  DataProvider provider = OpenJPEGs({path});
  EXPECT_EQ(provider.GetSize(), glm::ivec3(2048, 2048, 1));
}

TEST(ImageBoundsTest, APNGClaimingHugeSidesIsRefusedFromItsHeader) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  // Signature, an IHDR of 900000 x 900000 grey pixels and the end chunk:
  // whole, but without the pixels.
  const std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                      'I', 'H', 'D', 'R', 0, 0x0D, 0xBB, 0xA0, 0, 0x0D, 0xBB, 0xA0,
                                      8, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const std::string path = folder.Path("big.png");
  voxel_fixtures::WriteBytes(path, bytes);
  const double seconds = SecondsFor([&] { EXPECT_EQ(OpenPNGs({path}).GetSize().x, 0); });
  EXPECT_LT(seconds, 1.0);
  EXPECT_TRUE(log.Contains("big.png: the PNG header claims 900000 x 900000 pixels: "));
}

}  // namespace
