/*
 * Writes small voxel stacks of known bytes through the TIFF writers, then checks the files with
 * two independent readers: tifffile, run as a separate Python process, and the engine's own
 * OpenTIFF. Block makes the input with padded rows, Expected works out the unpadded bytes the file
 * should hold, and ReadWithTifffile returns the tags and samples that were found. The later tests
 * take the file size limits of the format, failing disks and folders, and two writers running at
 * once. A successful write returns 0 and a refused or failed one 1, and failures must leave no
 * partial file behind.
 */
#include "foundation/voxels/writers/tiffstackwriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/volumefixturescripts.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"

using testing_support::LogCapture;
using voxel_fixtures::SampleAt;
using voxel_fixtures::TempFolder;

namespace {

// What tifffile makes of a written file.
struct ReadBack {
  // Fields where 0 is a valid answer start at -1, so a reader that printed nothing can't pass for
  // a classic TIFF with bigtiff 0.
  int bigtiff = -1, pages = 0, height = 0, width = 0, samples = 0, bits = 0, photometric = -1,
      planar = -1, sampleFormat = -1;
  std::vector<uint8_t> samplesRead;  // page, row, column, sample order
};

// Runs the reader script on the file and parses the nine numbers of its first output line; the
// sample bytes come back through a second file, path + ".raw", which stays on disk. When the
// script can't be started or prints nothing, the defaults remain and the comparisons in the
// calling test fail.
ReadBack ReadWithTifffile(const std::string& path) {
  ReadBack result;
  const std::string raw = path + ".raw";
  // Single quotes let the shell accept the spaces and commas that some case names put into the
  // path; a path holding a single quote would break the command.
  const std::string command =
      std::string("/usr/bin/python3 ") + VOXEL_TIFF_STACK_READER + " '" + path + "' '" + raw + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char line[256] = {};
  if (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream(line) >> result.bigtiff >> result.pages >> result.height >> result.width >>
        result.samples >> result.bits >> result.photometric >> result.planar >> result.sampleFormat;
  }
  // pclose waits for the script to end, so the raw file is complete before it is opened below.
  pclose(pipe);
  std::ifstream in(raw, std::ios::binary);
  // The empty braces make an end-of-stream iterator. A raw file that is absent gives an empty
  // vector, not an error.
  result.samplesRead.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

// A block of `pages` x `height` rows of `width` voxels of `bytes` bytes in
// Raster's padded layout; voxel byte b of (x, y, page) is a small hash.
std::vector<uint8_t> Block(int width, int height, int pages, int bytes) {
  // Rounds a row up to a multiple of 4 bytes: 5 voxels of 3 bytes take 15 and get a stride of 16,
  // while 4 voxels take 12 and stay at 12.
  const size_t stride = (size_t(width) * bytes + 3) & ~size_t(3);
  std::vector<uint8_t> block(stride * height * pages, 0xEE);  // padding shows if written
  for (int p = 0; p < pages; ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int b = 0; b < bytes; ++b)
          block[(size_t(p) * height + y) * stride + size_t(x) * bytes + b] =
              uint8_t(x * 3 + y * 17 + p * 29 + b * 71);
  return block;
}

// The bytes of the voxels' samples `keep` (of `samplesPerVoxel` samples of
// `sampleBytes` bytes), unpadded: what the file's rows should hold.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& block, int width, int height, int pages,
                              int samplesPerVoxel, int sampleBytes, const std::vector<int>& keep) {
  // The stride must be computed just as in Block, from the whole voxel and not from the kept
  // samples, or the rows would be read from the wrong places.
  const int bytes = samplesPerVoxel * sampleBytes;
  const size_t stride = (size_t(width) * bytes + 3) & ~size_t(3);
  std::vector<uint8_t> out;
  for (int p = 0; p < pages; ++p)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int k : keep)
          for (int b = 0; b < sampleBytes; ++b)
            out.push_back(
                block[(size_t(p) * height + y) * stride + size_t(x) * bytes + k * sampleBytes + b]);
  return out;
}

