/*
 * Writes TIFF files, reads them through TIFFReader or the OpenTIFF and OpenTIFFs providers, and
 * compares the planes with the values known to be in the files. Files come from TiffFixture
 * descriptions, whose samples TiffSampleValue recomputes, from bytes built or patched by hand for
 * false headers, and from a Python script whose ramps are repeated here. ReadPlane fetches one
 * plane, which ExpectPlane or ReadSample takes apart. Failure has three forms: width 0 with an
 * error when opening, a message box and an empty raster for a bad request, and an exception for a
 * page that turns out wrong when read.
 */
#include "foundation/voxels/readers/tiff/tiffreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "support/logcapture.h"

using testing::ElementsAre;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;
using voxel_fixtures::TiffSampleValue;
using voxel_fixtures::TiffFixture;
using voxel_fixtures::WriteTIFF;

namespace {

// Finds a sample by its bytes: the row's start, x whole voxels, then `channel` samples of bits / 8
// bytes. In 16-bit RGB with 6 bytes a voxel, x = 1 and channel 2 lie at 6 + 4 = 10. Nothing is
// checked against the plane's size or type, so callers check those first.
double ReadSample(const Raster& plane, int bits, bool floating, int x, int y, int channel) {
  const int bytes = bits / 8;
  const uint8_t* p = plane.GetScanLinePtr(y) + x * plane.GetBytesPerVoxel() + channel * bytes;
  if (floating) {
    float f;
    // Takes four bytes whatever `bits` says, so a floating plane must hold 32-bit floats; memcpy
    // needs no alignment of the address.
    std::memcpy(&f, p, 4);
    return f;
  }
  // Starts at zero because a sample of 8 or 16 bits fills only the first bytes of the value;
  // `bits` may be at most 32.
  uint32_t value = 0;
  std::memcpy(&value, p, bytes);
  return value;
}

// Checks every sample of a plane read from a file written with `fixture`;
// `channels` is the channel selection (empty: all).
void ExpectPlane(const Raster& plane, const TiffFixture& fixture, int page,
                 const std::vector<int>& channels = {}) {
  // A failed ASSERT leaves only this function, and the calling test goes on with its next plane.
  ASSERT_TRUE(plane.Valid());
  ASSERT_EQ(plane.GetSize(), glm::ivec3(fixture.width, fixture.height, 1));
  const int outChannels = channels.empty() ? fixture.samples : static_cast<int>(channels.size());
  ASSERT_EQ(Raster::GetChannelCount(plane.GetDataType()), outChannels);
  // Signed samples (format 2) are stored shifted onto the unsigned range: in 8 bits -128 reads as
  // 0 and -1 as 127. The signed fixtures checked here have 8 or 16 bits, the two widths handled.
  const double shift = fixture.format == 2 ? (fixture.bits == 8 ? 128 : 32768) : 0;
  for (int y = 0; y < fixture.height; ++y)
    for (int x = 0; x < fixture.width; ++x)
      for (int k = 0; k < outChannels; ++k) {
        // k counts the channels of the plane, `sample` those of the file: with the selection {2,
        // 0}, channel 0 of the plane is compared with the file's sample 2.
        const int sample = channels.empty() ? k : channels[k];
        ASSERT_EQ(ReadSample(plane, fixture.bits, fixture.format == 3, x, y, k),
                  TiffSampleValue(fixture, page, x, y, sample) + shift)
            << "page " << page << " (" << x << ", " << y << ") channel " << k;
      }
}

Raster ReadPlane(IReader& reader, int z, int frame = 0) {
  const glm::ivec3 size = reader.GetSize();
  // Asks for the full width and height and a depth of 1, the only shape of request the reader
  // accepts.
  return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), frame);
}

class TIFFReaderTest : public testing::Test {
 protected:
  // Writing a name again replaces the file, which some tests use to change a file that a reader
  // has already opened.
  std::string Write(const std::string& name, const TiffFixture& fixture) {
    const std::string path = folder_.Path(name);
    WriteTIFF(path, fixture);
    return path;
  }

