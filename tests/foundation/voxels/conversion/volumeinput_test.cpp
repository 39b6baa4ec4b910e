/*
 * Checks how a path given by the user becomes a voxel provider: which files are read, how they are
 * stacked, what sizes, units and samples come out, and what is said of inputs that are refused or
 * left out. The tests put small files in temporary folders, open them through VolumeInput or
 * OpenVolumeInput, and compare the provider and the text of DescribeSources or GetError with what
 * was written. The fixture class runs a Python script once for its suite, and its tests share the
 * folder the script fills. The last test stands apart and compares SampleVolumeReader's blocks
 * with its own voxel function.
 */
#include "foundation/voxels/conversion/volumeinput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/voxels/dicomfixtures.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "support/logcapture.h"

namespace {

// All samples of the 4 x 3 image get the same value, so a single sample is enough to tell which
// file a plane came from.
void WriteGreyPNG(const std::string& path, uint8_t value) {
  voxel_fixtures::WritePNG(path, 4, 3, 0, 8, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(4, value)));
}

TEST(VolumeInputTest, ANamedFileIsReadAloneAndASeriesOrFolderBringsItsImages) {
  voxel_fixtures::TempFolder folder;
  // The values are the file numbers, written out of order. Sorted as text, img_10 would come
  // before img_2, so finding 10 in plane 2 shows that the numbers are compared as numbers.
  for (int i : {2, 10, 1}) WriteGreyPNG(folder.Path("img_" + std::to_string(i) + ".png"), i);
  // This name does not fit the numbered series, so the series opened below has 3 planes and only
  // the whole folder has 4.
  WriteGreyPNG(folder.Path("other.png"), 99);
  VolumeInput alone;
  // The second argument of Open asks for the numbered neighbours of the file too, the third
  // accepts planes of unlike size. With both false the named file comes alone, as one plane.
  ASSERT_TRUE(alone.Open(folder.Path("img_2.png"), false, false)) << alone.GetError();
  EXPECT_EQ(alone.GetProvider().GetSize(), glm::ivec3(4, 3, 1));
  EXPECT_EQ(alone.DescribeSources(), "frame 0, plane 0: " + folder.Path("img_2.png") + "\n");
  VolumeInput series;
  ASSERT_TRUE(series.Open(folder.Path("img_2.png"), true, false)) << series.GetError();
  EXPECT_EQ(series.GetProvider().GetSize(), glm::ivec3(4, 3, 3));
  // Stacked by number: 1, 2, 10.
  EXPECT_EQ(series.GetProvider().ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(4, 3, 1), 0).GetData()[0], 10);
  EXPECT_NE(series.DescribeSources().find("frame 0, plane 2: " + folder.Path("img_10.png")),
            std::string::npos);
  DataProvider whole = OpenVolumeInput(folder.Root().string());
  ASSERT_TRUE(whole.Valid());
  EXPECT_EQ(whole.GetSize().z, 4);
}

// A DICOM folder's slices are stacked by their positions, not by their
// file names, and each file is listed at the plane it became (the listing
// followed the names before).
TEST(VolumeInputTest, DicomSlicesAreListedAtThePlanesTheirPositionsGiveThem) {
  voxel_fixtures::TempFolder folder;
  // Positions are 2.5 apart but shuffled over the files. The samples of a file are its position
  // times ten, 7.5 giving 75, so the value read back identifies the file.
  const float zOfFile[] = {7.5f, 0.0f, 10.0f, 2.5f, 5.0f};
  for (int i = 0; i < 5; ++i) {
    dicom_fixtures::Image image;
    image.z = zOfFile[i];
    // Instance numbers rise with the file names, so a stack ordered by either of them would differ
    // from one ordered by position.
    image.instance = i + 1;
    image.samples.assign(size_t(image.columns * image.rows), int32_t(zOfFile[i] * 10.0f));
    dicom_fixtures::Save(folder.Path("slice" + std::to_string(i) + ".dcm"),
                         dicom_fixtures::WriteImage(dicom_fixtures::Syntax::kExplicitLittle, image));
  }
  VolumeInput input;
  ASSERT_TRUE(input.Open(folder.Root().string(), false, false)) << input.GetError();
  ASSERT_EQ(input.GetProvider().GetSize(), glm::ivec3(4, 3, 5));
  // The files in rising order of position: 0, 2.5, 5, 7.5 and 10 are held by files 1, 3, 4, 0 and
  // 2.
  const int fileOfPlane[] = {1, 3, 4, 0, 2};
  std::string listing;
  for (int plane = 0; plane < 5; ++plane) {
    const int file = fileOfPlane[plane];
    const std::string name = "slice" + std::to_string(file) + ".dcm";
    listing += "frame 0, plane " + std::to_string(plane) + ": " + folder.Path(name) + "\n";
    const Raster read = input.GetProvider().ReadBlock(glm::ivec3(0, 0, plane), glm::ivec3(4, 3, 1), 0);
    ASSERT_TRUE(read.Valid()) << plane;
    uint16_t value = 0;
    // The planes are flat, so the first 16-bit sample stands for the whole plane.
    std::memcpy(&value, read.GetData(), sizeof(value));
    EXPECT_EQ(value, uint16_t(zOfFile[file] * 10.0f)) << plane;
  }
  EXPECT_EQ(input.DescribeSources(), listing);
}