// gtest builds a new fixture object for each test, so every test has its own folder and log, and
// two tests can both write a "labels.tif".
class TIFFStackWriterTest : public testing::Test {
 protected:
  TempFolder folder_;
  LogCapture log_;
};

TEST_F(TIFFStackWriterTest, ThreeByteVoxelsWriteUnpaddedRowsThatTifffileAndOurReaderRead) {
  // Rows of 15 bytes carry one padding byte, so a writer that copied the buffer straight through
  // would put 0xEE into the samples.
  const std::vector<uint8_t> block = Block(5, 4, 3, 3);
  const std::string path = folder_.Path("rgb.tif");
  ASSERT_EQ(WriteTIFFStack(block.data(), 5, 4, 3, 3, 3, path), 0);
  const ReadBack read = ReadWithTifffile(path);
  EXPECT_EQ(read.bigtiff, 0);
  EXPECT_EQ(read.pages, 3);
  EXPECT_EQ(read.height, 4);
  EXPECT_EQ(read.width, 5);
  EXPECT_EQ(read.samples, 3);
  EXPECT_EQ(read.bits, 8);
  EXPECT_EQ(read.photometric, 1);  // min is black, even with three samples
  EXPECT_EQ(read.planar, 1);
  EXPECT_EQ(read.samplesRead, Expected(block, 5, 4, 3, 3, 1, {0, 1, 2}));

  // One sample of two bytes: our reader gets the pages as planes.
  const std::vector<uint8_t> gray = Block(7, 3, 4, 2);
  const std::string grayPath = folder_.Path("gray16.tif");
  ASSERT_EQ(WriteTIFFStack(gray.data(), 7, 3, 4, 2, 1, grayPath), 0);
  EXPECT_EQ(ReadWithTifffile(grayPath).samplesRead, Expected(gray, 7, 3, 4, 1, 2, {0}));
  DataProvider provider = OpenTIFF(grayPath);
  ASSERT_EQ(provider.GetSize(), glm::ivec3(7, 3, 4));
  ASSERT_EQ(provider.GetDataType(), ProjectIO::UINT16);
  // The block starts at z = 2 and is one plane deep, so it is the third page of the file.
  const Raster plane = provider.ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(7, 3, 1), 0);
  // 7 voxels of 2 bytes make 14, padded to 16.
  const size_t stride = 16;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      // Skips two pages of 3 rows each, then y rows: voxel (3, 1) is at (6 + 1) * 16 + 6 = 118.
      const size_t at = (2 * 3 + y) * stride + x * 2;
      EXPECT_EQ(SampleAt(plane, x, y, 0), double(gray[at] | gray[at + 1] << 8));
    }
}

TEST_F(TIFFStackWriterTest, TheChannelMaskChoosesChannels) {
  // Each row is 30 bytes of voxels in a stride of 32.
  const std::vector<uint8_t> block = Block(5, 2, 2, 6);  // three 16-bit channels
  struct Case {
    int mask;
    std::vector<int> channels;
  };
  // Bit n of the mask keeps channel n: 5 is binary 101, so channels 0 and 2. 258 sets bits 1 and
  // 8; the voxels have no channel 8, so that bit is ignored and channel 1 is left.
  for (const Case& c : {Case{5, {0, 2}}, Case{258, {1}}, Case{7, {0, 1, 2}}}) {
    const std::string path = folder_.Path("mask" + std::to_string(c.mask) + ".tif");
    ASSERT_EQ(WriteTIFFStackWidePath(block.data(), 5, 2, 2, 6, 3, c.mask, path), 0) << c.mask;
    const ReadBack read = ReadWithTifffile(path);
    EXPECT_EQ(read.samples, int(c.channels.size())) << c.mask;
    EXPECT_EQ(read.bits, 16) << c.mask;
    EXPECT_EQ(read.samplesRead, Expected(block, 5, 2, 2, 3, 2, c.channels)) << c.mask;
  }
  // No channel chosen, or only channels the voxels do not have: refused,
  // and no file.
  for (int mask : {0, 256, 8}) {
    const std::string path = folder_.Path("none.tif");
    EXPECT_EQ(WriteTIFFStackWidePath(block.data(), 5, 2, 2, 6, 3, mask, path), 1) << mask;
    EXPECT_FALSE(std::filesystem::exists(path)) << mask;
  }
}

