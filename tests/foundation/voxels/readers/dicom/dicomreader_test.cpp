#include "foundation/voxels/readers/dicom/dicomreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/voxels/dicomfixtures.h"
#include "foundation/voxels/readers/dicom/dicomj2kdecoder.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/projectcreation.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"

using namespace dicom_fixtures;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;
using voxel_fixtures::TempFolder;

namespace {

// The sample at (x, y, channel) of a one-plane raster, 8, 16 or 32 bits.
uint32_t At(const Raster& plane, int x, int y, int channel = 0, int channels = 1) {
  const int width = static_cast<int>(plane.GetBytesPerVoxel()) / channels;
  const uint8_t* at = plane.GetScanLinePtr(y) + (x * channels + channel) * width;
  uint32_t value = 0;
  std::memcpy(&value, at, width);
  return value;
}

Raster Plane(DICOMReader& reader, int z) {
  const glm::ivec3 size = reader.GetSize();
  return reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
}

// An image whose every sample is `value`.
Image Filled(int32_t value, int columns = 4, int rows = 3) {
  Image image;
  image.columns = columns;
  image.rows = rows;
  image.samples.assign(size_t(columns) * rows, value);
  return image;
}

void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

TEST(DICOMReaderTest, SortsFilesByZAndWorksOutTheSpacing) {
  TempFolder folder;
  std::vector<std::string> files;
  for (int i : {3, 0, 9, 5, 1, 8, 2, 7, 4, 6}) {
    Image image = Filled(100 + i);
    image.z = 2.5f * static_cast<float>(i);
    image.instance = 10 - i;  // the opposite order, which z overrides
    files.push_back(folder.Path("f" + std::to_string(i) + ".dcm"));
    Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader reader;
  reader.OpenFiles(files);
  ASSERT_EQ(reader.GetSize(), glm::ivec3(4, 3, 10));
  for (int z = 0; z < 10; ++z) EXPECT_EQ(At(Plane(reader, z), 3, 2), 100u + z) << z;
  EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.5f, 0.25f, 2.5f));
  EXPECT_EQ(reader.GetVoxelUnit(), "mm");
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
  EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::ABSORPTION);
}

TEST(DICOMReaderTest, FilesSharingOneZAreSortedByInstanceNumber) {
  TempFolder folder;
  std::vector<std::string> files;
  for (int instance : {3, 1, 2}) {
    Image image = Filled(instance);
    image.instance = instance;
    image.spacingBetweenSlices = "1.5";
    files.push_back(folder.Path("s" + std::to_string(instance) + ".dcm"));
    Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader reader;
  reader.OpenFiles(files);
  EXPECT_THAT(reader.GetFileList(), testing::ElementsAre(files[1], files[2], files[0]));
  for (int z = 0; z < 3; ++z) EXPECT_EQ(At(Plane(reader, z), 0, 0), uint32_t(z + 1));
  // One z value: the spacing comes from Spacing Between Slices.
  EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 1.5f);
}

TEST(DICOMReaderTest, PlanesOfAMultiFrameFileAreItsFrames) {
  TempFolder folder;
  Image image;
  image.frames = 40;
  for (int frame = 0; frame < 40; ++frame)
    image.samples.insert(image.samples.end(), 12, frame * 10);
  Save(folder.Path("multi.dcm"), WriteImage(Syntax::kExplicitLittle, image));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("multi.dcm")});
  EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 40));
  EXPECT_EQ(At(Plane(reader, 7), 1, 1), 70u);  // the eighth frame
  // A single file without Spacing Between Slices has spacing 1.
  EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 1.0f);
}

// A dose grid (one file of frames) places its frames at the offsets of Grid
// Frame Offset Vector: pydicom's has 15 frames 5 mm apart. Offsets that are
// not evenly spaced give no spacing, and say so.
TEST(DICOMReaderTest, ADoseGridsFrameOffsetsGiveItsSliceSpacing) {
  TempFolder folder;
  const std::string dose = std::string(VOXEL_PYDICOM_TEST_FILES) + "/rtdose.dcm";
  const std::string uneven = folder.Path("uneven.dcm");
  std::string offsets = "0";
  for (int frame = 1; frame < 15; ++frame) offsets += "\\" + std::to_string(frame * 5 + (frame == 7 ? 2 : 0));
  RunTool(std::string("cp ") + dose + " " + uneven + " && " + VOXEL_DICOM_TOOLS_DCMODIFY + " -nb -m '(3004,000c)=" +
          offsets + "' " + uneven);
  const struct {
    std::string file;
    float spacing;
    bool warned;
  } cases[] = {{dose, 5.0f, false}, {uneven, 1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles({c.file});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(10, 10, 15));
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(10.0f, 10.0f, c.spacing));
    EXPECT_EQ(log.Contains("its frames are not evenly spaced (Grid Frame Offset Vector); their spacing is unknown"),
              c.warned)
        << log.Text();
  }
}

// The display window's text for a window of [lower, upper] on the 16-bit
// scale, as the reader writes it.
std::string WindowText(double lower, double upper) {
  const auto curve = [](double value) { return std::log(value / 65535 * 0.9816844 + 0.01831563888873418); };
  char text[64];
  std::snprintf(text, sizeof text, "%f %f", curve(lower), curve(upper));
  return text;
}

// A series shifts every plane by the lowest value of its 16 stored bits, so
// that a later file's samples below the first file's smallest keep their
// values (the first file's smallest clamped them to 0); one image shifts
// by its own smallest. The window follows the shift.
TEST(DICOMReaderTest, SignedSamplesOfASeriesShiftByTheLowestStoredValueAndOfOneImageByItsSmallest) {
  TempFolder folder;
  std::vector<std::string> files;
  const int32_t values[][2] = {{-1024, 976}, {-1000, 0}, {-2000, 5}};
  for (int i = 0; i < 3; ++i) {
    Image image = Filled(values[i][1]);
    image.samples[0] = values[i][0];
    image.isSigned = true;
    image.z = static_cast<float>(i);
    image.windowCenter = "40";
    image.windowWidth = "400";
    files.push_back(folder.Path(std::to_string(i) + ".dcm"));
    Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader series;
  series.OpenFiles(files);
  EXPECT_EQ(series.GetDCMBiasAndScale(), glm::vec4(0, 1, 16, -32768));
  for (int z = 0; z < 3; ++z) {
    const Raster plane = Plane(series, z);
    EXPECT_EQ(At(plane, 0, 0), uint32_t(values[z][0] + 32768)) << "plane " << z;
    EXPECT_EQ(At(plane, 1, 0), uint32_t(values[z][1] + 32768)) << "plane " << z;
  }
  // Window centre 40 + 32768, width 400, on the 16-bit scale.
  EXPECT_EQ(series.GetWindowString(), WindowText(32608, 33008));

  DICOMReader single;
  single.OpenFiles({files.front()});
  EXPECT_EQ(single.GetDCMBiasAndScale(), glm::vec4(0, 1, 16, -1024));
  const Raster plane = Plane(single, 0);
  EXPECT_EQ(At(plane, 0, 0), 0u);
  EXPECT_EQ(At(plane, 1, 0), 2000u);
  EXPECT_EQ(single.GetWindowString(), WindowText(864, 1264));
}

TEST(DICOMReaderTest, TwelveBitSamplesStretchToSixteenBits) {
  TempFolder folder;
  Image image = Filled(4095);
  image.bitsStored = 12;
  image.samples[1] = 100;
  image.samples[2] = 0xF000 | 7;  // bits above the stored 12 are not the value
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, image));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
  const Raster plane = Plane(reader, 0);
  EXPECT_EQ(At(plane, 0, 0), 65534u);
  EXPECT_EQ(At(plane, 1, 0), 1600u);
  EXPECT_EQ(At(plane, 2, 0), 112u);
}