  TempFolder folder_;
  LogCapture log_;
  // Collects the boxes of the whole test, so an expected count covers every refusal up to that
  // point.
  MessageBoxRecorder boxes_;
};

TEST_F(TIFFReaderTest, EveryLayoutReadsBackSampleForSample) {
  struct Case {
    const char* name;
    TiffFixture fixture;
    ProjectIO::DataType type;
  };
  // A field left out keeps its default, which the tests take as 5 x 3 pixels, one page and one
  // 8-bit sample. The signed cases expect the unsigned type of their width, since their samples
  // are stored shifted.
  const Case cases[] = {
      {"8-bit 3 pages", {.pages = 3}, ProjectIO::UINT8},
      {"16-bit RGB", {.samples = 3, .bits = 16}, ProjectIO::UINT16},
      {"16-bit RGB planar", {.samples = 3, .bits = 16, .planar = true}, ProjectIO::UINT16},
      {"32-bit grey and alpha", {.samples = 2, .bits = 32}, ProjectIO::UINT32},
      {"float", {.pages = 2, .bits = 32, .format = 3}, ProjectIO::FLOAT},
      {"8-bit RGBA tiled", {.width = 20, .height = 18, .samples = 4, .tiled = true}, ProjectIO::UINT8},
      {"16-bit planar tiled", {.width = 17, .height = 5, .samples = 2, .bits = 16, .planar = true, .tiled = true},
       ProjectIO::UINT16},
      {"16-bit big-endian", {.pages = 2, .bits = 16, .bigEndian = true}, ProjectIO::UINT16},
      {"32-bit big-endian", {.bits = 32, .bigEndian = true}, ProjectIO::UINT32},
      {"signed 8-bit", {.format = 2}, ProjectIO::UINT8},
      {"signed 16-bit big-endian", {.bits = 16, .format = 2, .bigEndian = true}, ProjectIO::UINT16},
      {"deflate", {.width = 33, .height = 9, .bits = 16, .compression = 8}, ProjectIO::UINT16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same name; the provider of the case before has been destroyed by then,
    // at the end of its turn of the loop.
    DataProvider provider = OpenTIFF(Write("layout.tif", c.fixture));
    EXPECT_EQ(provider.GetSize(), glm::ivec3(c.fixture.width, c.fixture.height, c.fixture.pages));
    EXPECT_EQ(provider.GetFrameCount(), 1);
    EXPECT_EQ(provider.GetDataType(), c.type);
    EXPECT_EQ(provider.GetChannelsCount(), c.fixture.samples);
    EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
    for (int page = 0; page < c.fixture.pages; ++page) ExpectPlane(ReadPlane(provider, page), c.fixture, page);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(TIFFReaderTest, ListsAreStacksOfPlanesOrFramesOfPages) {
  // The offset gives the second file samples of its own, so a plane taken from the wrong file
  // fails the comparison.
  const TiffFixture first{.pages = 2}, second{.pages = 2, .valueOffset = 7};
  const std::vector<std::string> files = {Write("a.tif", first), Write("b.tif", second)};
  DataProvider frames = OpenTIFFs(files, true);
  EXPECT_EQ(frames.GetSize(), glm::ivec3(5, 3, 2));
  EXPECT_EQ(frames.GetFrameCount(), 2);
  // With the flag set each file is a frame and its pages are the planes: z = 1 of frame 1 is page
  // 1 of b.tif.
  ExpectPlane(ReadPlane(frames, 1, 1), second, 1);
  ExpectPlane(ReadPlane(frames, 0, 0), first, 0);
  // The first file has two pages, so the flag is turned on.
  EXPECT_EQ(OpenTIFFs(files, false).GetFrameCount(), 2);

  const TiffFixture plane0{}, plane1{.valueOffset = 3};
  // One page per file and no flag: the files themselves become the planes, so z = 1 is page 0 of
  // p1.tif.
  DataProvider stack = OpenTIFFs({Write("p0.tif", plane0), Write("p1.tif", plane1)}, false);
  EXPECT_EQ(stack.GetSize(), glm::ivec3(5, 3, 2));
  EXPECT_EQ(stack.GetFrameCount(), 1);
  ExpectPlane(ReadPlane(stack, 1), plane1, 0);

  // A list of one file stays a single frame whose pages are the planes, although the file has two
  // pages.
  DataProvider single = OpenTIFFs({folder_.Path("a.tif")}, false);
  EXPECT_EQ(single.GetSize(), glm::ivec3(5, 3, 2));
  EXPECT_EQ(single.GetFrameCount(), 1);
}

TEST_F(TIFFReaderTest, IncludedChannelsAreReadInTheirOrder) {
  const TiffFixture fixture{.samples = 3, .bits = 16, .planar = true};
  DataProvider provider = OpenTIFF(Write("rgb.tif", fixture));
  // The order is not ascending, so a reader that sorted the selection would be caught.
  provider.SetIncludedChannels({2, 0});
  EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::TwoChannels);
  EXPECT_THAT(provider.GetIncludedChannels(), ElementsAre(2, 0));
  const Raster plane = ReadPlane(provider, 0);
  EXPECT_EQ(plane.GetDataType(), Raster::RG16);
  ExpectPlane(plane, fixture, 0, {2, 0});

  // The first call names a fourth sample of three, the second asks for five channels. Each is
  // refused with a message box and leaves the selection {2, 0} in place.
  provider.SetIncludedChannels({3});
  provider.SetIncludedChannels({0, 1, 2, 0, 1});
  EXPECT_THAT(provider.GetIncludedChannels(), ElementsAre(2, 0));
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  // An empty selection stands for all samples of the file.
  provider.SetIncludedChannels({});
  EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::ThreeChannels);

  // Reopening on a grey file drops a selection that names samples it lacks.
  TIFFReader reader;
  // Uses the reader directly because OpenFile has to be called twice on one object; the selection
  // made in between names a third sample, and the grey file has only one.
  reader.OpenFile(folder_.Path("rgb.tif"));
  reader.SetIncludedChannels({2});
  const TiffFixture grey{};
  reader.OpenFile(Write("grey.tif", grey));
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
  ExpectPlane(ReadPlane(reader, 0), grey, 0);
}

TEST_F(TIFFReaderTest, ResolutionTagsWithoutMetadataGiveNoPhysicalSize) {
  // Print resolutions (here 5000 per cm, 254 per inch) say nothing of a voxel.
  for (const TiffFixture& fixture : {TiffFixture{.resolution = 5000.0f, .resolutionUnit = 3},
                                     TiffFixture{.resolution = 254.0f, .resolutionUnit = 2},
                                     TiffFixture{}}) {
    TIFFReader reader;
    reader.OpenFile(Write("resolution.tif", fixture));
    // Read as sizes, the tags would give 2 and 100 micrometres a pixel; the expected answer is 1
    // without a unit, the same as for the file without the tags.
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f));
    EXPECT_EQ(reader.GetVoxelUnit(), "");
  }
}

