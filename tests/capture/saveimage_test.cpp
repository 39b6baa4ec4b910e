// Image files read back by other programs: PNG through Debian's ffmpeg,
// JPEG through libjpeg-turbo's djpeg, TIFF through tifffile; and what the
// encoders do with stacks, types they do not take, and a caller that frees
// its exclusion set.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "capture/saveimage.h"
#include "nqframework/nqfilesystem/nqlocation.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

// Each test encodes a small raster whose bytes are known and lets an independent program decode
// it, so that an error shared by an encoder and a matching reader cannot hide. files_ holds the
// pictures and raw output of one test, and boxes_ records message boxes so that they can be
// checked. The tests need ffmpeg, djpeg and Python with tifffile installed.
class SaveImageTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (files_ / name).string(); }

  // Writes `bytes` and decodes them with ffmpeg into raw `pixelFormat`.
  std::string FfmpegDecode(const std::vector<uint8_t>& bytes, const std::string& pixelFormat) const {
    // The two file names are reused by each call. The -y lets ffmpeg replace the earlier output
    // instead of asking.
    files_.WriteFile("in.png", std::string(bytes.begin(), bytes.end()));
    testing_support::CommandOutput("/usr/bin/ffmpeg -v error -y -i " + Path("in.png") + " -f rawvideo -pix_fmt " +
                                   pixelFormat + " " + Path("out.raw"));
    return files_.ReadFile("out.raw");
  }

  // A raster whose voxel bytes count up from `first`, padding left zero.
  static Raster Counting(Raster::DataType type, glm::ivec3 size, int first = 1) {
    // The rows of all slices are numbered on, and values wrap after 255. For RGB8 and width 5 a
    // row has 15 bytes, so row 0 holds 1 to 15 and row 1 starts at 16. A swapped row, channel or
    // slice therefore shows up as wrong bytes.
    Raster r = Raster::ConstructEmpty(type, size);
    // The size without padding. Going through GetScanLinePtr for each row steps over the padding,
    // which a single running pointer would not.
    const uint64_t row = r.GetScanLineSize();
    for (int y = 0; y < size.y * size.z; ++y) {
      for (uint64_t b = 0; b < row; ++b) r.GetScanLinePtr(y)[b] = static_cast<uint8_t>(first + y * row + b);
    }
    return r;
  }

  testing_support::TempFolder files_;
  testing_support::MessageBoxRecorder boxes_;
};

TEST_F(SaveImageTest, PngRowsAreWrittenUprightWhateverTheirPadding) {
  // Four RGB pixels take 12 bytes and need no padding, while five take 15 and are padded to 16.
  // The second size catches an encoder that treats padding as pixels.
  const glm::ivec3 sizes[] = {{4, 2, 1}, {5, 3, 1}};
  for (const glm::ivec3 size : sizes) {
    const Raster r = Counting(Raster::RGB8, size);
    const std::string decoded = FfmpegDecode(Raster2PNG(r), "rgb24");
    ASSERT_EQ(decoded.size(), static_cast<size_t>(size.x * size.y * 3)) << size.x;
    for (int row = 0; row < size.y; ++row) {
      // The file's top row is the raster's last.
      EXPECT_EQ(0, std::memcmp(decoded.data() + row * size.x * 3, r.GetScanLinePtr(size.y - 1 - row), size.x * 3))
          << size.x << " wide, row " << row;
    }
  }
  // Confirms that the second size really has a padded row; without that the test would prove
  // nothing about padding.
  EXPECT_EQ(Raster::ConstructEmpty(Raster::RGB8, {5, 3, 1}).GetScanLineSizeAligned(), 16u);
}