TEST(VolumeInputTest, MissingPathsAndFoldersWithoutImagesGiveNoProvider) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  // Nothing is written to the folder, so the first path does not exist while the second is a
  // folder that exists but has nothing to read.
  EXPECT_FALSE(OpenVolumeInput(folder.Path("none.tif")).Valid());
  EXPECT_FALSE(OpenVolumeInput(folder.Root().string()).Valid());
  EXPECT_TRUE(log.Contains("holds no images"));
}

// Inputs as tifffile and friends write them (make_input_fixtures.py).
class VolumeInputFixtureTest : public testing::Test {
 protected:
  // gtest calls this once before the first test of the suite, so the script runs a single time.
  // The tests share its output and must only read it, or the result of one would depend on another
  // having run.
  static void SetUpTestSuite() {
    folder_ = new voxel_fixtures::TempFolder();
    const std::string command = std::string("/usr/bin/python3 ") + VOXEL_INPUT_FIXTURE_SCRIPT +
                                " " + folder_->Root().string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Path(const std::string& name) { return folder_->Path(name); }

  // The fixtures' voxel formula, in the sample type's range.
  static uint32_t Hyperstack(int c, int z, int t, int y, int x, uint32_t modulo) {
    return (1000 * c + 100 * z + 10 * t + y * 5 + x) % modulo;
  }

  static voxel_fixtures::TempFolder* folder_;
  testing_support::LogCapture log_;
};

// Static because gtest makes a new fixture object for each test, while the folder has to last from
// the first test to the last.
voxel_fixtures::TempFolder* VolumeInputFixtureTest::folder_ = nullptr;

// Reads one sample from a plane whose channels are interleaved voxel by voxel. With two 16-bit
// channels a voxel has 4 bytes and a sample 2, so x 2, channel 1 lies (2 * 2 + 1) * 2 = 10 bytes
// into its row.
uint32_t SampleAt(const Raster& plane, int x, int y, int channel) {
  const int channels = Raster::GetChannelCount(plane.GetDataType());
  const int bytes = static_cast<int>(plane.GetBytesPerVoxel()) / channels;
  const uint8_t* p = plane.GetScanLinePtr(y) + (x * channels + channel) * bytes;
  uint32_t value = 0;
  // Only the bytes of the sample are copied over the zeroed value, which widens 8-bit and 16-bit
  // samples correctly on a little-endian machine. Samples may have at most 4 bytes, the size of
  // the value.
  std::memcpy(&value, p, bytes);
  return value;
}

TEST_F(VolumeInputFixtureTest, AxesAndVoxelSizesComeFromTheFilesMetadata) {
  // What one input must open as. An input may appear twice with a different `series` flag, and an
  // empty unit goes with a voxel size of 1 on each axis.
  struct Case {
    const char* input;
    bool series;
    glm::ivec3 size;
    int channels, frames;
    glm::vec3 voxel;
    const char* unit;
    uint32_t modulo;  // of the sample values; 0: no hyperstack values to check
  };
  // Sizes are in x, y, z order whatever order the file stores its axes in. Units are compared byte
  // for byte, and the micro sign here is the single byte B5, not a two-byte UTF-8 sequence.
  const Case cases[] = {
      {"zcyx.tif", false, {5, 4, 3}, 2, 1, {500, 500, 2000}, "nm", 65536},
      {"tzyx.tif", false, {5, 4, 3}, 1, 2, {1, 1, 1}, "", 256},
      {"czyx.ome.tif", false, {5, 4, 3}, 2, 1, {1.5f, 1.5f, 4}, "\xB5m", 256},
      {"nm.ome.tif", false, {5, 4, 4}, 1, 1, {250, 250, 800}, "nm", 65536},
      // 72 dpi says nothing of a voxel.
      {"photo.tif", false, {5, 4, 1}, 3, 1, {1, 1, 1}, "", 0},
      // Pages of a file beside its siblings: that file alone, or all as frames.
      {"siblings/stack_1.tif", false, {5, 4, 4}, 1, 1, {1, 1, 1}, "", 0},
      {"siblings/stack_1.tif", true, {5, 4, 4}, 1, 2, {1, 1, 1}, "", 0},
      {"siblings", false, {5, 4, 4}, 1, 2, {1, 1, 1}, "", 0},
      // The same two channels as CZI sub-blocks and as a LIF memory block
      // (lengths in metres, stated in nm).
      {"formats/cells.czi", false, {5, 4, 3}, 2, 1, {0.5f, 0.5f, 2}, "\xB5m", 65536},
      {"formats/cells.lif", false, {5, 4, 3}, 2, 1, {500.0f, 500.0f, 2000.0f}, "nm", 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.series ? " as a series" : ""));
    VolumeInput input;
    ASSERT_TRUE(input.Open(Path(c.input), c.series, false)) << input.GetError();
    DataProvider provider = input.GetProvider();
    EXPECT_EQ(provider.GetSize(), c.size);
    EXPECT_EQ(provider.GetChannelsCount(), c.channels);
    EXPECT_EQ(provider.GetFrameCount(), c.frames);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(provider.GetVoxelDimensions()[axis], c.voxel[axis], 1e-3);
    EXPECT_EQ(provider.GetVoxelUnit(), c.unit);
    if (c.modulo == 0) continue;
    for (int t = 0; t < c.frames; ++t)
      for (int z = 0; z < c.size.z; ++z) {
        // The block size can be fixed because each row with a modulo has planes of 5 x 4.
        const Raster plane = provider.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(5, 4, 1), t);
        ASSERT_TRUE(plane.Valid());
        for (int k = 0; k < c.channels; ++k)
          ASSERT_EQ(SampleAt(plane, 2, 3, k), Hyperstack(k, z, t, 3, 2, c.modulo)) << t << " " << z << " " << k;
      }
  }
}

