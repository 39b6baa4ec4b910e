#include "foundation/voxels/readers/imagesequence/jpegreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "support/logcapture.h"

using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;
using voxel_fixtures::WriteJPEG;

namespace {

// A baseline frame header's marker; its height and width follow 3 bytes on.
constexpr uint8_t kJpegStartOfFrame[] = {0xFF, 0xC0};

class JPEGReaderTest : public testing::Test {
 protected:
  // A picture of one flat colour (or grey level).
  std::string Flat(const std::string& name, int width, int height, std::vector<uint8_t> colour) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    const std::string path = folder_.Path(name);
    WriteJPEG(path, width, height, static_cast<int>(colour.size()), pixels);
    return path;
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

TEST_F(JPEGReaderTest, ColourAndGreyPicturesGiveEightBitPlanes) {
  struct Case {
    std::vector<uint8_t> colour;
    Raster::DataType type;
  };
  for (const Case& c : {Case{{200, 100, 50}, Raster::RGB8}, Case{{77}, Raster::R8}}) {
    const std::string file = Flat("flat" + std::to_string(c.colour.size()) + ".jpg", 9, 5, c.colour);
    DataProvider provider = OpenJPEGs({file, file});
    EXPECT_EQ(provider.GetSize(), glm::ivec3(9, 5, 2));
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(provider.GetFrameCount(), 1);
    const Raster plane = provider.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(9, 5, 1), 0);
    ASSERT_EQ(plane.GetDataType(), c.type);
    const uint8_t* lastPixel = plane.GetScanLinePtr(4) + 8 * c.colour.size();
    for (size_t k = 0; k < c.colour.size(); ++k) EXPECT_NEAR(lastPixel[k], c.colour[k], 3);
  }
}

TEST_F(JPEGReaderTest, ArbitraryBlocksAreRefusedWithTheirMessage) {
  JPEGReader reader;
  reader.OpenFiles({Flat("a.jpg", 8, 8, {1})});
  EXPECT_EQ(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 4, 1), 0).GetSize(), glm::ivec3(0));
  EXPECT_TRUE(log_.Contains("Reading arbitrary block from a sequence of jpegs is not supported"));
}

TEST_F(JPEGReaderTest, DamagedAndOddSizedLaterFilesAreRefusedWhenOpened) {
  const std::string good = Flat("good.jpg", 8, 8, {90});
  const std::string other = Flat("other.jpg", 16, 8, {90});
  const std::string broken = folder_.Path("broken.jpg");
  voxel_fixtures::WriteBytes(broken, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J'});
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{good, other}, other + ": 16 x 8 pixels of 1 8-bit sample, unlike 8 x 8"},
      {{good, broken},
       broken + ": the file is truncated: it ends at byte 7 before its end-of-image marker"}};
  for (const auto& [files, said] : refusals) {
    JPEGReader reader;
    reader.OpenFiles(files);
    EXPECT_EQ(reader.GetSize().x, 0);
    EXPECT_EQ(reader.GetError().rfind(said, 0), 0u) << reader.GetError();
  }
  JPEGReader allowed;
  allowed.SetOddPlanesAllowed(true);
  allowed.OpenFiles({good, other});
  ASSERT_EQ(allowed.GetSize(), glm::ivec3(8, 8, 2));
  const Raster cropped = allowed.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(8, 8, 1), 0);
  ASSERT_TRUE(cropped.Valid());
  EXPECT_NEAR(cropped.GetScanLinePtr(7)[7], 90, 3);
  JPEGReader unreadable;
  unreadable.OpenFiles({broken});
  EXPECT_EQ(unreadable.GetSize(), glm::ivec3(0, 0, 1));
}

// The one line a user sees names what is wrong with the file, not only
// that it cannot be decoded.
TEST_F(JPEGReaderTest, RefusalsNameTheCauseInTheirOneLine) {
  const std::string garbage = folder_.Path("garbage.jpg");
  voxel_fixtures::WriteBytes(garbage, {'X', 'Y', 0xFF, 0xD9});
  const std::string liar = Flat("liar.jpg", 8, 8, {90});
  std::ifstream written(liar, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(written), {}};
  const auto frame = std::search(bytes.begin(), bytes.end(), std::begin(kJpegStartOfFrame),
                                 std::end(kJpegStartOfFrame));
  ASSERT_NE(frame, bytes.end());
  std::fill_n(frame + 5, 4, 0xEA);  // height and width 60138
  voxel_fixtures::WriteBytes(liar, bytes);
  const std::pair<std::string, std::string> refusals[] = {
      {garbage, ": cannot be decoded as JPEG: Not a JPEG file: starts with 0x58 0x59"},
      {liar, ": the JPEG header claims 60138 x 60138 pixels: "}};
  for (const auto& [file, said] : refusals) {
    LogCapture log;
    JPEGReader reader;
    reader.OpenFiles({file});
    EXPECT_EQ(reader.GetError().rfind(file + said, 0), 0u) << reader.GetError();
    const std::string text = log.Text();
    EXPECT_EQ(text.find(said), text.rfind(said)) << "said once, in the refusal: " << text;
  }
}

}  // namespace