TEST_F(SaveImageTest, SixteenBitGreyKeepsItsValues) {
  Raster r = Raster::ConstructEmpty(Raster::R16, {3, 2, 1});
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The two bytes differ, so a swap would come back as 0x3412. All pixels are equal, since
      // only the byte order and depth are tested here.
      const uint16_t value = 0x1234;
      std::memcpy(r.GetScanLinePtr(y) + 2 * x, &value, 2);
    }
  }
  // PNG stores 16-bit samples with the high byte first. Asking for big-endian output fixes the
  // order, so the bytes can be checked as 0x12 and then 0x34 on any machine.
  const std::string decoded = FfmpegDecode(Raster2PNG(r), "gray16be");
  ASSERT_EQ(decoded.size(), 12u);
  for (size_t i = 0; i < decoded.size(); i += 2) {
    EXPECT_EQ(static_cast<uint8_t>(decoded[i]), 0x12);
    EXPECT_EQ(static_cast<uint8_t>(decoded[i + 1]), 0x34);
  }
}

TEST_F(SaveImageTest, TypesOutsideTheTableKeepTheirChannelsAndDepth) {
  // 16-bit RGB: ffmpeg reads it back as rgb48be, the same values.
  const Raster r = Counting(Raster::RGB16, {2, 2, 1}, 7);
  // Little-endian output matches how a little-endian machine holds the raster, so rows can be
  // compared as memory. Two pixels of three 16-bit channels make 12 bytes a row and 24 in all.
  const std::string decoded = FfmpegDecode(Raster2PNG(r), "rgb48le");
  ASSERT_EQ(decoded.size(), 24u);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(0, std::memcmp(decoded.data() + row * 12, r.GetScanLinePtr(1 - row), 12)) << row;
  }
}

TEST_F(SaveImageTest, AStackIsReportedAndItsFirstSliceEncoded) {
  const Raster stack = Counting(Raster::RGB8, {4, 2, 3});
  const std::vector<uint8_t> png = Raster2PNG(stack);
  ASSERT_FALSE(boxes_.Boxes().empty());
  EXPECT_NE(boxes_.Boxes().back().text.find("This function is only for images"), std::string::npos);
  // Encoding the first slice on its own must give the same file, so the report does not stop the
  // encoding and the other two slices leave no trace.
  EXPECT_EQ(png, Raster2PNG(stack.Crop({0, 0, 0}, {4, 2, 1})));
}

TEST_F(SaveImageTest, AQualityNinetyJpegOfAGradientStaysCloseToIt) {
  Raster r = Raster::ConstructEmpty(Raster::RGB8, {64, 48, 1});
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = r.GetScanLinePtr(y) + 3 * x;
      // A grey ramp, one step a pixel each way.
      p[0] = p[1] = p[2] = static_cast<uint8_t>(40 + x + y);
    }
  }
  const std::vector<uint8_t> jpeg = Raster2JPEG(r, 90);
  files_.WriteFile("in.jpg", std::string(jpeg.begin(), jpeg.end()));
  testing_support::CommandOutput("/usr/bin/djpeg -pnm -outfile " + Path("out.ppm") + " " + Path("in.jpg"));
  const std::string ppm = files_.ReadFile("out.ppm");
  const std::string header = "P6\n64 48\n255\n";
  // The exact header pins down the size and 8-bit depth, and its length is where the pixels start.
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  ASSERT_EQ(ppm.size(), header.size() + 64 * 48 * 3);
  int worst = 0;
  for (int row = 0; row < 48; ++row) {
    for (int b = 0; b < 64 * 3; ++b) {
      const int decoded = static_cast<uint8_t>(ppm[header.size() + row * 64 * 3 + b]);
      // As with PNG, the file's top row is the raster's last, hence 47 - row.
      worst = std::max(worst, std::abs(decoded - r.GetScanLinePtr(47 - row)[b]));
    }
  }
  EXPECT_LE(worst, 3);
}

TEST_F(SaveImageTest, JpegRefusesWhatIsNotEightBitRgb) {
  testing_support::LogCapture log;
  // A refusal is an empty result with a log line, so a caller has to check for emptiness before it
  // writes the bytes.
  EXPECT_TRUE(Raster2JPEG(Raster::ConstructEmpty(Raster::R16, {4, 4, 1}), 90).empty());
  EXPECT_TRUE(log.Contains("A JPEG file takes an 8-bit RGB picture"));
}