TEST_F(TIFFReaderTest, RequestsOutsideWholePlanesOfTheVolumeAreRefused) {
  DataProvider provider = OpenTIFF(Write("pages.tif", {.pages = 2}));
  struct Case {
    glm::ivec3 offset, size;
    int frame;
  };
  // In turn: two planes at once, a plane without its first column, z just past the last page, z
  // before the first, and a second frame where there is one.
  const Case cases[] = {{glm::ivec3(0), glm::ivec3(5, 3, 2), 0},
                        {glm::ivec3(1, 0, 0), glm::ivec3(4, 3, 1), 0},
                        {glm::ivec3(0, 0, 2), glm::ivec3(5, 3, 1), 0},
                        {glm::ivec3(0, 0, -1), glm::ivec3(5, 3, 1), 0},
                        {glm::ivec3(0), glm::ivec3(5, 3, 1), 1}};
  // A refused request gives an empty raster and does not throw; the count below expects one
  // message box for each.
  for (const Case& c : cases) EXPECT_EQ(provider.ReadBlock(c.offset, c.size, c.frame).GetSize(), glm::ivec3(0));
  EXPECT_EQ(boxes_.Boxes().size(), std::size(cases));
}

TEST_F(TIFFReaderTest, UnreadableFirstFilesReportAndGiveWidthZero) {
  const std::string garbage = folder_.Path("garbage.tif");
  // A little-endian TIFF header whose first directory is said to lie at 0x7FFFFFFF, far beyond
  // these 8 bytes.
  voxel_fixtures::WriteBytes(garbage, {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
  // Well formed, but its samples are 64-bit integers, which the reader does not take.
  const std::string longs = Write("longs.tif", {.bits = 64, .format = 1});
  for (const std::string& file : {folder_.Path("missing.tif"), garbage, longs}) {
    LogCapture log;
    DataProvider provider = OpenTIFF(file);
    // The provider counts as valid even when the file could not be opened, so the width is what
    // tells a caller of the failure.
    EXPECT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize().x, 0) << file;
    EXPECT_TRUE(log.Contains("E: ")) << file;
  }
}

TEST_F(TIFFReaderTest, ACompressionThatCannotBeDecodedIsRefusedBeforeAPlaneIsSized) {
  // A few hundred bytes claiming a huge page in an unknown scheme used to
  // size the whole plane before the decoder gave up.
  const std::string path = Write("unknown.tif", {.width = 64, .height = 64});
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The start of a little-endian directory entry: tag 0x0103, type 3 (16 bits), count 1, value 1.
  // The length is stated because the zero bytes would otherwise end the string. The value starts 8
  // bytes into the entry, low byte first, which is where the two patched bytes go.
  const std::string entry("\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10);  // tag 259 = 1
  const size_t at = bytes.find(entry);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] = char(0x39);  // 12345 = 0x3039, no scheme
  bytes[at + 9] = char(0x30);
  voxel_fixtures::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  LogCapture log;
  TIFFReader reader;
  reader.OpenFile(path);
  EXPECT_EQ(reader.GetSize().x, 0);
  EXPECT_EQ(reader.GetError(), path + ": its compression scheme 12345 cannot be decoded");
}

// A deflated strip of 16 bytes claiming 1,000,000 rows of 1140 bytes, in a
// file padded to 2 MB: the file could hold that page compressed, its one
// strip cannot. Refused at opening, before the 1.14 GB plane is sized.
TEST_F(TIFFReaderTest, APageClaimingMoreThanItsStripsHoldIsRefusedBeforeAPlaneIsSized) {
  std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  // Writes the low half first, so that both helpers give little-endian numbers, as the "II" header
  // promises.
  const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  // Tags in ascending order, as TIFF requires. The 0 of tag 273, the strip's position, is replaced
  // by stripAt when the entry is written.
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, 1140}, {257, 4, 1000000}, {258, 3, 8},       {259, 3, 8},  {262, 3, 1},
                 {273, 4, 0},    {277, 3, 1},       {278, 4, 1000000}, {279, 4, 16}};
  // The header, the entry count, nine entries of 12 bytes and the link to the next directory: 8 +
  // 2 + 108 + 4 = 122. Adding an entry changes this sum and the count written below.
  const uint32_t stripAt = 8 + 2 + 12 * 9 + 4;
  put16(9);
  for (const auto& e : entries) {
    put16(e.tag), put16(e.type), put32(1);
    put32(e.tag == 273 ? stripAt : e.value);
  }
  // A link of 0 ends the chain, so the file has this one page.
  put32(0);
  // The bytes so far end exactly at stripAt, so this appends the strip's 16 bytes; the next line
  // pads the file with zeros to 2 MiB.
  bytes.resize(stripAt + 16, 0x78);
  bytes.resize(2 << 20, 0);
  const std::string path = folder_.Path("claims.tif");
  voxel_fixtures::WriteBytes(path, bytes);
  LogCapture log;
  TIFFReader reader;
  reader.OpenFile(path);
  EXPECT_EQ(reader.GetSize().x, 0);
  // rfind from position 0 can match only at the start, so this tests that the error begins with
  // the path and the reason; more text may follow.
  EXPECT_EQ(reader.GetError().rfind(path + ": a page of 1140 x 1000000 pixels is refused (its strips or tiles hold 16 bytes)", 0), 0u)
      << reader.GetError();
}

