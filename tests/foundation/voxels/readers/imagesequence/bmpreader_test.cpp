/*
 * Builds small bitmaps in memory, writes them to a temporary folder and checks what the bitmap
 * reader makes of them: grey values, voxel size, and the error text when a file is refused.
 * MakeBMP lays out header, palette and padded rows with Put32, and tests damage its output by
 * cutting bytes off or overwriting single header fields. The fixture's Write stores the bytes and
 * returns the path for OpenFiles, after which ReadPlane fetches one decoded plane. A closing test
 * runs the same truncation checks over PNG, JPEG and bitmap series.
 */
#include "foundation/voxels/readers/imagesequence/bmpreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "foundation/voxels/readers/imagesequence/bmpimage.h"
#include "foundation/voxels/readers/imagesequence/jpegreader.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/imagefixtures.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;

namespace {

// The bytes of the file at `path`.
std::vector<uint8_t> WholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators read raw bytes without skipping whitespace, which formatted extraction
  // would do. A file that could not be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Writes the value lowest byte first, so 54 becomes 36 00 00 00 in hex. The vector is not grown:
// at + 3 must already be a valid index.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(value >> (8 * b));
}

// A bitmap with a 40-byte info header. `rows` are the stored pixel rows in
// top-to-bottom order, unpadded; they are written bottom-up unless topDown.
std::vector<uint8_t> MakeBMP(int width, int bits, bool topDown, int pixelsPerMetre,
                             const std::vector<std::vector<uint8_t>>& rows,
                             const std::vector<uint8_t>& paletteBgrx = {}) {
  // Rows are padded to a multiple of four bytes. Two 24-bit pixels take 48 bits: (48 + 31) / 32
  // gives 2 words, so the stride is 8 bytes for 6 bytes of colour.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  // The 54 bytes are a 14-byte file header and the 40-byte info header; the pixel rows start after
  // them and the palette.
  const size_t offset = 54 + paletteBgrx.size();
  std::vector<uint8_t> bytes(offset, 0);
  bytes[0] = 'B', bytes[1] = 'M';
  Put32(bytes, 10, uint32_t(offset));
  Put32(bytes, 14, 40);
  Put32(bytes, 18, uint32_t(width));
  const int height = static_cast<int>(rows.size());
  // A negative height marks rows stored from the top down. Two such rows give -2, which the
  // unsigned cast turns into 0xFFFFFFFE, the two's complement pattern the field needs.
  Put32(bytes, 22, uint32_t(topDown ? -height : height));
  bytes[26] = 1;
  bytes[28] = uint8_t(bits);
  Put32(bytes, 38, uint32_t(pixelsPerMetre));
  Put32(bytes, 42, uint32_t(pixelsPerMetre));
  std::copy(paletteBgrx.begin(), paletteBgrx.end(), bytes.begin() + 54);
  for (int r = 0; r < height; ++r) {
    // The row is copied because the padding below changes its length. With two bottom-up rows, r =
    // 0 takes rows[1].
    std::vector<uint8_t> row = rows[topDown ? r : height - 1 - r];
    row.resize(stride, 0);
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  // The total size can be filled in only now that the rows are appended. A 2 x 2 picture of 24
  // bits ends at 54 + 2 * 8 = 70 bytes, the number the truncation messages below quote.
  Put32(bytes, 2, uint32_t(bytes.size()));
  return bytes;
}

// GoogleTest constructs a new fixture for each test, so files, captured log lines and recorded
// boxes do not carry over from one test to the next.
class BMPReaderTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_.Path(name);
    voxel_fixtures::WriteBytes(path, bytes);
    return path;
  }
  // Asks for the full width and height and a depth of one, since sequence readers refuse requests
  // for other than one whole plane. The reader must have been opened first, or there is no size to
  // ask for.
  Raster ReadPlane(BMPReader& reader, int z = 0) {
    return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(reader.GetSize().x, reader.GetSize().y, 1), 0);
  }

  TempFolder folder_;
  LogCapture log_;
  MessageBoxRecorder boxes_;
};