// A float volume's samples are tagged as IEEE floats, so that readers take
// their values, not their bit patterns as integers.
TEST_F(TIFFStackWriterTest, FloatSamplesAreTaggedAsFloatsAndIntegersAsUnsigned) {
  // The last three numbers are what tifffile should report. In the TIFF SampleFormat tag 3 stands
  // for IEEE floating point and 1 for unsigned integers.
  struct Case {
    const char* name;
    int bytesPerVoxel, channels, mask;  // mask 0: every channel
    TIFFSampleFormat format;
    int bits, samples, sampleFormat;
  };
  const Case cases[] = {
      {"float32", 4, 1, 0, TIFFSampleFormat::kFloat, 32, 1, 3},
      {"half", 2, 1, 0, TIFFSampleFormat::kFloat, 16, 1, 3},
      {"float32 channel 1 of 2", 8, 2, 2, TIFFSampleFormat::kFloat, 32, 1, 3},
      {"uint32", 4, 1, 0, TIFFSampleFormat::kUnsigned, 32, 1, 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = Block(3, 2, 2, c.bytesPerVoxel);
    const std::string path = folder_.Path(std::string(c.name) + ".tif");
    // Mask 0 is this table's own sign for the plain writer; handed to the masked writer it would
    // mean no channel at all and be refused.
    const int written = c.mask == 0
                            ? WriteTIFFStack(block.data(), 3, 2, 2, c.bytesPerVoxel, c.channels, path, c.format)
                            : WriteTIFFStackWidePath(block.data(), 3, 2, 2, c.bytesPerVoxel, c.channels, c.mask,
                                                     path, c.format);
    ASSERT_EQ(written, 0) << c.name;
    const ReadBack read = ReadWithTifffile(path);
    EXPECT_EQ(read.sampleFormat, c.sampleFormat) << c.name;
    EXPECT_EQ(read.bits, c.bits) << c.name;
    EXPECT_EQ(read.samples, c.samples) << c.name;
    // The one masked case has mask 2, which is bit 1, so its file holds the second sample of each
    // voxel.
    const std::vector<int> keep = c.mask == 0 ? std::vector<int>{0} : std::vector<int>{1};
    EXPECT_EQ(read.samplesRead, Expected(block, 3, 2, 2, c.channels, c.bytesPerVoxel / c.channels, keep)) << c.name;
  }
  // Only half and single precision are IEEE floats of the format.
  const std::vector<uint8_t> bytes = Block(3, 2, 1, 1);
  EXPECT_EQ(WriteTIFFStack(bytes.data(), 3, 2, 1, 1, 1, folder_.Path("float8.tif"), TIFFSampleFormat::kFloat), 1);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("float8.tif")));
  EXPECT_EQ(TIFFSampleFormatOf(Raster::RGBF), TIFFSampleFormat::kFloat);
  EXPECT_EQ(TIFFSampleFormatOf(Raster::RHF), TIFFSampleFormat::kFloat);
  EXPECT_EQ(TIFFSampleFormatOf(Raster::RGBA32), TIFFSampleFormat::kUnsigned);
}