TEST_F(SaveImageTest, ResizeResamplesEightBitAndZeroesOtherTypes) {
  // The source bytes run from 100 to 163, so a resampled value has to be above 90. A zeroed result
  // would fail.
  const Raster grey = Resize(Counting(Raster::R8, {8, 8, 1}, 100), {4, 2});
  ASSERT_EQ(grey.GetSize(), glm::ivec3(4, 2, 1));
  EXPECT_GT(grey.GetData()[0], 90);
  Raster deep = Raster::ConstructEmpty(Raster::R16, {8, 8, 1});
  // The source is filled with non-zero bytes, so the zeros found below cannot have been copied
  // from it.
  std::memset(deep.GetData(), 0xAB, deep.GetLength());
  const Raster zero = Resize(deep, {5, 3});
  ASSERT_EQ(zero.GetSize(), glm::ivec3(5, 3, 1));
  for (uint64_t i = 0; i < zero.GetLength(); ++i) ASSERT_EQ(zero.GetData()[i], 0) << i;
}

TEST_F(SaveImageTest, APngFileIsWrittenAtItsLocationAndAnUnopenablePathGetsNothing) {
  const Raster r = Counting(Raster::RGB8, {4, 2, 1});
  // The last argument makes the call write before it returns, which the read on the next line
  // relies on.
  WritePngFile(r, Path("photo.png"), NQ::Location::WorkingDir, false);
  const std::string file = files_.ReadFile("photo.png");
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), Raster2PNG(r));
  // The path treats a regular file as a folder, so it cannot be opened. The call has to return
  // without harming the file that is in the way.
  WritePngFile(r, Path("photo.png/inside.png"), NQ::Location::WorkingDir, false);
  EXPECT_EQ(files_.ReadFile("photo.png"), file);
}

// A picture the disk cannot take whole is logged with its file and the
// cause, and leaves the picture saved there before, and nothing beside it.
TEST_F(SaveImageTest, AnImageTheDiskCannotTakeLeavesTheEarlierOne) {
  // Both writers are called without the last argument, so the test waits for the task manager
  // before it looks at the result.
  const std::function<void(const std::string&)> writers[] = {
      [](const std::string& path) {
        WritePngFile(Counting(Raster::RGB8, {4, 2, 1}), path, NQ::Location::WorkingDir);
      },
      [](const std::string& path) {
        WriteJpegFile(Counting(Raster::RGB8, {4, 2, 1}), path, NQ::Location::WorkingDir, 90);
      },
  };
  const std::string earlier = "an earlier photo";
  for (const auto& write : writers) {
    const std::string path = files_.WriteFile("photo", earlier).string();
    testing_support::LogCapture log;
    {
      // Passes on to the real disk but fails the first write with ENOSPC. The wait has to stay
      // inside this block: a task that ran after the scope ended would meet the real storage and
      // succeed.
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
      write(path);
      TaskManager::GetInstance().WaitForAll();
    }
    EXPECT_TRUE(log.Contains(path + " could not be written: " + std::strerror(ENOSPC))) << log.Text();
    EXPECT_EQ(files_.ReadFile("photo"), earlier);
    // The folder is new for the test and holds only the earlier picture, so a count of 1 also
    // rules out a partial or temporary file left behind.
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(files_.Path()), {}), 1);
  }
}