// The same picture is stored in both row orders and must decode identically. The first pixel is
// (31 + 20 + 10) / 3 = 20 after dropping the fraction, and the last is (90 + 60 + 30) / 3 = 60.
TEST_F(BMPReaderTest, PixelsBecomeTheMeanOfTheirColoursTopRowFirst) {
  // Top row: (blue 31, green 20, red 10) then white; bottom row black, grey.
  const std::vector<std::vector<uint8_t>> rows = {{31, 20, 10, 255, 255, 255}, {0, 0, 0, 90, 60, 30}};
  for (bool topDown : {false, true}) {
    BMPReader reader;
    reader.OpenFiles({Write(topDown ? "down.bmp" : "up.bmp", MakeBMP(2, 24, topDown, 0, rows))});
    EXPECT_EQ(reader.GetSize(), glm::ivec3(2, 2, 1));
    EXPECT_EQ(reader.GetChannelsCount(), 1);
    const Raster plane = ReadPlane(reader);
    // An assertion that ends the test here, because the lines below read the scan lines as single
    // bytes.
    ASSERT_EQ(plane.GetDataType(), Raster::R8);
    EXPECT_EQ(plane.GetScanLinePtr(0)[0], 20) << topDown;
    EXPECT_EQ(plane.GetScanLinePtr(0)[1], 255) << topDown;
    EXPECT_EQ(plane.GetScanLinePtr(1)[1], 60) << topDown;
  }
}

TEST_F(BMPReaderTest, EveryPixelFormatDecodes) {
  // Three entries of four bytes: black, a colour with mean (30 + 60 + 90) / 3 = 60, and white.
  // Indices 0, 1 and 2 therefore decode to 0, 60 and 255.
  const std::vector<uint8_t> palette = {0, 0, 0, 0, 30, 60, 90, 0, 255, 255, 255, 0};
  struct Case {
    const char* name;
    int bits;
    std::vector<uint8_t> row;  // three pixels
    std::vector<uint8_t> expected;
  };
  // The indexed rows pack the leftmost pixel into the highest bits: 0x12, 0x00 holds indices 1, 2,
  // 0. The first 16-bit pixel is 0x7C00, full red in five bits per colour, so its mean is 255 / 3
  // = 85.
  const Case cases[] = {
      {"1-bit", 1, {0b10100000}, {60, 0, 60}},
      {"4-bit", 4, {0x12, 0x00}, {60, 255, 0}},
      {"8-bit", 8, {2, 1, 0}, {255, 60, 0}},
      {"16-bit", 16, {0x00, 0x7C, 0xFF, 0x7F, 0x00, 0x00}, {85, 255, 0}},
      {"32-bit", 32, {3, 6, 9, 0, 255, 255, 255, 0, 0, 0, 0, 0}, {6, 255, 0}},
  };
  for (const Case& c : cases) {
    BMPReader reader;
    // The palette is also written for the 16-bit and 32-bit cases. Their pixels then start at byte
    // 66, so they decode correctly only if the offset stored in the header is followed.
    reader.OpenFiles({Write(std::string(c.name) + ".bmp", MakeBMP(3, c.bits, false, 0, {c.row}, palette))});
    const Raster plane = ReadPlane(reader);
    ASSERT_TRUE(plane.Valid()) << c.name;
    EXPECT_THAT(std::vector<uint8_t>(plane.GetData(), plane.GetData() + 3), testing::ElementsAreArray(c.expected))
        << c.name;
  }
}

TEST_F(BMPReaderTest, ResolutionGivesVoxelSizeInTheFittingUnit) {
  const std::vector<std::vector<uint8_t>> rows = {{0, 0, 0}};
  BMPReader reader;
  reader.OpenFiles({Write("res.bmp", MakeBMP(1, 24, false, 2835, rows))});
  // 2835 pixels per metre make one pixel 1 / 2835 m, about 352.7 micrometres. A bitmap has no
  // spacing between planes, so z stays 1.
  EXPECT_NEAR(reader.GetVoxelDimensions().x, 352.7, 0.05);
  EXPECT_NEAR(reader.GetVoxelDimensions().y, 352.7, 0.05);
  EXPECT_EQ(reader.GetVoxelDimensions().z, 1.0f);
  // B5 is the micro sign in Latin-1, a single byte; in UTF-8 it would be two.
  EXPECT_EQ(reader.GetVoxelUnit(), "\xB5m");
  BMPReader plain;
  plain.OpenFiles({Write("nores.bmp", MakeBMP(1, 24, false, 0, rows))});
  // A resolution of zero means none was given: the voxel size falls back to 1 without a unit
  // instead of dividing by zero.
  EXPECT_EQ(plain.GetVoxelDimensions(), glm::vec3(1.0f));
  EXPECT_EQ(plain.GetVoxelUnit(), "");
}