// A calibrated one-page file says its voxel size the way ImageJ does, so
// that ImageJ, tifffile and our own reader measure as the engine did. A
// stack of pages says none: an ImageJ description would have readers take
// its pages for one run of voxels.
TEST_F(TIFFStackWriterTest, ACalibrationGivesAPageTheVoxelSizeInImageJsForm) {
  // The calibration holds the voxel's size along x, y and z and the unit it is measured in.
  struct Case {
    const char* name;
    int pages, bytesPerVoxel, samples;
    TIFFCalibration calibration;
    const char* tifffile;  // imagej metadata, resolution in pixels per unit, its unit
  };
  // The resolution tags hold the inverse of the voxel size: 0.5 and 0.25 micron become 2 and 4
  // pixels per unit, and 500 nm becomes 0.002. The z size goes into 'spacing' as it is, and is
  // left out when it is 0, as in the third case. A unit with no ImageJ spelling is left out too,
  // yet the resolution stays.
  const Case cases[] = {
      {"micron", 1, 2, 1, {glm::vec3(0.5f, 0.25f, 2.0f), "\xC2\xB5m"},
       "{'ImageJ': '1.11a', 'unit': 'micron', 'spacing': 2, 'loop': False} 2.0 4.0 1"},
      {"in nm", 1, 1, 1, {glm::vec3(500.0f, 500.0f, 2000.0f), "nm"},
       "{'ImageJ': '1.11a', 'unit': 'nm', 'spacing': 2000, 'loop': False} 0.002 0.002 1"},
      {"two samples, a unit ImageJ cannot spell", 1, 2, 2, {glm::vec3(4.0f, 4.0f, 0.0f), "\xC3\x85"},
       "{'ImageJ': '1.11a', 'loop': False} 0.25 0.25 1"},
      {"no size", 1, 1, 1, {glm::vec3(0.0f), "nm"}, "None None None None"},
      {"a stack", 3, 1, 1, {glm::vec3(1.0f), "nm"}, "None None None None"},
  };
  // Resolutions are stored as fractions, so the script divides and rounds to six digits to get a
  // stable text. Tags the page lacks print as None, which is what the cases without a calibration
  // expect.
  const std::string script =
      "import sys, tifffile\nwith tifffile.TiffFile(sys.argv[1]) as t:\n"
      " p = t.pages[0]; r = lambda n: round(p.tags[n].value[0] / p.tags[n].value[1], 6) if n in p.tags else None\n"
      " print(t.imagej_metadata, r(\"XResolution\"), r(\"YResolution\"), p.tags[\"ResolutionUnit\"].value "
      "if \"XResolution\" in p.tags else None)";
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = Block(5, 3, c.pages, c.bytesPerVoxel);
    const std::string path = folder_.Path(std::string(c.name) + ".tif");
    ASSERT_EQ(WriteTIFFStack(block.data(), 5, 3, c.pages, c.bytesPerVoxel, c.samples, path,
                             TIFFSampleFormat::kUnsigned, c.calibration),
              0)
        << c.name;
    EXPECT_EQ(testing_support::Python3Output(script, "'" + path + "'"), std::string(c.tifffile) + "\n") << c.name;
    const std::vector<int> keep = c.samples == 1 ? std::vector<int>{0} : std::vector<int>{0, 1};
    EXPECT_EQ(ReadWithTifffile(path).samplesRead, Expected(block, 5, 3, c.pages, c.samples, c.bytesPerVoxel / c.samples,
                                                           keep))
        << c.name;
  }
  // Our reader takes the voxel size back.
  DataProvider provider = OpenTIFF(folder_.Path("micron.tif"));
  EXPECT_EQ(provider.GetSize(), glm::ivec3(5, 3, 1));
  const glm::vec3 size = provider.GetVoxelDimensions();
  // The file says micron, but the reader reports nanometres, so 0.5, 0.25 and 2 come back as 500,
  // 250 and 2000.
  EXPECT_EQ(provider.GetVoxelUnit(), "nm");
  EXPECT_NEAR(size.x, 500.0f, 1e-2f);
  EXPECT_NEAR(size.y, 250.0f, 1e-2f);
  EXPECT_NEAR(size.z, 2000.0f, 1e-2f);
  // The labels' writer says it too.
  const std::vector<uint16_t> labels(8, 3);
  // Four labels of 2 bytes fill 8 bytes, so these rows have no padding. The empty bitset excludes
  // nothing, and "um" must lead to the same 'micron' as the spelling with the micro sign.
  ASSERT_EQ(WriteTIFFStack16(labels.data(), 4, 2, 1, {}, folder_.Path("labels.tif"),
                             {glm::vec3(0.5f, 0.25f, 2.0f), "um"}),
            0);
  EXPECT_EQ(testing_support::Python3Output(script, folder_.Path("labels.tif")),
            "{'ImageJ': '1.11a', 'unit': 'micron', 'spacing': 2, 'loop': False} 2.0 4.0 1\n");
}