// A series of 12-bit and 16-bit files: the 12-bit planes were stretched by
// 16 and the 16-bit ones not, while the one mapping back to file values
// was the first file's, so one of the two kinds came out sixteen times off.
TEST(DICOMReaderTest, ASeriesMixingBitsStoredKeepsOneMappingForEveryPlane) {
  for (const int firstBits : {12, 16}) {
    SCOPED_TRACE(testing::Message() << "first file of " << firstBits << " bits stored");
    LogCapture log;
    TempFolder folder;
    std::vector<std::string> files;
    const int bits[] = {firstBits, 28 - firstBits, firstBits};
    for (int i = 0; i < 3; ++i) {
      Image image = Filled(bits[i] == 12 ? 4095 : 40000);
      image.bitsStored = bits[i];
      image.samples[1] = 100 + i;
      image.z = static_cast<float>(i);
      files.push_back(folder.Path(std::to_string(i) + ".dcm"));
      Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(4, 3, 3)) << reader.GetError();
    EXPECT_TRUE(log.Contains("The DICOM series mixes files of 12 and 16 bits stored; every plane keeps its "
                             "samples as stored, none stretched to 16 bits"))
        << log.Text();
    const ProjectIO::SampleMapping mapping = reader.GetStoredSampleMapping();
    for (int z = 0; z < 3; ++z) {
      const Raster plane = Plane(reader, z);
      EXPECT_NEAR(mapping.ToSource(At(plane, 0, 0), 0), bits[z] == 12 ? 4095 : 40000, 0.5) << "plane " << z;
      EXPECT_NEAR(mapping.ToSource(At(plane, 1, 0), 0), 100 + z, 0.5) << "plane " << z;
    }
  }
  // A series of 12-bit files only is stretched as one image is.
  TempFolder folder;
  std::vector<std::string> files;
  for (int i = 0; i < 2; ++i) {
    Image image = Filled(100);
    image.bitsStored = 12;
    image.z = static_cast<float>(i);
    files.push_back(folder.Path(std::to_string(i) + ".dcm"));
    Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader twelve;
  twelve.OpenFiles(files);
  EXPECT_EQ(At(Plane(twelve, 1), 0, 0), 1600u);
  EXPECT_NEAR(twelve.GetStoredSampleMapping().ToSource(1600, 0), 100, 0.5);
}

// Slices rescaled each by its own slope and intercept (as PET series are):
// every plane's stored samples map back to its own file's values, the
// user being told of the scale they share. Mapped by the first file's,
// the other planes' values were off by their slopes' ratio.
TEST(DICOMReaderTest, ASeriesRescaledFileByFileMapsEveryPlaneBackToItsFilesValues) {
  const struct {
    const char* slope;
    const char* intercept;
    bool isSigned;
  } files[] = {{"0.5", "-10", false}, {"0.5", "-10", false}, {"0.3", "4", false}, {"2", "-1000", false},
               {"1", "-1024", true}};
  const int32_t samples[] = {0, 101, 40000, 65535};
  LogCapture log;
  TempFolder folder;
  std::vector<std::string> paths;
  for (size_t i = 0; i < std::size(files); ++i) {
    Image image = Filled(0);
    std::copy(std::begin(samples), std::end(samples), image.samples.begin());
    image.isSigned = files[i].isSigned;
    image.rescaleSlope = files[i].slope;
    image.rescaleIntercept = files[i].intercept;
    image.z = static_cast<float>(i);
    paths.push_back(folder.Path(std::to_string(i) + ".dcm"));
    Save(paths.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader reader;
  reader.OpenFiles({paths[0], paths[1]});
  EXPECT_FALSE(log.Contains("Rescale Slope")) << log.Text();
  EXPECT_NEAR(reader.GetStoredSampleMapping().ToSource(101, 0), 40.5, 1e-9) << "one rescaling: as stored";
  reader.OpenFiles(paths);
  ASSERT_EQ(reader.GetSize(), glm::ivec3(4, 3, 5)) << reader.GetError();
  // The files' values span -33792 (-32768 - 1024, signed) to 130070 (65535 x 2 - 1000).
  const double step = (130070.0 + 33792.0) / 65535.0;
  EXPECT_TRUE(log.Contains("The DICOM series gives 4 different Rescale Slope and Intercept pairs (" + paths[2] +
                           " among them, beside those of " + paths[0] +
                           "); every plane is stored as its files' values on one scale, in steps of 2.50"))
      << log.Text();
  const ProjectIO::SampleMapping mapping = reader.GetStoredSampleMapping();
  EXPECT_NEAR(mapping.Scale(0), step, 1e-9);
  for (int z = 0; z < 5; ++z) {
    const Raster plane = Plane(reader, z);
    const double slope = std::stod(files[z].slope);
    const double intercept = std::stod(files[z].intercept);
    for (int x = 0; x < 4; ++x) {
      const double sample = files[z].isSigned ? static_cast<int16_t>(samples[x]) : samples[x];
      EXPECT_NEAR(mapping.ToSource(At(plane, x, 0), 0), sample * slope + intercept, step / 2 + 1e-9)
          << "plane " << z << ", sample " << samples[x];
    }
  }
  // What the organ segmentation is handed maps the stored samples alike.
  const glm::vec4 biasScale = reader.GetDCMBiasAndScale();
  EXPECT_NEAR(biasScale.x, -33792.0, 1e-2);
  EXPECT_NEAR(biasScale.y, step, 1e-6);
  EXPECT_EQ(biasScale.w, 0.0f);
}

// A damaged header's rescaling ("nan", past a float's range) is no scale
// to store planes on: the series is read as one of the first file's,
// saying which file is damaged.
TEST(DICOMReaderTest, ARescalingThatIsNoFiniteNumberKeepsTheFirstFilesMapping) {
  for (const char* damaged : {"nan", "1e39", "-inf"}) {
    SCOPED_TRACE(damaged);
    LogCapture log;
    TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
      Image image = Filled(100 + i);
      image.rescaleSlope = i == 1 ? damaged : (i == 2 ? "0.25" : "0.5");
      image.rescaleIntercept = "-10";
      image.z = static_cast<float>(i);
      paths.push_back(folder.Path(std::to_string(i) + ".dcm"));
      Save(paths.back(), WriteImage(Syntax::kExplicitLittle, image));
    }
    DICOMReader reader;
    reader.OpenFiles(paths);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(4, 3, 3)) << reader.GetError();
    EXPECT_TRUE(log.Contains("The DICOM file " + paths[1] + " gives a Rescale Slope or Intercept that is no finite "
                             "number; every plane is mapped back to values by those of " + paths[0]))
        << log.Text();
    EXPECT_NEAR(reader.GetStoredSampleMapping().ToSource(At(Plane(reader, 2), 0, 0), 0), 102 * 0.5 - 10, 1e-6);
  }
}

TEST(DICOMReaderTest, TheWindowStringOfEightBitData) {
  TempFolder folder;
  Image image = Filled(9);
  image.bitsAllocated = image.bitsStored = 8;
  image.windowCenter = "128";
  image.windowWidth = "256";
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, image));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
  EXPECT_EQ(reader.GetWindowString(), "-4.000000 0.000000");
  EXPECT_EQ(At(Plane(reader, 0), 3, 2), 9u);
}