TEST_F(BMPReaderTest, UnreadableFirstFileLeavesTheReaderEmpty) {
  const DataProvider provider = OpenBMPs({folder_.Path("missing.bmp")});
  EXPECT_TRUE(log_.Contains("missing.bmp: can not open"));
  EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
  EXPECT_EQ(provider.GetChannelsCount(), 0);
  // A reader that was not opened reports -1 channels, while a failed opening leaves 0, so the two
  // states can be told apart.
  EXPECT_EQ(BMPReader().GetChannelsCount(), -1);
}

TEST_F(BMPReaderTest, DamagedFilesAreReportedNotDecoded) {
  const std::vector<std::vector<uint8_t>> rows = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}};
  const std::vector<uint8_t> good = MakeBMP(2, 24, false, 0, rows);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* cause;  // what the refusal names
  };
  std::vector<Case> cases = {
      {"truncated rows", {good.begin(), good.end() - 3}, "truncated: it ends at byte 67; the header promises 70"},
      {"truncated header", {good.begin(), good.begin() + 20}, "truncated: it ends at byte 20; the header promises 34"},
      {"not a bitmap", {'X', 'Y'}, "damaged.bmp: not a bitmap file"}};
  // Each case starts from its own copy of the good file, so exactly one field is wrong. Put32
  // replaces four bytes even where the field is shorter; the neighbours it covers at 28 and 30
  // were zero already.
  auto patched = [&](const char* name, size_t at, uint32_t value, const char* cause) {
    Case c{name, good, cause};
    Put32(c.bytes, at, value);
    cases.push_back(c);
  };
  patched("negative width", 18, uint32_t(-2), "the picture has no pixels");
  patched("huge height", 22, 0x7FFFFFFF, "truncated: it ends at byte 70; the header promises ");
  patched("odd bit count", 28, 7, "7 bits per pixel are not supported");
  patched("run-length compression", 30, 1, "compressed bitmaps are not supported");
  // The offset plus 16 bytes of rows is exactly 2^32, which would wrap to 0 in 32-bit arithmetic
  // and look like a file that fits. The sum needs a wider type.
  patched("pixels past the end", 10, 0xFFFFFFF0, "truncated: it ends at byte 70; the header promises ");
  patched("unknown header size", 14, 20, "unknown bitmap header size 20");
  for (const Case& c : cases) {
    LogCapture log;
    BMPImage image;
    // Each damaged file goes through both routes: decoding the bytes directly throws, while
    // opening through the reader stores the cause as its error.
    EXPECT_THROW(image.Decode(c.bytes.data(), c.bytes.size()), std::runtime_error) << c.name;
    BMPReader reader;
    reader.OpenFiles({Write("damaged.bmp", c.bytes)});
    EXPECT_THAT(reader.GetError(), ::testing::HasSubstr(c.cause)) << c.name;
    // The generic wording must not take the place of the specific cause.
    EXPECT_EQ(reader.GetError().find("damaged or truncated"), std::string::npos) << c.name;
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0)) << c.name;
  }
  EXPECT_THROW(BMPImage().GetPixel(0, 0), std::out_of_range);
}