TEST_F(TIFFStackWriterTest, ExcludedLabelsBecomeZeroButZeroStays) {
  const int width = 5, height = 2, pages = 2;
  std::vector<uint16_t> labels;
  for (int p = 0; p < pages; ++p)
    for (int y = 0; y < height; ++y) {
      // Labels run from 0 to 8, and the last column gets 1000 more, which puts it far beyond the
      // 16 labels that the two-byte bitset below covers.
      for (int x = 0; x < width; ++x)
        labels.push_back(uint16_t((x + y * width + p * 3) % 9 + (x == 4 ? 1000 : 0)));
      labels.push_back(0xEEEE);  // the row's padding to 12 bytes
    }
  std::vector<uint8_t> excluded(2, 0);
  // Label n is bit n % 8 of byte n / 8. Zero is marked as excluded as well, and has to come out as
  // zero all the same.
  excluded[0] = 1 << 0 | 1 << 7;  // values 0 and 7
  const std::string path = folder_.Path("labels.tif");
  ASSERT_EQ(WriteTIFFStack16(labels.data(), width, height, pages, excluded, path), 0);
  const ReadBack read = ReadWithTifffile(path);
  ASSERT_EQ(read.samplesRead.size(), size_t(width * height * pages * 2));
  // i walks the padded input and k the unpadded file: after the padding at i = 5 is skipped, i = 6
  // pairs with k = 5.
  size_t k = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i % 6 == 5) continue;  // padding
    const uint16_t written = uint16_t(read.samplesRead[2 * k] | read.samplesRead[2 * k + 1] << 8);
    EXPECT_EQ(written, labels[i] == 7 ? 0 : labels[i]) << i;  // labels past the bitset (1000+) kept
    ++k;
  }
}