// Without a window, or with one of no width, an 8-bit file suggests none:
// its samples use the whole scale.
TEST(DICOMReaderTest, AFileWithoutAWindowGivesNoWindowString) {
  const struct {
    const char* center;
    const char* width;
  } cases[] = {{"", ""}, {"128", "0"}, {"128", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.center) + " " + c.width);
    TempFolder folder;
    Image image = Filled(9);
    image.bitsAllocated = image.bitsStored = 8;
    image.windowCenter = c.center;
    image.windowWidth = c.width;
    Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, image));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("a.dcm")});
    ASSERT_EQ(reader.GetSize().x, 4);
    EXPECT_EQ(reader.GetWindowString(), "");
  }
}

// Grey samples of 16 or 32 bits without a window (a dose grid, an MR
// series written without one) span a sliver of their scale and opened as
// an empty box: they take the range their samples span, over every file
// and frame. Samples of one value give none.
// Grey samples of 16 or 32 bits whose files give no window (a dose grid, an
// MR series written without one) open on the range they span, found while
// the conversion stores them: the reader read every file once more for it,
// so such a series took twice as long to convert.
TEST(DICOMReaderTest, WideGreySamplesWithoutAWindowOpenOnTheRangeTheySpanReadOnce) {
  const auto text = [](double lower, double upper, double largest) {
    const auto curve = [&](double value) { return std::log(value / largest * 0.9816844 + 0.01831563888873418); };
    char window[64];
    std::snprintf(window, sizeof window, "%f %f", curve(lower), curve(upper));
    return std::string(window);
  };
  const struct {
    const char* name;
    int bits;
    glm::ivec2 plane;  // columns and rows
    std::vector<std::vector<int32_t>> files;  // each file's samples, frame after frame
    std::string window;
  } cases[] = {
      {"16-bit series", 16, {4, 3}, {std::vector<int32_t>(12, 700), std::vector<int32_t>(12, 100), {3000, 5}},
       text(5, 3000, 65535)},
      {"32-bit frames", 32, {4, 3}, {[] {
                                       std::vector<int32_t> frames(36, 795000);
                                       frames[30] = 1254000;
                                       return frames;
                                     }()},
       text(795000, 1254000, 4294967295.0)},
      {"one value", 16, {4, 3}, {std::vector<int32_t>(12, 40), std::vector<int32_t>(12, 40)}, ""},
      {"wide planes", 16, {256, 256}, std::vector<std::vector<int32_t>>(6, [] {
         std::vector<int32_t> samples(256 * 256);
         for (size_t i = 0; i < samples.size(); ++i) samples[i] = 100 + static_cast<int32_t>(i % 4000);
         return samples;
       }()),
       text(100, 4099, 65535)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> paths;
    uint64_t fileBytes = 0;
    const size_t frameSamples = static_cast<size_t>(c.plane.x) * c.plane.y;
    for (size_t f = 0; f < c.files.size(); ++f) {
      Image image = Filled(0, c.plane.x, c.plane.y);
      image.bitsAllocated = image.bitsStored = c.bits;
      image.samples = c.files[f];
      image.samples.resize(std::max(image.samples.size(), frameSamples), image.samples.front());
      image.frames = static_cast<int>(image.samples.size() / frameSamples);
      image.z = static_cast<float>(f);
      paths.push_back(folder.Path("f" + std::to_string(f) + ".dcm"));
      const std::string bytes = WriteImage(Syntax::kExplicitLittle, image);
      Save(paths.back(), bytes);
      fileBytes += bytes.size();
    }
    testing_support::FaultStorage counting(NQ::Storage::Disk());
    const NQ::ScopedStorage scoped(counting);
    auto reader = std::make_shared<DICOMReader>();
    reader->OpenFiles(paths);
    EXPECT_EQ(reader->GetWindowString(), "") << "the files give none";
    TempFolder out;
    ConversionDriver driver;
    driver.SetInput(DataProvider(reader));
    driver.SetOutput(ProjectIO::CreateProject(out.Path(""), "series", false));
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    EXPECT_EQ(ProjectIO::OpenProject(out.Path("series/series.vqg")).GetWindowDefaults(), c.window);
    // Each plane's samples once, beside the few header bytes that opening
    // and each read walk; a second pass over the samples, or header walks
    // that read far past the header, read three times the files' bytes.
    if (frameSamples > 12) {
      EXPECT_LT(counting.GetBytesReadBelow(folder.Path("")), fileBytes * 3 / 2) << fileBytes;
    }
  }
}

TEST(DICOMReaderTest, EveryEncodingAndColourReadsTheSameValues) {
  TempFolder folder;
  Image grey = Filled(0);
  std::iota(grey.samples.begin(), grey.samples.end(), 0x0101);
  for (Syntax syntax : {Syntax::kExplicitLittle, Syntax::kImplicitLittle, Syntax::kExplicitBig,
                        Syntax::kRawImplicit, Syntax::kRawExplicitLittle, Syntax::kRawExplicitBig}) {
    Save(folder.Path("g.dcm"), WriteImage(syntax, grey));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("g.dcm")});
    EXPECT_EQ(At(Plane(reader, 0), 2, 1), 0x0101u + 6) << static_cast<int>(syntax);
  }
  Image colour;
  colour.samplesPerPixel = 3;
  colour.bitsAllocated = colour.bitsStored = 8;
  for (int i = 0; i < 36; ++i) colour.samples.push_back(i);
  Save(folder.Path("c.dcm"), WriteImage(Syntax::kExplicitLittle, colour));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("c.dcm")});
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
  EXPECT_EQ(At(Plane(reader, 0), 1, 1, 2, 3), 17u);
}

// Colour planes stored one after the other (Planar Configuration 1), in
// each frame, read as the channels of interleaved ones: every byte order and
// sample width, and pydicom's big endian file against its own decode.
TEST(DICOMReaderTest, ColourPlanesStoredOneAfterTheOtherReadAsChannels) {
  TempFolder folder;
  for (const auto& [syntax, bits] : {std::pair{Syntax::kExplicitLittle, 8}, std::pair{Syntax::kExplicitBig, 16}}) {
    SCOPED_TRACE(bits);
    Image planar;
    planar.samplesPerPixel = 3;
    planar.planar = 1;
    planar.frames = 2;
    planar.bitsAllocated = planar.bitsStored = bits;
    // Frame f, channel c, pixel p holds f * 100 + c * 30 + p.
    for (int frame = 0; frame < 2; ++frame) {
      for (int channel = 0; channel < 3; ++channel) {
        for (int pixel = 0; pixel < 12; ++pixel) planar.samples.push_back(frame * 100 + channel * 30 + pixel);
      }
    }
    Save(folder.Path("p.dcm"), WriteImage(syntax, planar));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("p.dcm")});
    ASSERT_EQ(reader.GetError(), "");
    ASSERT_EQ(reader.GetSize(), glm::ivec3(4, 3, 2));
    for (int frame = 0; frame < 2; ++frame) {
      const Raster plane = Plane(reader, frame);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(At(plane, 1, 2, channel, 3), uint32_t(frame * 100 + channel * 30 + 9)) << frame << channel;
      }
    }
  }
  // pydicom's pixel_array of the file: (row, column) -> R, G, B.
  DICOMReader reader;
  reader.OpenFiles({std::string(VOXEL_PYDICOM_TEST_FILES) + "/ExplVR_BigEnd.dcm"});
  ASSERT_EQ(reader.GetSize(), glm::ivec3(80, 60, 1));
  const Raster plane = Plane(reader, 0);
  const struct {
    int row, column;
    uint32_t rgb[3];
  } expected[] = {{0, 0, {171, 171, 171}}, {30, 40, {255, 255, 0}}, {59, 79, {255, 232, 0}}};
  for (const auto& e : expected) {
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(At(plane, e.column, e.row, channel, 3), e.rgb[channel]) << e.row << " " << e.column;
    }
  }
}