TEST_F(VolumeInputFixtureTest, TheAccountNamesTheFilesOfEachFrame) {
  VolumeInput folder;
  ASSERT_TRUE(folder.Open(Path("siblings"), false, false));
  // Planes that follow each other in one file are joined into a range, and each file of the folder
  // becomes a frame with its own line.
  EXPECT_EQ(folder.DescribeSources(), "frame 0, planes 0-3: " + Path("siblings/stack_1.tif") +
                                          "\nframe 1, planes 0-3: " + Path("siblings/stack_2.tif") + "\n");
  VolumeInput hyperstack;
  ASSERT_TRUE(hyperstack.Open(Path("tzyx.tif"), false, false));
  // Here one file holds both frames, so frames are joined as well and 2 x 3 planes take a single
  // line.
  EXPECT_EQ(hyperstack.DescribeSources(), "frames 0-1, planes 0-2: " + Path("tzyx.tif") + "\n");
}

TEST_F(VolumeInputFixtureTest, WhatCannotBeConvertedIsOneLineNamingTheFileAndTheCause) {
  // The error is not compared as a whole: each entry of `said` has to occur somewhere in it, so
  // the wording around these parts is free to change.
  struct Case {
    const char* input;
    std::vector<std::string> said;  // besides the input's path
  };
  const Case cases[] = {
      {"missing.tif", {"no such file or folder"}},
      {"empty.tif", {"the file is empty"}},
      {"text.tif", {"not a readable TIFF file"}},
      {"truncated.tif", {"truncated"}},
      {"uint64.tif", {"64-bit unsigned samples are not supported"}},
      {"scan.czi", {"Missing subblock position."}},
      {"scan.nd2", {"the ND2 (Nd2ReadSdk) library is not configured", "nd2LibraryPath"}},
      {"scan.vsi", {"Olympus VSI files are not supported yet", "formats read: TIFF, PNG, JPEG, BMP"}},
      {"notes.xyz", {"the format is not known", "formats read: TIFF"}},
      {"mixed", {"slice_2.tif", "16-bit unsigned", "unlike"}},
      {"odd", {"slice_2.tif", "6 x 4 pixels", "a series needs planes of one size"}},
      {"odd_png", {"slice_2.png", "16 x 8 pixels", "a series needs planes of one size"}},
      {"odd_jpg", {"slice_2.jpg", "16 x 8 pixels", "a series needs planes of one size"}},
      {"odd_bmp", {"slice_2.bmp", "16 x 8 pixels", "a series needs planes of one size"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    VolumeInput input;
    EXPECT_FALSE(input.Open(Path(c.input), false, false));
    // A failed Open must not leave a usable provider behind for a caller who skips the return
    // value.
    EXPECT_FALSE(input.GetProvider().Valid());
    const std::string& error = input.GetError();
    // The message has to stay on one line even when, as for scan.vsi, it also lists the formats
    // that can be read.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find(c.input), std::string::npos) << error;
    for (const std::string& words : c.said) EXPECT_NE(error.find(words), std::string::npos) << error;
  }
}

TEST_F(VolumeInputFixtureTest, OddPlanesAllowedAreCroppedOrPaddedWithAWarning) {
  struct Case {
    const char* folder;
    const char* oddFile;
    glm::ivec3 size;
    uint32_t oddValue;  // of the odd slice's last voxel inside the volume
  };
  // The odd slices are wider than the volume, so they are cropped: as the refusals above state,
  // they are 6 x 4 and 16 x 8 pixels, against planes of 5 x 4 and 8 x 8 here.
  const Case cases[] = {{"odd", "odd/slice_2.tif", {5, 4, 3}, 2},
                        {"odd_png", "odd_png/slice_2.png", {8, 8, 3}, 80},
                        {"odd_jpg", "odd_jpg/slice_2.jpg", {8, 8, 3}, 80},
                        {"odd_bmp", "odd_bmp/slice_2.bmp", {8, 8, 3}, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    VolumeInput input;
    // The same folders are refused in the test above; only the third argument differs.
    ASSERT_TRUE(input.Open(Path(c.folder), false, true)) << input.GetError();
    DataProvider provider = input.GetProvider();
    ASSERT_EQ(provider.GetSize(), c.size);
    // File numbers start at 1 and planes at 0, so slice_2 is plane 1.
    const Raster odd = provider.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(c.size.x, c.size.y, 1), 0);
    ASSERT_TRUE(odd.Valid());
    // The last voxel kept is x 4, y 3 in a 5 x 4 plane. The tolerance of 1 leaves room for the
    // lossy coding of the JPEG folder.
    EXPECT_NEAR(SampleAt(odd, c.size.x - 1, c.size.y - 1, 0), c.oddValue, 1);
    const std::string account = input.DescribeSources();
    EXPECT_NE(account.find("warning: " + Path(c.oddFile)), std::string::npos) << account;
  }
}

// Writes a text header, a blank line and 4096 zero bytes, which is ample for the volumes used
// here, such as 6 * 5 * 3 * 2 = 180 voxels of one byte. The dimension is the number of spaces in
// `sizes` plus one, so exactly one space must separate the numbers: "6 5 3 2" has three and gives
// 4. `more` may hold several lines but needs no newline at its end.
void WriteNRRD(const std::string& path, const std::string& sizes, const std::string& more = "") {
  const std::string header = "NRRD0004\ntype: uchar\ndimension: " +
                             std::to_string(std::count(sizes.begin(), sizes.end(), ' ') + 1) +
                             "\nsizes: " + sizes + "\n" + (more.empty() ? "" : more + "\n") +
                             "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + 4096, 0);
  voxel_fixtures::WriteBytes(path, bytes);
}

// The files of a folder that its conversion does not read are named in
// the account, each with why (they were left out without a word): a JPEG
// among PNG planes, a second volume file beside the one read, a DICOM
// slice another file holds too. Files of no known format are not named.
TEST(VolumeInputTest, FilesAFolderLeavesOutAreWarnedAboutByName) {
  voxel_fixtures::TempFolder pngs;
  for (int i : {1, 2}) WriteGreyPNG(pngs.Path("img_" + std::to_string(i) + ".png"), uint8_t(i));
  // The size and the numbering fit the PNG files, so the format alone sets this file apart.
  voxel_fixtures::WriteJPEG(pngs.Path("img_3.jpg"), 4, 3, 1, std::vector<uint8_t>(12, 3));
  voxel_fixtures::WriteBytes(pngs.Path("notes.txt"), {'h', 'i'});
  voxel_fixtures::TempFolder volumes;
  WriteNRRD(volumes.Path("a.nrrd"), "4 4 4");
  WriteNRRD(volumes.Path("b.nrrd"), "4 4 4");
  voxel_fixtures::TempFolder slices;
  for (const char* name : {"slice0.dcm", "slice1.dcm"}) {
    dicom_fixtures::Image image;
    // The two files are alike in every field, so they hold the same slice and only one of them can
    // become a plane.
    image.instance = 1;
    dicom_fixtures::Save(slices.Path(name),
                         dicom_fixtures::WriteImage(dicom_fixtures::Syntax::kExplicitLittle, image));
  }
  struct Case {
    // Held by reference, so the folders must outlive the table; they are declared before it for
    // that reason.
    const voxel_fixtures::TempFolder& folder;
    int planes;
    std::string warnings;
  };
  const Case cases[] = {
      {pngs, 2, "warning: " + pngs.Path("img_3.jpg") + " is left out: the folder is read as its PNG files\n"},
      {volumes, 4,
       "warning: " + volumes.Path("b.nrrd") + " is left out: the folder is read as " + volumes.Path("a.nrrd") +
           " alone\n"},
      {slices, 1, "warning: " + slices.Path("slice0.dcm") + " is left out: another file holds its slice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.Root().string());
    VolumeInput input;
    ASSERT_TRUE(input.Open(c.folder.Root().string(), false, false)) << input.GetError();
    EXPECT_EQ(input.GetProvider().GetSize().z, c.planes);
    const std::string account = input.DescribeSources();
    // The warnings follow the listing of planes. Without one, find returns npos, and taking the
    // smaller value turns it into the length of the text, so that substr gives an empty string
    // instead of throwing.
    const size_t firstWarning = std::min(account.find("warning: "), account.size());
    // The text is compared to its end, so an extra warning, such as one for notes.txt, fails the
    // test too.
    EXPECT_EQ(account.substr(firstWarning), c.warnings);
  }
}

TEST(VolumeInputTest, VolumeFilesAreReadAloneAndDescribed) {
  voxel_fixtures::TempFolder folder;
  WriteNRRD(folder.Path("scan_1.nrrd"), "4 4 4");
  // The fourth axis is time, so the 2 becomes the frame count and the volume is 6 x 5 x 3. Time
  // has no voxel length, hence the nan among the spacings.
  WriteNRRD(folder.Path("scan_2.nrrd"), "6 5 3 2",
            "kinds: domain domain domain time\nspacings: 0.5 0.5 2 nan\nsample units: mm");
  DataProvider second = OpenVolumeInput(folder.Path("scan_2.nrrd"));
  ASSERT_TRUE(second.Valid());
  EXPECT_EQ(second.GetSize(), glm::ivec3(6, 5, 3)) << "the file named, not its numbered neighbours";
  EXPECT_EQ(DescribeVolumeInput(folder.Path("scan_2.nrrd"), second),
            "NRRD, 8-bit integer samples, 1 channel, 2 frames, voxel 0.5 x 0.5 x 2 mm");
  DataProvider first = OpenVolumeInput(folder.Root().string());
  ASSERT_TRUE(first.Valid());
  EXPECT_EQ(first.GetSize(), glm::ivec3(4, 4, 4)) << "a folder's first volume file";
  // With one frame and no unit stated, the description leaves both out and gives a voxel size of
  // 1. The format named is that of the file read, though the path is the folder's.
  EXPECT_EQ(DescribeVolumeInput(folder.Root().string(), first),
            "NRRD, 8-bit integer samples, 1 channel, voxel 1 x 1 x 1");
}

TEST(VolumeInputTest, VolumeFilesThatCannotBeReadGiveNoProvider) {
  voxel_fixtures::TempFolder folder;
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  // The added line follows the uchar type the header already states, so this file names two types.
  WriteNRRD(folder.Path("bad.nrrd"), "4 4", "type: int64");
  // Longer than the 1024 bytes of an MRC header, but all zeros, so the volume it states has no
  // extent.
  voxel_fixtures::WriteBytes(folder.Path("bad.mrc"), std::vector<uint8_t>(2048, 0));
  const std::string longs = folder.Path("int64.nii");
  // The first number after -new_dim is the count of axes, so 3 4 3 2 asks for a volume of 4 x 3 x
  // 2. Datatype 1024 is the 64-bit signed integer of NIfTI.
  const std::string command = "/usr/bin/nifti_tool -make_im -prefix " + longs +
                              " -new_dim 3 4 3 2 0 0 0 0 -new_datatype 1024 > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"bad.nrrd", "bad.mrc", "int64.nii"}) {
    EXPECT_FALSE(OpenVolumeInput(folder.Path(name)).Valid()) << name;
    // The log gathers the messages of all three files, so the full path is part of the text looked
    // for.
    EXPECT_TRUE(log.Contains(folder.Path(name) + " could not be read as a volume")) << name;
  }
}

TEST(SampleVolumeReaderTest, BoxesMatchTheVoxelFunctionAndZeroOutside) {
  SampleVolumeReader reader(glm::ivec3(64, 48, 32));
  // The box runs past the volume on two axes: x covers 60 to 67 of 64 columns and z covers 30 to
  // 33 of 32 planes, while y ends exactly at the last row, 47.
  const Raster box = reader.ReadBlock(glm::ivec3(60, 40, 30), glm::ivec3(8, 8, 4), 0);
  ASSERT_TRUE(box.Valid());
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint16_t v;
        std::memcpy(&v, box.GetScanLinePtr(y, z) + 2 * x, 2);
        // VoxelAt is asked for positions outside the volume as well, so it has to agree with the
        // block there too.
        ASSERT_EQ(v, reader.VoxelAt(60 + x, 40 + y, 30 + z));
      }
  const Raster whole = reader.ReadBlock(glm::ivec3(0), glm::ivec3(64, 48, 32), 0);
  // Only planes 0, 5, 10 and so on to 30 are compared, but each of them in full.
  for (int z = 0; z < 32; z += 5)
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint16_t v;
        std::memcpy(&v, whole.GetScanLinePtr(y, z) + 2 * x, 2);
        ASSERT_EQ(v, reader.VoxelAt(x, y, z));
      }
  uint16_t outside;
  // The corner of the box is voxel (67, 47, 33), outside the volume. The loop above shows only
  // that block and function agree; this pins the value to zero.
  std::memcpy(&outside, box.GetScanLinePtr(7, 3) + 2 * 7, 2);
  EXPECT_EQ(outside, 0);
  // Spheres make the volume far from flat.
  uint16_t lowest = 65535, highest = 0;
  for (int z = 0; z < 32; z += 2)
    for (int y = 0; y < 48; y += 2)
      for (int x = 0; x < 64; x += 2) {
        const uint16_t v = reader.VoxelAt(x, y, z);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
  // The two 16-bit values are widened to int before the subtraction, so it cannot wrap.
  EXPECT_GT(highest - lowest, 1000);
  // These bytes are the UTF-8 form of the Greek mu, unlike the single byte B5 expected of the file
  // readers above.
  EXPECT_EQ(reader.GetVoxelUnit(), "\xCE\xBCm");
}

}  // namespace