// Pages taller than one strip (1 MiB of whole rows) end in a short strip;
// unpadded rows go to the file as they are, padded rows and rows with an
// excluded label through a copy. Our reader sees every voxel.
TEST_F(TIFFStackWriterTest, PagesTallerThanAStripReadBackWhole) {
  struct Case {
    const char* name;
    int width, height, pages, bytes, samples;
    bool labels;
  };
  // Rows of 2048 bytes fit 512 to a strip, so 520 rows leave a last strip of 8. Rows of 1050 bytes
  // fit 998, so 1000 rows leave 2, and their stride of 1052 forces the copying path.
  const Case cases[] = {
      {"gray16 as it is", 1024, 520, 2, 2, 1, false},
      {"rgb8 with padding", 350, 1000, 1, 3, 3, false},
      {"labels with one excluded", 1024, 520, 1, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> block = Block(c.width, c.height, c.pages, c.bytes);
    // Works out the expected value from the input block: a single sample is read as 16 bits, low
    // byte first, and any other voxel as one byte for channel k.
    const auto sample = [&](int x, int y, int page, int k) {
      const size_t stride = (size_t(c.width) * c.bytes + 3) & ~size_t(3);
      const size_t at = (size_t(page) * c.height + y) * stride + size_t(x) * c.bytes;
      return c.samples == 1 ? block[at] | block[at + 1] << 8 : int(block[at + k]);
    };
    // The first voxel has bytes 0 and 71, so the label is 71 * 256 = 18176, marked in byte 2272,
    // bit 0. The hash wraps at 256, so the label also turns up elsewhere, for example at x = 256
    // of the same row.
    const int excludedLabel = sample(0, 0, 0, 0);
    // 8192 bytes hold 65536 bits, one for every 16-bit label.
    std::vector<uint8_t> excluded(8192, 0);
    excluded[size_t(excludedLabel) / 8] = uint8_t(1u << (excludedLabel % 8));
    const std::string path = folder_.Path(std::string(c.name) + ".tif");
    ASSERT_EQ(c.labels ? WriteTIFFStack16(reinterpret_cast<const uint16_t*>(block.data()), c.width, c.height,
                                          c.pages, excluded, path)
                       : WriteTIFFStack(block.data(), c.width, c.height, c.pages, c.bytes, c.samples, path),
              0);
    DataProvider provider = OpenTIFF(path);
    ASSERT_EQ(provider.GetSize(), glm::ivec3(c.width, c.height, c.pages));
    // Mismatches are counted, so a misplaced strip gives one failure and not a message for each of
    // up to a million voxels.
    int wrong = 0;
    for (int p = 0; p < c.pages; ++p) {
      const Raster plane = provider.ReadBlock(glm::ivec3(0, 0, p), glm::ivec3(c.width, c.height, 1), 0);
      ASSERT_TRUE(plane.Valid()) << p;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          for (int k = 0; k < c.samples; ++k) {
            const int expected = c.labels && sample(x, y, p, k) == excludedLabel ? 0 : sample(x, y, p, k);
            wrong += SampleAt(plane, x, y, 0, k) != double(expected);
          }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TIFFStackWriterTest, BigTIFFFromFourGibibytesWithTheDirectories) {
  // Classic TIFF stores file offsets in 32 bits, so header, data and directories must all fit
  // below 4 GiB. The third check leaves 4096 bytes for 64 directories, 64 bytes each, while a
  // single directory entry already takes 12.
  const uint64_t row = uint64_t(1) << 20;  // 1 MiB rows
  EXPECT_TRUE(TIFFStackNeedsBigTIFF(uint64_t(1) << 32, 1, 4096));
  // One row less leaves 1 MiB for the header and the single directory, enough to stay classic.
  EXPECT_FALSE(TIFFStackNeedsBigTIFF((uint64_t(1) << 32) - row, 1, 4095));
  // Data just under 4 GiB whose directories take it over.
  EXPECT_TRUE(TIFFStackNeedsBigTIFF((uint64_t(1) << 32) - 4096, 64, 64));
  EXPECT_FALSE(TIFFStackNeedsBigTIFF(1000, 10, 10));
}

// Opt-in (VELQUOR_BIG_TIFF_TEST=1): writes 4.1 GiB and reads it back.
TEST_F(TIFFStackWriterTest, AStackPastFourGibibytesIsBigTIFFThatTifffileReads) {
  // Any value of the variable turns the test on, since just its presence is checked.
  if (std::getenv("VELQUOR_BIG_TIFF_TEST") == nullptr)
    GTEST_SKIP() << "set VELQUOR_BIG_TIFF_TEST=1";
  // A page is 2^28 bytes, so sixteen pages fill the 32-bit range exactly and the extra one lies
  // beyond it.
  const int width = 16384, height = 16384, pages = 16;  // 4 GiB of bytes + one page
  std::vector<uint8_t> block(size_t(width) * height * (pages + 1));
  // The step of 4099 doesn't divide the row length, so the marks shift from row to row and
  // displaced rows or pages show up.
  for (size_t i = 0; i < block.size(); i += 4099) block[i] = uint8_t(i / 4099);
  const std::string path = folder_.Path("big.tif");
  ASSERT_EQ(WriteTIFFStack(block.data(), width, height, pages + 1, 1, 1, path), 0);
  const ReadBack read = ReadWithTifffile(path);
  EXPECT_EQ(read.bigtiff, 1);
  EXPECT_EQ(read.pages, pages + 1);
  // The rows need no padding, so the block itself is the expected content. Comparing inside
  // EXPECT_TRUE keeps gtest from printing gigabytes when it fails.
  EXPECT_TRUE(read.samplesRead == block);
}

TEST_F(TIFFStackWriterTest, AFullDiskGivesOneAndLeavesNoFile) {
  const std::vector<uint8_t> block = Block(256, 64, 4, 1);
  const std::string path = folder_.Path("full.tif");
  // The file size limit holds for a whole process, so a child takes it on and the test's own
  // process can go on writing files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file size limit makes every write past 16 KiB fail as a full disk
    // does.
    std::signal(SIGXFSZ, SIG_IGN);
    // Going over the limit raises SIGXFSZ, which would end the child by default; with the signal
    // ignored, the write fails with an error that the writer can report. The stack's 65536 bytes
    // of voxels are well past the 16384 allowed.
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child's result travels in its exit status, as gtest failures recorded there wouldn't
    // reach the parent. _exit also skips the exit handlers and static destructors that the child
    // copied from the test program.
    _exit(WriteTIFFStack(block.data(), 256, 64, 4, 1, 1, path) == 1 &&
                  !std::filesystem::exists(path)
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(WriteTIFFStack(block.data(), 256, 64, 4, 1, 1, folder_.Path("missing/folder.tif")), 1);
  EXPECT_TRUE(log_.Contains(folder_.Path("missing/folder.tif") + ": No such file or directory")) << log_.Text();
}

// A stack that cannot be written whole gives 1 in one line naming the file
// and the cause, and leaves the stack an earlier export wrote, and nothing
// beside it.
TEST_F(TIFFStackWriterTest, AFailedStackKeepsTheEarlierOne) {
  const std::vector<uint8_t> block = Block(256, 64, 4, 1);
  const std::string earlier = folder_.Path("earlier.tif");
  // One page of 64 x 64, unlike the four pages of 256 x 64 tried later, so the page count alone
  // tells which stack is on disk.
  ASSERT_EQ(WriteTIFFStack(block.data(), 64, 64, 1, 1, 1, earlier), 0);
  const ReadBack before = ReadWithTifffile(earlier);
  // The reader's raw copy has to go, here and after each case, because the folder's listing is
  // compared exactly.
  std::filesystem::remove(earlier + ".raw");
  std::ofstream(folder_.Path("file")) << "a file, not a folder";
  struct Case {
    const char* what;
    std::string path;
    size_t room;  // bytes past the largest file; 0: no limit
    const char* cause;
  };
  const Case cases[] = {
      {"the disk fills", earlier, 16384, "File too large"},
      {"the folder is a file", folder_.Path("file/stack.tif"), 0, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture for each case, so a message from the first can't satisfy the checks of the
    // second.
    LogCapture log;
    {
      // Optional, so that a case with room 0 sets no limit. The enclosing block ends its life
      // before ReadWithTifffile below needs room for its raw copy.
      std::optional<testing_support::FullDisk> full;
      if (c.room > 0) full.emplace(folder_.Root().string(), c.room);
      EXPECT_EQ(WriteTIFFStack(block.data(), 256, 64, 4, 1, 1, c.path), 1);
    }
    EXPECT_TRUE(log.Contains(c.path + ": ")) << log.Text();
    EXPECT_TRUE(log.Contains(c.cause)) << log.Text();
    const ReadBack after = ReadWithTifffile(earlier);
    std::filesystem::remove(earlier + ".raw");
    EXPECT_EQ(after.pages, 1);
    EXPECT_TRUE(after.samplesRead == before.samplesRead);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order. A temporary file left by the failed write would
    // appear as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"earlier.tif", "file"}));
  }
}

TEST_F(TIFFStackWriterTest, TwoThreadsWriteTheirOwnFilesAtOnce) {
  // The two stacks differ in size and voxel width, so state shared between the writers would show
  // in the tags or samples of one of them.
  const std::vector<uint8_t> first = Block(64, 48, 8, 1);
  const std::vector<uint8_t> second = Block(40, 30, 6, 2);
  int results[2] = {-1, -1};
  std::thread a(
      [&] { results[0] = WriteTIFFStack(first.data(), 64, 48, 8, 1, 1, folder_.Path("a.tif")); });
  std::thread b(
      [&] { results[1] = WriteTIFFStack(second.data(), 40, 30, 6, 2, 1, folder_.Path("b.tif")); });
  // Both joins must come before the results are read; each thread writes its own element, so no
  // lock is needed.
  a.join();
  b.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(ReadWithTifffile(folder_.Path("a.tif")).samplesRead,
            Expected(first, 64, 48, 8, 1, 1, {0}));
  EXPECT_EQ(ReadWithTifffile(folder_.Path("b.tif")).samplesRead,
            Expected(second, 40, 30, 6, 1, 2, {0}));
}

}  // namespace