TEST(DICOMReaderTest, RefusesPartialPlanesSubsampledColourAndAnEmptyList) {
  TempFolder folder;
  MessageBoxRecorder boxes;
  LogCapture log;
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kExplicitLittle, Filled(1, 512, 512)));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(256, 256, 1), 0).Valid());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_THAT(boxes.Boxes()[0].text, HasSubstr("Reading arbitrary block from dicom not supported"));

  // Subsampled colour as its writers store it, two thirds of three samples
  // a pixel, is refused by name (it was refused as damaged).
  Image ybr;
  ybr.samplesPerPixel = 3;
  ybr.bitsAllocated = ybr.bitsStored = 8;
  ybr.extra = Element(Syntax::kExplicitLittle, 0x0028, 0x0004, "CS", "YBR_FULL_422");
  std::string ybrFile = WriteImage(Syntax::kExplicitLittle, ybr);
  const size_t full = size_t(ybr.columns) * size_t(ybr.rows) * 3;
  const uint32_t kept = uint32_t(full * 2 / 3);
  // The pixel data ends the file: its 32-bit length, then its bytes.
  ybrFile.replace(ybrFile.size() - full - 4, full + 4,
                  std::string(reinterpret_cast<const char*>(&kept), 4) + std::string(kept, '\x40'));
  Save(folder.Path("y.dcm"), ybrFile);
  DICOMReader ybrReader;
  ybrReader.OpenFiles({folder.Path("y.dcm")});
  EXPECT_EQ(ybrReader.GetSize().x, 0);
  EXPECT_EQ(ybrReader.GetError(), folder.Path("y.dcm") + ": uncompressed YBR_FULL_422 colour is not supported");

  DICOMReader empty;
  empty.OpenFiles({});
  EXPECT_EQ(empty.GetSize(), glm::ivec3(0));
  EXPECT_TRUE(log.Contains("No DICOM files to open"));
}

namespace {

// An 8 x 8 image of 8-bit samples, every one `value`, in two baseline JPEG
// frames that libjpeg wrote (into `folder`).
Image TwoBaselineJPEGFramesOf(uint8_t value, TempFolder& folder) {
  std::vector<uint8_t> pixels(8 * 8, value);
  voxel_fixtures::WriteJPEG(folder.Path("f.jpg"), 8, 8, 1, pixels);
  Image image;
  image.columns = image.rows = 8;
  image.bitsAllocated = image.bitsStored = 8;
  image.frames = 2;
  image.frameBytes = {Load(folder.Path("f.jpg")), Load(folder.Path("f.jpg"))};
  return image;
}

}  // namespace

// A file cut at any byte gives a zero size, and a later file of the series
// cut refuses the series naming it; nothing reads past the end. Wherever
// the cut falls (a header, an element, the pixel data, the items of
// compressed frames) the refusal names it with the bytes the header
// promises. Only a data set that ends after an element before its rows
// may be one without an image, whatever its transfer syntax.
TEST(DICOMReaderTest, CutFilesEndWithAnError) {
  TempFolder folder;
  Image image = Filled(5);
  image.isSigned = true;
  const std::string bytes = WriteImage(Syntax::kExplicitLittle, image);
  LogCapture log;
  const struct {
    std::string file;
    bool compressed;
  } cases[] = {{bytes, false},
               {WriteImage(Syntax::kJPEGBaseline, TwoBaselineJPEGFramesOf(90, folder)), true}};
  for (const auto& [file, compressed] : cases) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    Save(folder.Path("whole.dcm"), file);
    DICOMReader whole;
    whole.OpenFiles({folder.Path("whole.dcm")});
    ASSERT_EQ(whole.GetError(), "");
    const size_t rows = file.find(std::string("\x28\x00\x10\x00US", 6));
    ASSERT_NE(rows, std::string::npos);
    for (size_t length = 0; length < file.size(); ++length) {
      Save(folder.Path("cut.dcm"), file.substr(0, length));
      DICOMReader alone;
      alone.OpenFiles({folder.Path("cut.dcm")});
      EXPECT_EQ(alone.GetSize().x, 0) << length;
      const bool noImage = length <= rows && alone.GetError().find(": holds no image (no Pixel Data element") !=
                                                 std::string::npos;
      if (!noImage) {
        EXPECT_THAT(alone.GetError(),
                    HasSubstr(": the file is truncated: it ends at byte " + std::to_string(length) +
                              "; the header promises "))
            << length;
      }
      DICOMReader series;
      series.OpenFiles({folder.Path("whole.dcm"), folder.Path("cut.dcm")});
      // Both files share z 0 and have no instance number: one is kept.
      EXPECT_EQ(series.GetSize().z, 1) << length;
    }
  }
  Save(folder.Path("whole.dcm"), bytes);
  Image second = image;
  second.z = 1;
  const std::string later = WriteImage(Syntax::kExplicitLittle, second);
  Save(folder.Path("cut.dcm"), later.substr(0, later.size() - 1));
  DICOMReader series;
  series.OpenFiles({folder.Path("whole.dcm"), folder.Path("cut.dcm")});
  EXPECT_EQ(series.GetSize().x, 0);
  EXPECT_EQ(series.GetError(), folder.Path("cut.dcm") + ": the file is truncated: it ends at byte " +
                                   std::to_string(later.size() - 1) + "; the header promises " +
                                   std::to_string(later.size()));
  EXPECT_TRUE(log.Contains("pixel data runs past the end of the file"));
}

// What is only not supported is refused as such, once, however often the
// file's header is walked; no warning line is left for the console.
TEST(DICOMReaderTest, UnsupportedTransferSyntaxesAreRefusedByName) {
  TempFolder folder;
  LogCapture log;
  const struct {
    const char* uid;
    const char* refusal;
  } cases[] = {
      {"1.2.840.10008.1.2.1.99", "the Deflated transfer syntax is not supported"},
      {"1.2.3.4", "the transfer syntax 1.2.3.4 is not supported"},
  };
  for (const auto& c : cases) {
    Save(folder.Path("x.dcm"), Meta(Syntax::kExplicitLittle, c.uid) + std::string(200, '\0'));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("x.dcm")});
    EXPECT_EQ(reader.GetSize().x, 0) << c.uid;
    EXPECT_EQ(reader.GetError(), folder.Path("x.dcm") + ": " + c.refusal);
  }
  EXPECT_FALSE(log.Contains("W: ")) << log.Text();
}