TEST_F(TIFFReaderTest, FilesAndPagesOfAnotherLayoutAreRefusedNamingTheFile) {
  const std::string small = Write("small.tif", {});
  const std::string large = Write("large.tif", {.width = 64, .height = 64, .bits = 16});
  TIFFReader stack;
  // The first file sets the layout of the series, so the error names the second one, which differs
  // in size and in bits.
  stack.OpenFiles({small, large}, false);
  EXPECT_EQ(stack.GetSize().x, 0);
  EXPECT_EQ(stack.GetError().rfind(large + ": 64 x 64 pixels of 1 16-bit unsigned sample", 0), 0u)
      << stack.GetError();
  // A later page is checked when read: it throws rather than give zeros.
  DataProvider frames = OpenTIFFs({Write("twopages.tif", {.pages = 2}), Write("onepage.tif", {})}, true);
  try {
    ReadPlane(frames, 1, 1);
    // Reached only if the read returned, which would mean that a plane was made up for the missing
    // page.
    ADD_FAILURE() << "a missing page was read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("onepage.tif: page 1 is missing"), std::string::npos)
        << error.what();
  }
}

TEST_F(TIFFReaderTest, ConcurrentPlaneReadsMatchSerialOnes) {
  const TiffFixture fixture{.width = 40, .height = 30, .pages = 16, .bits = 16, .compression = 8};
  DataProvider provider = OpenTIFF(Write("many.tif", fixture));
  std::vector<std::thread> threads;
  std::vector<Raster> planes(fixture.pages);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Thread t takes pages t, t + 4, t + 8 and t + 12, so each element of `planes` is written by
      // one thread. The vector has its full size beforehand and is not moved while the threads
      // write.
      for (int page = t; page < fixture.pages; page += 4) planes[page] = ReadPlane(provider, page);
    });
  }
  // The planes are compared only after all threads have ended, so no element is read while it is
  // being written.
  for (std::thread& thread : threads) thread.join();
  for (int page = 0; page < fixture.pages; ++page) ExpectPlane(planes[page], fixture, page);
}