TEST_F(SaveImageTest, TiffWritersKeepTheChosenChannelsAndSkipEmptyRasters) {
  // Two of three channels and two slices. tifffile gives the shape as slices, rows, columns and
  // channels, hence (2, 2, 3, 2).
  WriteTiffFile(Counting(Raster::RGB8, {3, 2, 2}), 3, {0, 2}, Path("two.tif"), false);
  const std::string shape = testing_support::Python3Output(
      "import sys, tifffile; print(tifffile.imread(sys.argv[1]).shape)", Path("two.tif"));
  EXPECT_EQ(shape, "(2, 2, 3, 2)\n");
  // The first voxel's channels 0 and 2 (the counting bytes 1 and 3).
  const std::string first = testing_support::Python3Output(
      "import sys, tifffile; print(tifffile.imread(sys.argv[1])[0, 0, 0].tolist())", Path("two.tif"));
  // The first voxel in the file is the raster's first, so TIFF rows are not turned over as the PNG
  // rows are.
  EXPECT_EQ(first, "[1, 3]\n");
  // A float picture (a computed one) keeps its values as floats.
  Raster floats = Raster::ConstructEmpty(Raster::RGF, {2, 1, 1});
  // Two voxels with two channels each; channel 1 holds -2.25 and 3.0. These values are exact in a
  // 32-bit float, so their text can be compared.
  const float values[] = {0.5f, -2.25f, 1e6f, 3.0f};
  std::memcpy(floats.GetData(), values, sizeof values);
  WriteTiffFile(floats, 2, {1}, Path("float.tif"), false);
  const std::string read = testing_support::Python3Output(
      "import sys, tifffile; a = tifffile.imread(sys.argv[1]); print(a.dtype, a.tolist())", Path("float.tif"));
  EXPECT_EQ(read, "float32 [[-2.25, 3.0]]\n");
  WriteTiffFile(Raster(), 1, Path("none.tif"), false);
  EXPECT_EQ(files_.ReadFile("none.tif"), "");
}

// A channel listed twice is that channel once, not the one above it; a
// list naming a channel the picture lacks is refused and says which.
TEST_F(SaveImageTest, TiffChannelListsNameThePicturesChannels) {
  // With one channel the pixel prints as a plain number, with several as a list. The output thus
  // shows how many channels were written.
  const std::string read = "import sys, tifffile; print(tifffile.imread(sys.argv[1])[0, 0].tolist())";
  // The first voxel is 1, 2, 3, so channel 2 reads 3. The repeat must neither add a channel nor
  // move on to another.
  WriteTiffFile(Counting(Raster::RGB8, {3, 2, 1}), 3, {2, 2}, Path("twice.tif"), false);
  EXPECT_EQ(testing_support::Python3Output(read, Path("twice.tif")), "3\n");
  WriteTiffFile(Counting(Raster::RGB8, {3, 2, 1}), 3, {0, 2, 0}, Path("again.tif"), false);
  EXPECT_EQ(testing_support::Python3Output(read, Path("again.tif")), "[1, 3]\n");
  // Valid channels are 0 to 2, so these lists miss on either side. The bad entry is last in both,
  // which is why the message is built from list.back(). No file may be created.
  for (const std::vector<int32_t>& list : {std::vector<int32_t>{0, 3}, std::vector<int32_t>{-1}}) {
    testing_support::LogCapture log;
    WriteTiffFile(Counting(Raster::RGB8, {3, 2, 1}), 3, list, Path("lacking.tif"), false);
    EXPECT_FALSE(boost::filesystem::exists(Path("lacking.tif")));
    EXPECT_TRUE(log.Contains("The TIFF file " + Path("lacking.tif") + " is refused: channel " +
                             std::to_string(list.back()) + " is not one of the picture's 3"))
        << log.Text();
  }
}

TEST_F(SaveImageTest, AnAsynchronousExclusionWriteKeepsItsOwnCopyOfTheSet) {
  Raster labels = Raster::ConstructEmpty(Raster::R16, {4, 1, 1});
  const uint16_t values[] = {5, 6, 5, 1};
  std::memcpy(labels.GetData(), values, sizeof values);
  // The set is a bit field indexed by label: bit 5 of byte 0 excludes label 5, and one byte covers
  // labels 0 to 7. The labels 5, 6, 5, 1 are then written as 0, 6, 0, 1.
  auto* excluded = new std::vector<uint8_t>{1u << 5};
  WriteTiffFileWithExclusion(labels, excluded, Path("labels.tif"), true);
  // The caller frees and reuses its set at once.
  std::memset(excluded->data(), 0, excluded->size());
  delete excluded;
  // The file is complete only after the task has run, so reading it has to wait.
  TaskManager::GetInstance().WaitForAll();
  const std::string read = testing_support::Python3Output(
      "import sys, tifffile; print(tifffile.imread(sys.argv[1]).ravel().tolist())", Path("labels.tif"));
  EXPECT_EQ(read, "[0, 6, 0, 1]\n");
}

}  // namespace