// Files that hold no image, or do not describe the one they hold, are
// refused naming what they lack, not as damaged or cut files; the
// encoding of a data set without a meta group is read from its bytes.
TEST(DICOMReaderTest, FilesWithoutAnImageOrItsDescriptionAreRefusedNamingWhatTheyLack) {
  TempFolder folder;
  LogCapture log;
  const Syntax little = Syntax::kExplicitLittle;
  const std::string plan = Element(little, 0x0008, 0x0060, "CS", "RTPLAN") +
                           Element(little, 0x300A, 0x0002, "SH", "PLAN1");
  // A private sequence of undefined length, the only element of the file.
  const std::string privateSequence =
      Element(little, 0x0009, 0x0010, "LO", "X") + Element(little, 0x0009, 0x1001, "UN", "", true) +
      Item(Syntax::kImplicitLittle, 0xFFFFFFFFu) + Element(Syntax::kImplicitLittle, 0x0009, 0x1002, "", "ab") +
      ItemDelimiter(Syntax::kImplicitLittle) + SequenceDelimiter(Syntax::kImplicitLittle);
  const auto rawPlan = [](Syntax syntax) {
    return Element(syntax, 0x0008, 0x0005, "CS", "ISO_IR 100") + Element(syntax, 0x0008, 0x0060, "CS", "RTPLAN") +
           Element(syntax, 0x300A, 0x0002, "SH", "PLAN1");
  };
  // Number of Frames as a writer put it; the pixel data hold one frame.
  const auto frames = [little](const std::string& text) {
    Image image = Filled(7);
    image.extra = Element(little, 0x0028, 0x0008, "IS", text);
    return WriteImage(little, image);
  };
  // Compressed pixel data after a meta group that names no transfer syntax.
  Image compressed = Filled(3);
  compressed.frameBytes = {"\xFF\xD8\xFF\xD9"};
  const std::string noSyntax = MetaWithoutSyntax() + WriteImage(Syntax::kRawImplicit, compressed);
  // Pixel data after a private sequence, and nothing that describes them.
  const Syntax implicit = Syntax::kImplicitLittle;
  const std::string undescribed = Meta(implicit) + Element(implicit, 0x0001, 0x0001, "", "", true) +
                                  Item(implicit, 0xFFFFFFFFu) + Element(implicit, 0x0001, 0x0002, "", "ab") +
                                  ItemDelimiter(implicit) + SequenceDelimiter(implicit) +
                                  Element(implicit, 0x7FE0, 0x0010, "", std::string(2, '\0'));
  Image noBits = Filled(2);
  noBits.bitsAllocated = 0;
  // Samples packed in 12 bits, which the reader does not unpack: their
  // length fits no frame the header's 12 bits describe.
  Image packed = Filled(5);
  packed.bitsAllocated = packed.bitsStored = 12;
  const std::string packedFile = WriteImage(little, packed);
  // Three frames' samples, and no Number of Frames to tell of them.
  Image three = Filled(4);
  three.frames = 3;
  std::string uncounted = WriteImage(little, three);
  const std::string count = Element(little, 0x0028, 0x0008, "IS", "3");
  uncounted.erase(uncounted.find(count), count.size());
  const struct {
    const char* name;
    std::string file;
    std::string refusal;
  } cases[] = {
      {"no transfer syntax", noSyntax,
       "the meta group names no transfer syntax (0002,0010), which its compressed pixel data need"},
      {"pixel data nothing describes", undescribed,
       "the image description lacks Rows, Columns and Bits Allocated (missing or 0)"},
      {"no Bits Allocated", WriteImage(little, noBits), "the image description lacks Bits Allocated (missing or 0)"},
      {"12 bits allocated", packedFile, "12 bits allocated per sample are not supported"},
      {"no frames", frames("0"), "the image description lacks Number of Frames (missing or 0)"},
      {"frames not counted", uncounted, "the pixel data hold 3 frames (72 bytes) where the header describes 1"},
      {"Number of Frames not a number", frames("1A"), "Number of Frames \"1A\" is not a whole number"},
      {"Number of Frames empty", frames(""), "Number of Frames \"\" is not a whole number"},
      {"Number of Frames past 32 bits", frames("4294967297"), "Number of Frames \"4294967297\" is too large"},
      {"a plan", Meta(little) + plan, "holds no image (no Pixel Data element; modality RTPLAN)"},
      {"a plan without a meta group, explicit little endian", rawPlan(Syntax::kRawExplicitLittle),
       "holds no image (no Pixel Data element; modality RTPLAN)"},
      {"a plan without a meta group, explicit big endian", rawPlan(Syntax::kRawExplicitBig),
       "holds no image (no Pixel Data element; modality RTPLAN)"},
      {"a structure set without a meta group, shorter than a preamble",
       Element(Syntax::kRawImplicit, 0x0008, 0x0005, "CS", "ISO_IR 100") +
           Element(Syntax::kRawImplicit, 0x0008, 0x0060, "CS", "RTSTRUCT"),
       "holds no image (no Pixel Data element; modality RTSTRUCT)"},
      {"a private sequence in a compressed syntax", Meta(Syntax::kJPEGBaseline) + privateSequence,
       "holds no image (no Pixel Data element)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Save(folder.Path("x.dcm"), c.file);
    DICOMReader reader;
    reader.OpenFiles({folder.Path("x.dcm")});
    EXPECT_EQ(reader.GetSize().x, 0);
    EXPECT_EQ(reader.GetError(), folder.Path("x.dcm") + ": " + c.refusal);
  }
}

// An element of odd length is padded to an even one: the pad byte of a
// one-pixel 8-bit image is no second frame.
TEST(DICOMReaderTest, TheByteThatPadsAOnePixelImageIsNoFrame) {
  TempFolder folder;
  Image pixel = Filled(9, 1, 1);
  pixel.bitsAllocated = pixel.bitsStored = 8;
  Save(folder.Path("pixel.dcm"), WriteImage(Syntax::kExplicitLittle, pixel));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("pixel.dcm")});
  ASSERT_EQ(reader.GetSize(), glm::ivec3(1, 1, 1)) << reader.GetError();
  EXPECT_EQ(At(Plane(reader, 0), 0, 0), 9u);
}

// A slice of another size (a localizer among the slices, say) is refused
// naming it, or with odd planes allowed read padded or cropped.
TEST(DICOMReaderTest, ASliceOfAnotherSizeIsRefusedOrWithOddPlanesPadded) {
  TempFolder folder;
  LogCapture log;
  std::vector<std::string> files;
  for (int z = 0; z < 3; ++z) {
    Image image = z == 1 ? Filled(7, 2, 5) : Filled(100 + z);
    image.z = static_cast<float>(z);
    files.push_back(folder.Path("slice" + std::to_string(z) + ".dcm"));
    Save(files.back(), WriteImage(Syntax::kExplicitLittle, image));
  }
  DICOMReader refused;
  refused.OpenFiles(files);
  EXPECT_EQ(refused.GetSize().x, 0);
  EXPECT_EQ(refused.GetError().rfind(files[1] + ": 2 x 5 pixels of 1 16-bit sample, unlike 4 x 3", 0), 0u)
      << refused.GetError();
  DICOMReader allowed;
  allowed.SetOddPlanesAllowed(true);
  allowed.OpenFiles(files);
  ASSERT_EQ(allowed.GetSize(), glm::ivec3(4, 3, 3)) << allowed.GetError();
  ASSERT_EQ(allowed.GetWarnings().size(), 1u);
  const Raster odd = Plane(allowed, 1);
  EXPECT_EQ(At(odd, 1, 2), 7u);
  EXPECT_EQ(At(odd, 2, 0), 0u);
  EXPECT_EQ(At(Plane(allowed, 2), 3, 2), 102u);
}

// The code stream OpenJPEG's own tool writes for a grey image of `values`
// (row after row, each below 2^bits), which it marks unsigned.
std::string OpjCompressed(const TempFolder& folder, int columns, int rows, int bits,
                          const std::vector<int>& values) {
  std::string pgm = "P5\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n" +
                    std::to_string((1 << bits) - 1) + "\n";
  for (const int value : values) {
    if (bits > 8) pgm.push_back(static_cast<char>(value >> 8));
    pgm.push_back(static_cast<char>(value & 0xFF));
  }
  Save(folder.Path("in.pgm"), pgm);
  RunTool(std::string(VOXEL_DICOM_TOOLS_OPJ_COMPRESS) + " -i " + folder.Path("in.pgm") + " -o " +
          folder.Path("out.j2k") + " -n 1 > /dev/null");
  return Load(folder.Path("out.j2k"));
}

// JPEG 2000 code streams written by OpenJPEG's own tool, 8 and 12 bits.
class DICOMReaderJ2KTest : public testing::TestWithParam<int> {};