// The rows a reader hands over, gathered into a plane laid out as ReadBlock's.
Raster GatherRows(TIFFReader& reader, int z, bool& delivered) {
  const glm::ivec3 size = reader.GetSize();
  // Built in the reader's own type and channel count, so that ExpectPlane can check it like a
  // plane of ReadBlock.
  Raster plane = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(reader.GetDataType(), reader.GetChannelsCount()),
      glm::ivec3(size.x, size.y, 1));
  // `delivered` is false when the reader declines, and the plane then must not be compared. If the
  // read throws, the assignment never happens and the caller's value stays.
  delivered = reader.ReadPlaneRows(z, 0, [&](int y, const uint8_t* row) {
    // Copies a full scan line, so a row handed over must hold at least that many bytes.
    std::memcpy(plane.GetScanLinePtr(y), row, plane.GetScanLineSize());
  });
  return plane;
}

TEST_F(TIFFReaderTest, RowsComeStraightFromStripsOrTheReadIsDeclined) {
  struct Case {
    const char* name;
    TiffFixture fixture;
    std::vector<int> channels;
    bool rows;  // handed over row by row, else declined
  };
  // In the declined cases a stored row is not the row ReadBlock gives: its samples are split among
  // planes or tiles, shifted, or reduced to the chosen ones.
  const Case cases[] = {
      {"8-bit 3 pages", {.pages = 3}, {}, true},
      {"16-bit RGB", {.width = 7, .height = 5, .samples = 3, .bits = 16}, {}, true},
      {"float", {.pages = 2, .bits = 32, .format = 3}, {}, true},
      {"16-bit big-endian", {.pages = 2, .bits = 16, .bigEndian = true}, {}, true},
      {"deflate", {.width = 33, .height = 9, .bits = 16, .compression = 8}, {}, true},
      {"planar", {.samples = 3, .bits = 16, .planar = true}, {}, false},
      {"tiled", {.width = 20, .height = 18, .samples = 4, .tiled = true}, {}, false},
      {"signed", {.bits = 16, .format = 2}, {}, false},
      {"channel selection", {.samples = 3}, {2, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIFFReader reader;
    reader.OpenFile(Write("rows.tif", c.fixture));
    if (!c.channels.empty()) reader.SetIncludedChannels(c.channels);
    for (int page = 0; page < c.fixture.pages; ++page) {
      bool delivered = false;
      const Raster rows = GatherRows(reader, page, delivered);
      EXPECT_EQ(delivered, c.rows);
      // A declined read leaves no rows to compare; in those cases only the refusal itself is
      // checked.
      if (delivered) ExpectPlane(rows, c.fixture, page);
    }
  }
}

TEST_F(TIFFReaderTest, APageThatNoLongerFitsStopsTheRowsNamingTheFile) {
  const std::string first = Write("first.tif", {.width = 5, .height = 3});
  const std::string second = Write("second.tif", {.width = 5, .height = 3});
  TIFFReader reader;
  reader.OpenFiles({first, second}, false);
  // Shows that the series was accepted as it stood, so the later failure comes from the change to
  // the second file.
  ASSERT_EQ(reader.GetSize(), glm::ivec3(5, 3, 2));
  // The file changes after the series was checked.
  Write("second.tif", {.width = 64, .height = 64, .bits = 16});
  bool delivered = false;
  try {
    // Plane 1 of the series is the only page of second.tif, whose new size and bits no longer
    // match.
    GatherRows(reader, 1, delivered);
    ADD_FAILURE() << "the rows of a page that no longer fits were handed over";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(second), std::string::npos) << e.what();
  }
  // Still the initial false, because the exception left GatherRows before it could assign a
  // result.
  EXPECT_FALSE(delivered);
}

// Reads every page of a file of `pages` 32 x 32 pages on four threads, as a
// conversion does; seconds taken.
double SecondsToReadEveryPage(const std::string& path, int pages) {
  DataProvider provider = OpenTIFF(path);
  EXPECT_EQ(provider.GetSize().z, pages);
  std::atomic<int> next{0}, valid{0};
  // The clock starts after the file has been opened, so only the reading of pages is timed.
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // next++ hands each page to one thread; a thread stops when it draws a number past the last
      // page. Valid() adds 0 or 1, so the sum must equal the page count.
      for (int page = next++; page < pages; page = next++) valid += ReadPlane(provider, page).Valid();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(valid.load(), pages);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

TEST_F(TIFFReaderTest, ReadingEveryPageTakesTimeLinearInThePages) {
  const TiffFixture few{.width = 32, .height = 32, .pages = 1000};
  TiffFixture many = few;
  many.pages = 10000;
  const double fewSeconds = SecondsToReadEveryPage(Write("few.tif", few), few.pages);
  const double manySeconds = SecondsToReadEveryPage(Write("many.tif", many), many.pages);
  // Ten times the pages: about ten times the time; a walk of the directory
  // chain per page would take about a hundred times.
  EXPECT_LT(manySeconds, 30 * std::max(fewSeconds, 0.05)) << fewSeconds << " s for " << few.pages;
}

// Files written by tifffile, a producer of its own; the values follow the
// ramps of make_tiff_fixtures.py.
class TIFFFileFixtureTest : public testing::Test {
 protected:
  // The script runs once for all tests of the suite, which only read its files; the folder is
  // therefore static and is deleted after the last test.
  static void SetUpTestSuite() {
    folder_ = new TempFolder();
    const std::string command = std::string("/usr/bin/python3 ") + VOXEL_TIFF_FIXTURE_SCRIPT + " " +
                                folder_->Root().string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Path(const std::string& name) { return folder_->Path(name); }

  // The ramp value at flat index i of an array, wrapped to `modulo`.
  static uint32_t Ramp(uint64_t i, uint64_t modulo) { return uint32_t(i % modulo); }

  static TempFolder* folder_;
  LogCapture log_;
};

TempFolder* TIFFFileFixtureTest::folder_ = nullptr;

TEST_F(TIFFFileFixtureTest, PagesTilesPlanesAndByteOrdersMatchTheWrittenArrays) {
  struct Case {
    const char* file;
    glm::ivec3 size;
    int channels;
    ProjectIO::DataType type;
    // value at (z, y, x, channel)
    std::function<double(int, int, int, int)> value;
  };
  // Each formula repeats how the script numbers the array. In pages8.tif a row is 7 and a plane 35
  // samples, so z = 2, y = 4, x = 6 holds 70 + 28 + 6 = 104. Interleaved samples step fastest in
  // rgb16.tif, whole planes of 24 in planar16.tif. The float ramps step by 1/8, which a 32-bit
  // float holds exactly, so they compare equal even when the file stores doubles.
  const Case cases[] = {
      {"pages8.tif", {7, 5, 3}, 1, ProjectIO::UINT8,
       [](int z, int y, int x, int) { return Ramp(z * 35 + y * 7 + x, 256); }},
      {"rgb16.tif", {6, 4, 1}, 3, ProjectIO::UINT16,
       [](int, int y, int x, int c) { return Ramp(y * 18 + x * 3 + c, 65536) * 97; }},
      {"planar16.tif", {6, 4, 1}, 3, ProjectIO::UINT16,
       [](int, int y, int x, int c) { return Ramp(c * 24 + y * 6 + x, 65536) * 31; }},
      {"tiled8.tif", {50, 40, 1}, 1, ProjectIO::UINT8,
       [](int, int y, int x, int) { return Ramp(y * 50 + x, 256); }},
      {"bigendian16.tif", {7, 5, 2}, 1, ProjectIO::UINT16,
       [](int z, int y, int x, int) { return Ramp(z * 35 + y * 7 + x, 65536) * 257; }},
      {"deflate16.tif", {11, 9, 2}, 1, ProjectIO::UINT16,
       [](int z, int y, int x, int) { return Ramp(z * 99 + y * 11 + x, 65536) * 13; }},
      {"float32.tif", {4, 3, 2}, 1, ProjectIO::FLOAT,
       [](int z, int y, int x, int) { return (z * 12 + y * 4 + x) / 8.0; }},
      {"float64.tif", {4, 3, 2}, 1, ProjectIO::FLOAT,
       [](int z, int y, int x, int) { return (z * 12 + y * 4 + x) / 8.0 - 1.0; }},
      {"bigendian64.tif", {3, 1, 1}, 1, ProjectIO::FLOAT,
       [](int, int, int x, int) { return x == 0 ? INFINITY : x == 1 ? double(-0.1f) : 2.5; }},
      {"signed16.tif", {4, 3, 1}, 1, ProjectIO::UINT16,
       [](int, int y, int x, int) { return (y * 4 + x - 6) * 1000 + 32768; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DataProvider provider = OpenTIFF(Path(c.file));
    ASSERT_EQ(provider.GetSize(), c.size);
    EXPECT_EQ(provider.GetChannelsCount(), c.channels);
    EXPECT_EQ(provider.GetDataType(), c.type);
    // The width of a sample in the plane, not in the file: the 64-bit files also arrive as 32-bit
    // floats.
    const int bits = c.type == ProjectIO::UINT8 ? 8 : c.type == ProjectIO::UINT16 ? 16 : 32;
    for (int z = 0; z < c.size.z; ++z) {
      const Raster plane = ReadPlane(provider, z);
      ASSERT_TRUE(plane.Valid());
      for (int y = 0; y < c.size.y; ++y)
        for (int x = 0; x < c.size.x; ++x)
          for (int k = 0; k < c.channels; ++k)
            ASSERT_EQ(ReadSample(plane, bits, c.type == ProjectIO::FLOAT, x, y, k), c.value(z, y, x, k))
                << z << " " << y << " " << x << " " << k;
    }
  }
}

TEST_F(TIFFFileFixtureTest, FilesWithPagesBecomeFramesAndChannelsCanBeChosen) {
  DataProvider frames = OpenTIFFs({Path("frame0.tif"), Path("frame1.tif")}, true);
  EXPECT_EQ(frames.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_EQ(frames.GetFrameCount(), 2);
  const Raster last = ReadPlane(frames, 1, 1);
  ASSERT_TRUE(last.Valid());
  // In the second page, y = 2 and x = 3 give the flat index 12 + 8 + 3 = 23; the samples of
  // frame1.tif start at 100.
  EXPECT_EQ(last.GetScanLinePtr(2)[3], 100 + 23);

  DataProvider rgb = OpenTIFF(Path("rgb16.tif"));
  rgb.SetIncludedChannels({2, 0});
  const Raster plane = ReadPlane(rgb, 0);
  ASSERT_EQ(plane.GetDataType(), Raster::RG16);
  // Pixel x = 1 of the first row holds the ramp values 3, 4 and 5, each times 97. The selection
  // {2, 0} puts the 5 first and the 3 second.
  EXPECT_EQ(ReadSample(plane, 16, false, 1, 0, 0), 5 * 97);
  EXPECT_EQ(ReadSample(plane, 16, false, 1, 0, 1), 3 * 97);
}

TEST_F(TIFFFileFixtureTest, PagesTheMetadataLeavesOutAreWarnedAbout) {
  DataProvider provider = OpenTIFF(Path("fewerdescribed.tif"));
  // The file is still opened, with the two planes its metadata describes; the other two pages show
  // only in the warning.
  EXPECT_EQ(provider.GetSize(), glm::ivec3(4, 3, 2));
  EXPECT_TRUE(log_.Contains("describes 2 of its 4 pages; the others are left out")) << log_.Text();
}

TEST_F(TIFFFileFixtureTest, PagesHoldingVolumesAreRefusedInsteadOfReadAsTheirFirstPlane) {
  // The full text is compared, as the same refusal must come whether the file is opened alone or
  // after another one.
  const std::string refusal =
      Path("volumetric8.tif") + ": its pages are volumes of 4 planes each (ImageDepth, volumetric tiles), "
                                "which are not read";
  TIFFReader alone;
  alone.OpenFile(Path("volumetric8.tif"));
  EXPECT_EQ(alone.GetSize().x, 0);
  EXPECT_EQ(alone.GetError(), refusal);
  // As a later file of a series too.
  TIFFReader series;
  // The first file is an ordinary one, so the error has to come from the check of the later file.
  series.OpenFiles({Path("tiled8.tif"), Path("volumetric8.tif")}, false);
  EXPECT_EQ(series.GetError(), refusal);
}

TEST_F(TIFFFileFixtureTest, ImageJUnitAndSpacingGiveTheVoxelSize) {
  // 0.25 x 0.25 x 1.5 micrometres; below a micrometre the unit is nm.
  DataProvider provider = OpenTIFF(Path("imagej.tif"));
  // The tolerance allows for rounding on the way from the resolution tags to a size in nanometres.
  EXPECT_NEAR(provider.GetVoxelDimensions().x, 250, 1e-3);
  EXPECT_NEAR(provider.GetVoxelDimensions().y, 250, 1e-3);
  EXPECT_NEAR(provider.GetVoxelDimensions().z, 1500, 1e-3);
  EXPECT_EQ(provider.GetVoxelUnit(), "nm");
}

}  // namespace