TEST_F(BMPReaderTest, LaterFilesThatFailOrDifferAreRefusedWhenOpened) {
  const std::vector<std::vector<uint8_t>> rows = {{9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}};
  const std::string first = Write("first.bmp", MakeBMP(2, 24, false, 0, rows));
  const std::string smaller = Write("smaller.bmp", MakeBMP(1, 24, false, 0, {{9, 9, 9}}));
  const std::string broken = Write("broken.bmp", {'B', 'M'});
  for (const std::string& later : {smaller, broken}) {
    BMPReader reader;
    reader.OpenFiles({first, later});
    EXPECT_EQ(reader.GetSize().x, 0);
    // A search from the end limited to position 0 is a prefix test: the message must begin with
    // the path of the later file, not the first one.
    EXPECT_EQ(reader.GetError().rfind(later + ": ", 0), 0u) << reader.GetError();
  }
  BMPReader allowed;
  allowed.SetOddPlanesAllowed(true);
  allowed.OpenFiles({first, smaller});
  ASSERT_EQ(allowed.GetSize(), glm::ivec3(2, 2, 2));
  // The 1 x 1 picture sits in the top left corner of the 2 x 2 plane, and the rest is filled with
  // zeros.
  const Raster padded = ReadPlane(allowed, 1);
  EXPECT_THAT(std::vector<uint8_t>(padded.GetData(), padded.GetData() + 2), ElementsAre(9, 0));
  EXPECT_EQ(ReadPlane(allowed, 0).GetData()[0], 9);
}

// A picture of a series cut short, the first or a later one, refuses the
// series naming the file and how far it got, before any plane is decoded
// (libjpeg would decode a cut file into grey rows); the whole series reads.
TEST_F(BMPReaderTest, PicturesCutShortRefuseTheirSeries) {
  // Thirty rows of forty colour pixels. The values vary by row and column, so the compressed
  // formats have real data to cut through.
  std::vector<std::vector<uint8_t>> rows(30, std::vector<uint8_t>(40 * 3));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t i = 0; i < rows[r].size(); ++i) rows[r][i] = uint8_t(r * 7 + i * 13);
  std::vector<uint8_t> pixels;
  for (const auto& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
  const struct {
    const char* extension;
    std::function<void(const std::string&)> write;
    std::function<std::unique_ptr<ImageSequenceReader>()> reader;
    const char* cause;
  } cases[] = {
      {".png", [&](const std::string& path) { voxel_fixtures::WritePNG(path, 40, 30, 2, 8, rows); },
       [] { return std::make_unique<PNGReader>(); }, "; the header promises "},
      {".jpg", [&](const std::string& path) { voxel_fixtures::WriteJPEG(path, 40, 30, 3, pixels); },
       [] { return std::make_unique<JPEGReader>(); }, " before its end-of-image marker"},
      {".bmp", [&](const std::string& path) { voxel_fixtures::WriteBytes(path, MakeBMP(40, 24, false, 0, rows)); },
       [] { return std::make_unique<BMPReader>(); }, "; the header promises "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
      files.push_back(folder_.Path("plane_" + std::to_string(i) + c.extension));
      c.write(files.back());
    }
    auto whole = c.reader();
    whole->OpenFiles(files);
    EXPECT_EQ(whole->GetError(), "") << c.extension;
    EXPECT_EQ(whole->GetSize(), glm::ivec3(40, 30, 3)) << c.extension;
    // Cuts the first file, which describes the volume, and then a later one, which is checked
    // against it.
    for (const size_t cut : {size_t(0), size_t(1)}) {
      const std::vector<uint8_t> bytes = WholeFile(files[cut]);
      for (const double kept : {0.25, 0.5, 0.99}) {
        // The fraction is dropped: the bitmap has 54 + 30 * 120 = 3654 bytes, so keeping a quarter
        // leaves 913, and the error must name that number.
        const size_t length = static_cast<size_t>(bytes.size() * kept);
        voxel_fixtures::WriteBytes(files[cut], std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        auto reader = c.reader();
        reader->OpenFiles(files);
        EXPECT_EQ(reader->GetSize().x, 0) << c.extension << " " << kept;
        EXPECT_THAT(reader->GetError(),
                    testing::HasSubstr(files[cut] + ": the file is truncated: it ends at byte " +
                                       std::to_string(length) + c.cause))
            << c.extension << " " << kept;
      }
      // Restores the file before the next one is cut. Otherwise the first file would still be
      // short and the series would be refused for it instead of the second.
      voxel_fixtures::WriteBytes(files[cut], bytes);
    }
  }
}

}  // namespace