TEST_P(DICOMReaderJ2KTest, DecodesFramesWrittenByOpjCompress) {
  const int bits = GetParam();
  TempFolder folder;
  std::vector<int> values;
  for (int i = 0; i < 20; ++i) values.push_back(i == 0 ? (1 << bits) - 1 : i * 7);
  Image image;
  image.columns = 5;
  image.rows = 4;
  image.bitsAllocated = bits > 8 ? 16 : 8;
  image.bitsStored = bits;
  image.frameBytes = {OpjCompressed(folder, 5, 4, bits, values)};
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kJPEG2000, image));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  ASSERT_EQ(reader.GetSize(), glm::ivec3(5, 4, 1));
  const Raster plane = Plane(reader, 0);
  EXPECT_EQ(At(plane, 0, 0), bits == 12 ? 65534u : 255u);
  EXPECT_EQ(At(plane, 1, 0), bits == 12 ? 112u : 7u);
  EXPECT_EQ(reader.GetDataType(), bits == 12 ? ProjectIO::UINT16 : ProjectIO::UINT8);
}

INSTANTIATE_TEST_SUITE_P(Precisions, DICOMReaderJ2KTest, testing::Values(8, 12));

// Encoders write JPEG 2000 code streams of 16 bits for 12 bits stored, or
// of the bits the samples need under a header of 16. The header's Bits
// Stored says what the samples are, and the stored samples map back to the
// file's values: by the code stream's precision, 12 bits in a 16-bit code
// stream were left within a sixteenth of the range while their values were
// reported as a sixteenth of the file's, and 12-bit code streams under a
// header of 16 bits were reported sixteen times too large.
TEST(DICOMReaderJ2KTest, TheHeadersBitsStoredDecideHowTheSamplesAreStored) {
  const struct {
    int stored;     // the header's Bits Stored
    int precision;  // the code stream's
    uint32_t brightest;  // the stored sample of 4095
  } cases[] = {{12, 16, 65534}, {12, 12, 65534}, {16, 12, 4095}, {16, 16, 4095}};
  const std::vector<int> values = {4095, 7, 100, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " bits stored, a code stream of " << c.precision);
    TempFolder folder;
    Image image;
    image.columns = 2;
    image.rows = 2;
    image.bitsStored = c.stored;
    image.frameBytes = {OpjCompressed(folder, 2, 2, c.precision, values)};
    Save(folder.Path("a.dcm"), WriteImage(Syntax::kJPEG2000, image));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("a.dcm")});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(2, 2, 1)) << reader.GetError();
    const Raster plane = Plane(reader, 0);
    EXPECT_EQ(At(plane, 0, 0), c.brightest);
    const ProjectIO::SampleMapping mapping = reader.GetStoredSampleMapping();
    for (size_t i = 0; i < values.size(); ++i) {
      const double stored = At(plane, static_cast<int>(i % 2), static_cast<int>(i / 2));
      EXPECT_NEAR(mapping.ToSource(stored, 0), values[i], 0.5) << "sample " << i;
    }
  }
}

TEST(DICOMReaderJ2KSignTest, ACodeStreamMarkedUnsignedHoldsTheSignedSamplesTheHeaderStates) {
  // 13-bit two's complement bit patterns of -2000, -1000 and 27 in a code
  // stream opj_compress marks unsigned, under a header stating signed samples.
  TempFolder folder;
  Image image;
  image.columns = 3;
  image.rows = 1;
  image.bitsStored = 13;
  image.isSigned = true;
  image.frameBytes = {OpjCompressed(folder, 3, 1, 13, {8192 - 2000, 8192 - 1000, 27})};
  Save(folder.Path("a.dcm"), WriteImage(Syntax::kJPEG2000, image));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  ASSERT_EQ(reader.GetSize(), glm::ivec3(3, 1, 1)) << reader.GetError();
  // Signed samples shift up by the smallest, -2000.
  const Raster plane = Plane(reader, 0);
  EXPECT_EQ(At(plane, 0, 0), 0u);
  EXPECT_EQ(At(plane, 1, 0), 1000u);
  EXPECT_EQ(At(plane, 2, 0), 2027u);
}

// Values written big-endian in the given number of bytes, as code stream
// markers and JP2 boxes are.
std::string BigEndianBytes(std::initializer_list<std::pair<uint64_t, int>> values) {
  std::string bytes;
  for (const auto& [value, width] : values)
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(DICOMReaderJ2KTest, DecoderErrorsAreReportedAsTheirTexts) {
  const DICOMFileInfo info;
  const auto message = [&](const std::string& bytes) {
    try {
      DecodeJ2KImage(bytes.data(), bytes.size(), info);
    } catch (const std::logic_error& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  LogCapture log;
  EXPECT_EQ(message(""), "input data is null");
  EXPECT_EQ(message("not a code stream"), "invalid decod_format");
  EXPECT_EQ(message(std::string("\xFF\x4F\xFF\x51\x00\x02", 6)),
            "[ERROR] openjpeg - failed to read the header");
  // A main header claiming 2568 x 1,660,944,384 samples (one in nine
  // across) in one tile: refused before the decoder allocates the tile.
  std::string huge(
      "\xFF\x4F\xFF\x51\x00\x29\x00\x00\x00\x00\x0A\x08\x63\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x08\x7B\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x03\x09"
      "\x01\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01\xFF\x5C\x00\x04\x40\x60\xFF"
      "\x64\x00\x25\x00\x01\x43\x72\x65\x61\x74\x65\xA2\xDF\x62\x79\x20\x4F\x70\x65\x6E\x4A\x50"
      "\x45\x47\x20\x76\x65\x72\x73\x69\x6F\x6E\x20\x33\x2E\x35\x2E\x30",
      104);
  huge.replace(24, 4, BigEndianBytes({{2568, 4}}));  // the tile width: the image's
  // The header ends at the first tile-part.
  huge += BigEndianBytes({{0xFF90000A, 4}, {0, 4}, {0x005D0001, 4}, {0xFF93, 2}, {0xFFD9, 2}});
  EXPECT_THAT(message(huge),
              testing::StartsWith("[ERROR] openjpeg - the image the header claims cannot be decoded"));
  // 48,408 tiles of 264 x 8 claimed by a stream of under 700 kB: refused
  // before the decoder sets up a tile, bare and inside a JP2 file.
  std::string tiled = BigEndianBytes({{0xFF4F, 2}, {0xFF51, 2}, {41, 2}, {0, 2}, {12779528, 4},
                                      {8, 4}, {0, 4}, {0, 4}, {264, 4}, {8, 4}, {0, 4}, {0, 4},
                                      {1, 2}, {0x0B0101, 3}});
  tiled.resize(600000);
  EXPECT_EQ(message(tiled), "[ERROR] openjpeg - the header claims 48408 tiles, more than 600000 bytes hold");
  const std::string jp2 = BigEndianBytes({{12, 4}, {0x6A502020, 4}, {0x0D0A870A, 4}}) +
                          BigEndianBytes({{tiled.size() + 8, 4}, {0x6A703263, 4}}) + tiled;
  EXPECT_EQ(message(jp2), "[ERROR] openjpeg - the header claims 48408 tiles, more than 600000 bytes hold");
}

// A JPEG frame in memory: one written by libjpeg and wrapped here, and a
// file written by the DICOM toolkit's own tools (dump2dcm, then dcmcjpeg
// into baseline JPEG), as a folder the convert input opens.
// Writers that name explicit VR in the meta group yet write the data set
// in implicit VR (or the other way round), or name no transfer syntax: the
// data set is read as its bytes show, compressed frames and uncompressed
// samples alike.
TEST(DICOMReaderTest, ADataSetInAnotherVREncodingThanItsMetaGroupNamesIsRead) {
  TempFolder folder;
  Image grey = Filled(0);
  std::iota(grey.samples.begin(), grey.samples.end(), 0x0101);
  const struct {
    const char* name;
    std::string file;
    uint32_t sample;  // at (2, 1)
  } cases[] = {
      {"explicit named, implicit written", Meta(Syntax::kExplicitLittle) + WriteImage(Syntax::kRawImplicit, grey),
       0x0101u + 6},
      {"implicit named, explicit written", Meta(Syntax::kImplicitLittle) + WriteImage(Syntax::kRawExplicitLittle, grey),
       0x0101u + 6},
      {"none named, implicit written", MetaWithoutSyntax() + WriteImage(Syntax::kRawImplicit, grey), 0x0101u + 6},
      {"baseline JPEG, implicit written",
       Meta(Syntax::kJPEGBaseline) + WriteImage(Syntax::kRawImplicit, TwoBaselineJPEGFramesOf(200, folder)), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Save(folder.Path("a.dcm"), c.file);
    DICOMReader reader;
    reader.OpenFiles({folder.Path("a.dcm")});
    EXPECT_EQ(reader.GetError(), "");
    if (reader.GetSize().x == 0) continue;
    EXPECT_NEAR(At(Plane(reader, reader.GetSize().z - 1), 2, 1), c.sample, 1);
  }
}

TEST(DICOMReaderJPEGTest, DecodesBaselineFramesInMemory) {
  TempFolder folder;
  Save(folder.Path("a.dcm"),
       WriteImage(Syntax::kJPEGBaseline, TwoBaselineJPEGFramesOf(200, folder)));
  DICOMReader reader;
  reader.OpenFiles({folder.Path("a.dcm")});
  ASSERT_EQ(reader.GetSize(), glm::ivec3(8, 8, 2));
  EXPECT_NEAR(At(Plane(reader, 1), 4, 4), 200, 1);
}

// A frame that cannot be decoded is refused with its own cause, in the one
// line a user sees.
TEST(DICOMReaderJPEGTest, AFrameThatCannotBeDecodedIsRefusedNamingWhy) {
  TempFolder folder;
  Image sidesApart = TwoBaselineJPEGFramesOf(90, folder);
  sidesApart.columns = 16;
  Image headless = TwoBaselineJPEGFramesOf(90, folder);
  headless.frameBytes = {std::string("\xFF\xD8\xFF\xD9"), std::string("\xFF\xD8\xFF\xD9")};
  // A marker of no length among the header segments (here in place of the
  // first segment's) sent the decoder's scan for the sample depth round
  // for ever.
  Image standalone = TwoBaselineJPEGFramesOf(90, folder);
  for (std::string& frame : standalone.frameBytes) frame[3] = '\x01';
  const std::pair<Image, std::string> cases[] = {
      {sidesApart, "frame 0: its JPEG frame of 8 x 8 pixels is unlike the file's 16 x 8"},
      {headless, "frame 0: its JPEG frame has no frame header"},
      {standalone,
       "frame 0: its JPEG frame holds the marker 0xFF01, which has no length, among its header segments"}};
  for (const auto& [image, refusal] : cases) {
    LogCapture log;
    Save(folder.Path("a.dcm"), WriteImage(Syntax::kJPEGBaseline, image));
    DICOMReader reader;
    reader.OpenFiles({folder.Path("a.dcm")});
    EXPECT_EQ(reader.GetError(), folder.Path("a.dcm") + ": " + refusal);
    EXPECT_FALSE(log.Contains("W: ")) << log.Text();
  }
}

// Every voxel of every plane of the two files' readers is the same.
void ExpectSameVolume(const std::string& file, const std::string& reference) {
  DICOMReader decoded, expected;
  decoded.OpenFiles({file});
  expected.OpenFiles({reference});
  ASSERT_EQ(decoded.GetError(), "");
  ASSERT_GT(expected.GetSize().x, 0);
  ASSERT_EQ(decoded.GetSize(), expected.GetSize());
  ASSERT_EQ(decoded.GetDataType(), expected.GetDataType());
  for (int z = 0; z < expected.GetSize().z; ++z) {
    const Raster a = Plane(decoded, z), b = Plane(expected, z);
    ASSERT_TRUE(a.Valid() && b.Valid()) << z;
    ASSERT_EQ(std::memcmp(a.GetData(), b.GetData(), b.GetLength()), 0) << "plane " << z;
  }
}

// An uncompressed 16 x 16 image of 12-bit samples written by the DICOM
// toolkit, as plain.dcm in `folder`.
std::string WriteTwelveBitImage(TempFolder& folder) {
  std::ofstream dump(folder.Path("d.txt"));
  dump << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.3.4]\n"
       << "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 16\n"
       << "(0028,0011) US 16\n(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n"
       << "(0028,0103) US 0\n(7fe0,0010) OW ";
  for (int i = 0; i < 256; ++i) dump << (i ? "\\" : "") << std::hex << (i * 37 + 5) % 4096 << std::dec;
  dump << "\n";
  dump.close();
  const std::string plain = folder.Path("plain.dcm");
  RunTool(std::string(VOXEL_DICOM_TOOLS_DUMP2DCM) + " " + folder.Path("d.txt") + " " + plain);
  return plain;
}

// 12-bit frames of every JPEG process (pydicom's extended-process file,
// lossless and JPEG-LS frames written by the DICOM toolkit's coders) decode
// through the toolkit and map as 12-bit samples do: equal, voxel for voxel,
// to the reference decode (the toolkit's own decompressor, or the
// uncompressed original of a lossless frame).
TEST(DICOMReaderJPEGTest, TwelveBitFramesOfEveryProcessEqualTheReferenceDecode) {
  TempFolder folder;
  const std::string plain = WriteTwelveBitImage(folder);
  const std::string lossy = std::string(VOXEL_PYDICOM_TEST_FILES) + "/JPEG-lossy.dcm";
  const struct {
    const char* name;
    std::string compress;  // writes the compressed file from the plain one, or ""
    std::string reference;  // writes the reference from the compressed one, or "" for the plain
  } cases[] = {
      {"pydicom extended 4.51", "", std::string(VOXEL_DICOM_TOOLS_DCMDJPEG) + " " + lossy},
      {"lossless sv1 4.70", std::string(VOXEL_DICOM_TOOLS_DCMCJPEG) + " +e1", ""},
      {"lossless 4.57", std::string(VOXEL_DICOM_TOOLS_DCMCJPEG) + " +el", ""},
      {"JPEG-LS lossless 4.80", std::string(VOXEL_DICOM_TOOLS_DCMCJPLS) + " +el", ""},
      {"JPEG-LS near-lossless 4.81", std::string(VOXEL_DICOM_TOOLS_DCMCJPLS) + " +en",
       std::string(VOXEL_DICOM_TOOLS_DCMDJPLS)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string compressed = c.compress.empty() ? lossy : folder.Path("c.dcm");
    if (!c.compress.empty()) RunTool(c.compress + " " + plain + " " + compressed);
    std::string reference = plain;
    if (!c.reference.empty()) {
      reference = folder.Path("reference.dcm");
      const std::string source = c.compress.empty() ? "" : " " + compressed;
      RunTool(c.reference + source + " " + reference);
    }
    ExpectSameVolume(compressed, reference);
  }
}

// RLE Lossless frames of 8, 16 and 32-bit grey and colour samples, one
// frame or several (pydicom's files, and a 12-bit image the DICOM toolkit's
// coder compressed), equal, voxel for voxel, the uncompressed originals or
// the toolkit's own decompression.
TEST(DICOMReaderRLETest, FramesOfEverySampleSizeEqualTheUncompressedImage) {
  TempFolder folder;
  const std::string plain = WriteTwelveBitImage(folder);
  const std::string rle = folder.Path("rle.dcm");
  RunTool(std::string(VOXEL_DICOM_TOOLS_DCMCRLE) + " " + plain + " " + rle);
  const std::string files = VOXEL_PYDICOM_TEST_FILES;
  const struct {
    std::string file;
    std::string original;  // "" for the toolkit's decompression
  } cases[] = {
      {rle, plain},
      {files + "/MR_small_RLE.dcm", files + "/MR_small.dcm"},
      {files + "/rtdose_rle.dcm", files + "/rtdose.dcm"},
      {files + "/rtdose_rle_1frame.dcm", files + "/rtdose_1frame.dcm"},
      {files + "/SC_rgb_rle.dcm", ""},
      {files + "/SC_rgb_rle_2frame.dcm", ""},
      {files + "/SC_rgb_rle_16bit.dcm", ""},
      {files + "/SC_rgb_rle_16bit_2frame.dcm", ""},
      {files + "/SC_rgb_rle_32bit_2frame.dcm", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string reference = c.original;
    if (reference.empty()) {
      reference = folder.Path("reference.dcm");
      RunTool(std::string(VOXEL_DICOM_TOOLS_DCMDRLE) + " " + c.file + " " + reference);
    }
    ExpectSameVolume(c.file, reference);
  }
}

// An RLE frame whose segment table does not fit the file's samples, or
// that is cut short, is refused naming why, before it is decoded.
TEST(DICOMReaderRLETest, AFrameThatDoesNotFitItsSamplesIsRefusedNamingWhy) {
  TempFolder folder;
  const std::string original = std::string(VOXEL_PYDICOM_TEST_FILES) + "/MR_small_RLE.dcm";
  std::ifstream in(original, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The pixel data element (OB, undefined length), its offset table item,
  // then the first fragment, which starts with the segment count: 2 for
  // 16-bit grey.
  const size_t element = bytes.find(std::string("\xE0\x7F\x10\x00OB\0\0\xFF\xFF\xFF\xFF", 12));
  ASSERT_NE(element, std::string::npos);
  const size_t table = element + 12;
  uint32_t tableBytes = 0;
  std::memcpy(&tableBytes, bytes.data() + table + 4, 4);
  const size_t count = table + 8 + tableBytes + 8;
  ASSERT_LT(count, bytes.size());
  ASSERT_EQ(bytes[count], 2);
  std::string threeSegments = bytes;
  threeSegments[count] = 3;
  std::string cut = bytes.substr(0, bytes.size() - 4000);
  std::string segmentPastTheEnd = bytes;
  segmentPastTheEnd.replace(count + 8, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  const struct {
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {threeSegments, "frame 0: its RLE frame holds 3 segments where the file's samples need 2"},
      {cut, "the file is truncated: it ends at byte"},
      {segmentPastTheEnd, "frame 0: its RLE frame cannot be decoded"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Path("a.dcm");
    std::ofstream(path, std::ios::binary) << c.bytes;
    DICOMReader reader;
    reader.OpenFiles({path});
    if (reader.GetError().empty()) {
      const Raster plane = Plane(reader, 0);
      EXPECT_FALSE(plane.Valid());
    }
    EXPECT_THAT(reader.GetError(), HasSubstr(c.refusal));
  }
}

TEST(DICOMReaderJPEGTest, FilesOfTheDICOMToolkitConvertFromAFolder) {
  TempFolder folder;
  const std::string series = folder.Path("series");
  std::filesystem::create_directory(series);
  for (int slice = 0; slice < 3; ++slice) {
    std::ofstream dump(folder.Path("d.txt"));
    dump << "(0008,0016) UI =SecondaryCaptureImageStorage\n"
         << "(0008,0018) UI [1.2.3." << slice << "]\n"
         << "(0020,0013) IS [" << slice + 1 << "]\n"
         << "(0020,0032) DS [0\\0\\" << slice * 2 << "]\n"
         << "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
         << "(0028,0010) US 8\n(0028,0011) US 8\n(0028,0030) DS [0.7\\0.7]\n"
         << "(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
         << "(7fe0,0010) OB ";
    // A ramp: the toolkit's coder does not keep a flat picture's level.
    for (int i = 0; i < 64; ++i)
      dump << (i ? "\\" : "") << std::hex << 40 + slice * 50 + i << std::dec;
    dump << "\n";
    dump.close();
    const std::string plain = folder.Path("plain.dcm");
    const std::string big = series + "/big" + std::to_string(slice) + ".dcm";
    const std::string jpeg = series + "/jpeg" + std::to_string(slice) + ".dcm";
    RunTool(std::string(VOXEL_DICOM_TOOLS_DUMP2DCM) + " " + folder.Path("d.txt") + " " + plain);
    RunTool(std::string(VOXEL_DICOM_TOOLS_DUMP2DCM) + " +tb " + folder.Path("d.txt") + " " +
            folder.Path("big.dcm"));
    RunTool(std::string(VOXEL_DICOM_TOOLS_DCMCJPEG) + " +eb +sr " + plain + " " + jpeg);
  }
  DataProvider provider = OpenVolumeInput(series);
  ASSERT_TRUE(provider.Valid());
  EXPECT_EQ(provider.GetSize(), glm::ivec3(8, 8, 3));
  EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.7f, 0.7f, 2.0f));
  for (int z = 0; z < 3; ++z) {
    const Raster plane = provider.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(8, 8, 1), 0);
    EXPECT_NEAR(At(plane, 3, 3), 40 + z * 50 + 27, 2) << z;
  }
  DICOMReader big;
  big.OpenFiles({folder.Path("big.dcm")});
  EXPECT_EQ(At(Plane(big, 0), 7, 7), 140u + 63);
}

}  // namespace

namespace {

// The fuzz seeds (files of the DICOM toolkit, a JPEG 2000 code stream) and
// files of this writer, damaged at random: bytes overwritten, cut short.
// Every one opens and reads to a result or a report under the sanitizers.
TEST(DICOMReaderTest, DamagedFilesReadToAResultOrAReport) {
  TempFolder folder;
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(VOXEL_DICOM_CORPUS)) {
    seeds.push_back(Load(entry.path().string()));
  }
  ASSERT_GE(seeds.size(), 4u);
  Image multi = Filled(-3);
  multi.isSigned = true;
  multi.frames = 2;
  multi.samples.resize(24, 9);
  seeds.push_back(WriteImage(Syntax::kExplicitBig, multi));
  std::vector<uint8_t> pixels(64, 7);
  voxel_fixtures::WriteJPEG(folder.Path("f.jpg"), 8, 8, 1, pixels);
  Image jpeg;
  jpeg.columns = jpeg.rows = 8;
  jpeg.bitsAllocated = jpeg.bitsStored = 8;
  jpeg.frameBytes = {Load(folder.Path("f.jpg"))};
  seeds.push_back(WriteImage(Syntax::kJPEGBaseline, jpeg));
  LogCapture log;
  MessageBoxRecorder boxes;
  std::mt19937 random(26);
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 150; ++round) {
      std::string bytes = seed;
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
        bytes[random() % bytes.size()] = static_cast<char>(random());
      }
      if (round % 3 == 0) bytes.resize(random() % bytes.size());
      Save(folder.Path("d.dcm"), bytes);
      DICOMReader reader;
      reader.OpenFiles({folder.Path("d.dcm")});
      const glm::ivec3 size = reader.GetSize();
      for (int z = 0; z < std::min(size.z, 2); ++z) Plane(reader, z);
      reader.GetWindowString();
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
