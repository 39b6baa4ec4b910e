#include "foundation/voxels/conversion/conversiondriver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/packing.hpp>
#include <gtest/gtest.h>

#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/emptyreader.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/fakereader.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/pyramidnumbering.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/maskfile.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"

namespace {

using testing_support::TempFolder;

// The source value of voxel (x, y, z) of the PNG fixture.
uint16_t SourceValue(int x, int y, int z) {
  return static_cast<uint16_t>(1 + x * 37 + y * 101 + z * 997);
}

// 40 16-bit grey planes of 100 x 70, "plane_00.png" ... "plane_39.png".
std::vector<std::string> WritePlanes(const TempFolder& folder) {
  std::vector<std::string> files;
  for (int z = 0; z < 40; ++z) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 70; ++y) {
      std::vector<uint8_t> row;
      for (int x = 0; x < 100; ++x) {
        const uint16_t v = SourceValue(x, y, z);
        row.push_back(static_cast<uint8_t>(v >> 8));  // PNG stores 16-bit samples big-endian
        row.push_back(static_cast<uint8_t>(v & 0xFF));
      }
      rows.push_back(row);
    }
    char name[32];
    std::snprintf(name, sizeof name, "plane_%02d.png", z);
    files.push_back((folder / name).string());
    voxel_fixtures::WritePNG(files.back(), 100, 70, 0, 16, rows);
  }
  return files;
}

uint16_t Voxel16(const Raster& r, int x, int y, int z) {
  uint16_t v;
  std::memcpy(&v, r.GetScanLinePtr(y, z) + 2 * x, 2);
  return v;
}

// The voxel of the padded source: zero outside the volume.
uint16_t Padded(int x, int y, int z) {
  return (x < 100 && y < 70 && z < 40) ? SourceValue(x, y, z) : 0;
}

// How long a test's conversion may take under the sanitizers.
constexpr std::chrono::minutes kConversionTimeout{2};

void WaitUntilDone(const ConversionDriver& driver) {
  float last = 0.0f;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        const float now = driver.GetPercentage();
        EXPECT_GE(now, last);  // progress never goes back
        last = now;
        return now >= 100.0f;
      },
      kConversionTimeout, "the conversion reaching 100%"));
  ASSERT_EQ(driver.GetPercentage(), 100.0f);
}

Raster ReadBlock(ProjectIO::Project& project, int frame, int64_t node) {
  const Raster::DataType type = ProjectIO::DataTypeAndChannelToRasterType(
      project.GetDataType(), project.GetChannelCount());
  const uint64_t bytes = Raster::GetLengthFor(type, project.GetBlockSize());
  return project.GetBlockSynchronous(frame, node, project.GetReserver().Reserve(bytes), false);
}

TEST(ConversionDriverTest, PngPlanesBecomeAFinishedOctreeProject) {
  TempFolder folder;
  const DataProvider input = OpenPNGs(WritePlanes(folder));
  ProjectIO::Project created = ProjectIO::CreateProject(folder.Path(), "p", false);
  ASSERT_TRUE(created.IsConverting());
  {
    ConversionDriver driver(false);
    driver.SetInput(input);
    driver.SetOutput(created);
    driver.StartAsynchronous();
    WaitUntilDone(driver);
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
    EXPECT_EQ(driver.GetLastError(), "");
  }
  created.Close();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "p" / "p.vqg");
  ASSERT_TRUE(project.Valid());
  EXPECT_EQ(project.GetTreeK(), 8);
  const int height = project.GetPyramidHeight();
  EXPECT_GE(height, 1);
  EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(100, 70, 40));
  EXPECT_EQ(project.GetDataType(), ProjectIO::UINT16);
  const glm::ivec3 b = project.GetBlockSize();

  // Every finest block is the source, zero where the padding is.
  const PyramidGeometry geometry(8, height, b, glm::ivec3(100, 70, 40));
  const glm::ivec3 blocks = geometry.GetBlocksAtLevel(height);
  for (int cz = 0; cz < blocks.z; ++cz)
    for (int cy = 0; cy < blocks.y; ++cy)
      for (int cx = 0; cx < blocks.x; ++cx) {
        const int64_t node = static_cast<int64_t>(geometry.GetNode(height, glm::ivec3(cx, cy, cz)));
        const Raster block = ReadBlock(project, 0, node);
        ASSERT_TRUE(block.Valid());
        for (int z = 0; z < b.z; ++z)
          for (int y = 0; y < b.y; ++y)
            for (int x = 0; x < b.x; ++x)
              ASSERT_EQ(Voxel16(block, x, y, z), Padded(cx * b.x + x, cy * b.y + y, cz * b.z + z))
                  << "block " << node << " voxel " << x << "," << y << "," << z;
      }

  // A root voxel is the rounded mean of its 2^H-wide footprint's pairs,
  // level by level; with H = 1 it is the mean of eight source voxels.
  if (height == 1) {
    const Raster root = ReadBlock(project, 0, 0);
    for (const glm::ivec3 p : {glm::ivec3(0), glm::ivec3(10, 20, 5), glm::ivec3(49, 34, 19)}) {
      uint32_t sum = 0;
      for (int d = 0; d < 8; ++d) sum += Padded(2 * p.x + (d & 1), 2 * p.y + ((d >> 1) & 1), 2 * p.z + (d >> 2));
      EXPECT_EQ(Voxel16(root, p.x, p.y, p.z), (sum + 4) / 8);
    }
  }

  ProjectIO::DBAccessor db = project.GetDBAccessor();
  std::string value;
  EXPECT_TRUE(db.Get("voxelSize", value));
  EXPECT_FALSE(project.GetProjectCreationTime().empty());
  EXPECT_TRUE(boost::filesystem::exists(folder / "p" / "p.vqm"));
  EXPECT_EQ(project.GetBlockHash().size(), 64u);
  EXPECT_EQ(project.GetProjectHash(), project.GetBlockHash());

  const Raster box = GetCustomBlock(project, 0, height, glm::vec3(30, 20, 10), glm::vec3(45, 40, 25), true);
  ASSERT_TRUE(box.Valid());
  for (int z = 0; z < 25; z += 3)
    for (int y = 0; y < 40; y += 3)
      for (int x = 0; x < 45; ++x) ASSERT_EQ(Voxel16(box, x, y, z), SourceValue(30 + x, 20 + y, 10 + z));
}

// Every stored block of both projects, decoded, and their hashes match.
void ExpectSameBlocks(const boost::filesystem::path& a, const boost::filesystem::path& b) {
  ProjectIO::Project first = ProjectIO::OpenProject(a);
  ProjectIO::Project second = ProjectIO::OpenProject(b);
  ASSERT_EQ(first.GetBlockSize(), second.GetBlockSize());
  ASSERT_EQ(first.GetFrameCount(), second.GetFrameCount());
  const uint64_t nodes =
      ProjectIO::PyramidNumbering::NodesPerFrame(first.GetTreeK(), first.GetPyramidHeight());
  for (int frame = 0; frame < first.GetFrameCount(); ++frame)
    for (uint64_t node = 0; node < nodes; ++node) {
      const Raster x = ReadBlock(first, frame, static_cast<int64_t>(node));
      const Raster y = ReadBlock(second, frame, static_cast<int64_t>(node));
      ASSERT_TRUE(x.Valid() && y.Valid());
      ASSERT_EQ(x.GetLength(), y.GetLength());
      ASSERT_EQ(std::memcmp(x.GetData(), y.GetData(), x.GetLength()), 0) << node;
    }
  EXPECT_EQ(first.GetBlockHash(), second.GetBlockHash());
}

TEST(ConversionDriverTest, MultiFrameTiffConvertsTheSameWaySynchronouslyAndInTheBackground) {
  TempFolder folder;
  voxel_fixtures::TiffFixture fixture;
  fixture.width = 40;
  fixture.height = 30;
  fixture.pages = 20;
  fixture.bits = 16;
  std::vector<std::string> files;
  for (int frame = 0; frame < 2; ++frame) {
    fixture.valueOffset = 500 * frame;
    files.push_back((folder / ("frame" + std::to_string(frame) + ".tif")).string());
    voxel_fixtures::WriteTIFF(files.back(), fixture);
  }
  for (const char* name : {"sync", "async"}) {
    ConversionDriver driver;
    driver.SetInput(OpenTIFFs(files, true));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
    if (std::string(name) == "sync") {
      EXPECT_TRUE(driver.Start()) << driver.GetLastError();
    } else {
      driver.StartAsynchronous();
      WaitUntilDone(driver);
    }
    EXPECT_TRUE(driver.Succeeded());
  }
  ExpectSameBlocks(folder / "sync" / "sync.vqg", folder / "async" / "async.vqg");
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "sync" / "sync.vqg");
  EXPECT_EQ(project.GetFrameCount(), 2);
  EXPECT_EQ(project.GetTreeK(), 8);
  // Frame 1 differs from frame 0 by its offset.
  const Raster voxel = GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(3, 2, 1),
                                      glm::vec3(1), true);
  const Raster voxel1 = GetCustomBlock(project, 1, project.GetPyramidHeight(), glm::vec3(3, 2, 1),
                                       glm::vec3(1), true);
  EXPECT_EQ(Voxel16(voxel, 0, 0, 0), static_cast<uint16_t>(voxel_fixtures::TiffSampleValue(fixture, 1, 3, 2, 0) - 500));
  EXPECT_EQ(Voxel16(voxel1, 0, 0, 0), static_cast<uint16_t>(voxel_fixtures::TiffSampleValue(fixture, 1, 3, 2, 0)));
}

TEST(ConversionDriverTest, TwoChannelFloatVolumeOfFewPlanesBecomesAQuadtree) {
  TempFolder folder;
  ConversionDriver driver;
  driver.SetInput(OpenEmptyReader(glm::ivec3(300, 200, 6), ProjectIO::TwoChannels, ProjectIO::FLOAT));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "q", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "q" / "q.vqg");
  EXPECT_EQ(project.GetTreeK(), 4);
  EXPECT_EQ(project.GetPyramidHeight(), 2);
  EXPECT_EQ(project.GetBlockSize(), glm::ivec3(75, 50, 6));
  EXPECT_EQ(project.GetChannelCount(), ProjectIO::TwoChannels);
  EXPECT_FALSE(project.DoesBlockExist(0, 0));  // all zero: nothing stored
  const Raster root = ReadBlock(project, 0, 0);
  ASSERT_TRUE(root.Valid());
  EXPECT_EQ(root.GetDataType(), Raster::RGF);
}

// One dim voxel in a 16-bit volume: the mean above it is 0 at every
// coarser level, yet the root and the parent between are stored, all
// zero, so that the view refines down to it; a label volume's mask file
// leaves them out (its reader takes a missing block from its nearest
// stored ancestor).
TEST(ConversionDriverTest, AllZeroParentsOfDimVoxelsAreStoredInProjectsOnly) {
  TempFolder folder;
  const glm::ivec3 size(264, 12, 24);
  const glm::ivec3 dim(200, 5, 20);
  const auto value = [dim](int x, int y, int z, int) { return glm::ivec3(x, y, z) == dim ? 3.0 : 0.0; };
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  ASSERT_EQ(geometry.GetHeight(), 2);
  const glm::ivec3 cell = dim / geometry.GetBlockSize();
  const uint64_t finest = geometry.GetNode(2, cell);
  const uint64_t parent = geometry.GetNode(1, cell / 2);
  ConversionDriver driver;
  driver.SetInput(DataProvider(
      std::make_shared<voxel_fixtures::FakeReader>(ProjectIO::UINT16, ProjectIO::SingleChannel, size, value)));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "dim", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "dim" / "dim.vqg");
  for (uint64_t node = 0; node < geometry.GetNodeCount(); ++node) {
    const bool kept = node == 0 || node == parent || node == finest;
    EXPECT_EQ(project.DoesBlockExist(0, static_cast<int64_t>(node)), kept) << "node " << node;
  }
  for (const uint64_t node : {uint64_t{0}, parent}) {
    const Raster block = ReadBlock(project, 0, static_cast<int64_t>(node));
    ASSERT_TRUE(block.Valid());
    EXPECT_TRUE(std::all_of(block.GetData(), block.GetData() + block.GetLength(), [](uint8_t b) { return b == 0; }));
  }
  const glm::ivec3 inBlock = dim - cell * geometry.GetBlockSize();
  EXPECT_EQ(Voxel16(ReadBlock(project, 0, static_cast<int64_t>(finest)), inBlock.x, inBlock.y, inBlock.z), 3);

  ProjectIO::Project mask = ProjectIO::CreateProject(folder.Path(), "dim.vqk", true);
  ConversionDriver labels(true);
  labels.SetInput(DataProvider(
      std::make_shared<voxel_fixtures::FakeReader>(ProjectIO::UINT16, ProjectIO::SingleChannel, size, value)));
  labels.SetOutput(mask);
  ASSERT_TRUE(labels.Start()) << labels.GetLastError();
  ProjectIO::MaskFile file;
  ASSERT_TRUE(file.Init(folder / "dim.vqk", geometry.GetK(), geometry.GetBlockSize(), 1, geometry.GetHeight()));
  ASSERT_EQ(file.Inspect(), ProjectIO::MaskFile::OpenResult::kOpened);
  for (uint64_t node = 0; node < geometry.GetNodeCount(); ++node) {
    EXPECT_EQ(file.HasRecord(0, static_cast<int64_t>(node)), node == finest) << "mask node " << node;
  }
}

TEST(ConversionDriverTest, ASourceOfMoreChannelsThanAProjectStoresIsRefusedSayingSo) {
  TempFolder folder;
  ConversionDriver driver;
  driver.SetInput(OpenEmptyReader(glm::ivec3(6, 5, 4), static_cast<ProjectIO::Channels>(5), ProjectIO::UINT8));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "c", false));
  EXPECT_FALSE(driver.Start());
  EXPECT_EQ(driver.GetLastError(), "The source has 5 channels; a project stores 1 to 4");
}

// Zeros, with the voxel size and unit a header gave.
class SizedEmptyReader : public EmptyReader {
 public:
  SizedEmptyReader(const glm::vec3& voxel, const std::string& unit)
      : EmptyReader(glm::ivec3(6, 5, 4), ProjectIO::SingleChannel, ProjectIO::UINT8), m_voxel(voxel), m_unit(unit) {}
  glm::vec3 GetVoxelDimensions() override { return m_voxel; }
  using IReader::GetVoxelDimensions;
  std::string GetVoxelUnit() const override { return m_unit; }

 private:
  glm::vec3 m_voxel;
  std::string m_unit;
};

// Headers give zero, negative or unbounded spacings (NRRD, Zarr scales):
// a project keeps a voxel size only when each side is a length, else 1 x 1
// x 1 without a unit, with a warning naming the size it was given.
TEST(ConversionDriverTest, AVoxelSizeThatIsNoLengthIsStoredAsOneWithoutAUnit) {
  const struct {
    glm::vec3 given;
    glm::vec3 stored;
    const char* unit;
  } cases[] = {
      {{0.5f, 0.5f, 2.0f}, {0.5f, 0.5f, 2.0f}, "mm"},
      {{-0.5f, 0.5f, 2.0f}, {1.0f, 1.0f, 1.0f}, ""},
      {{0.5f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, ""},
      {{0.5f, 0.5f, INFINITY}, {1.0f, 1.0f, 1.0f}, ""},
      {{NAN, 0.5f, 2.0f}, {1.0f, 1.0f, 1.0f}, ""},
  };
  TempFolder folder;
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "v" + std::to_string(index++);
    testing_support::LogCapture log;
    ConversionDriver driver;
    driver.SetInput(DataProvider(std::make_shared<SizedEmptyReader>(c.given, "mm")));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    const ProjectIO::Project project = ProjectIO::OpenProject(folder / name / (name + ".vqg"));
    EXPECT_EQ(project.GetVoxelSize(), c.stored) << name;
    EXPECT_EQ(project.GetVoxelUnit(), c.unit) << name;
    EXPECT_EQ(log.Contains("is not a length on every side"), c.stored != c.given) << name << ": " << log.Text();
  }
}

// A source that suggests no window opens on the range its 16- or 32-bit
// samples span, channel by channel: a 12-bit camera's stack in 16-bit
// samples is not shown in a sixteenth of the range, almost black. The
// padding of edge blocks is not part of the range; blocks left out for
// being all zero are. 8-bit and float samples, and a volume of one value,
// keep the full range.
TEST(ConversionDriverTest, ASourceWithoutAWindowOpensOnTheRangeItsSamplesSpan) {
  using Fractions = std::vector<glm::vec2>;
  const struct {
    const char* name;
    ProjectIO::DataType type;
    ProjectIO::Channels channels;
    glm::ivec3 size;
    voxel_fixtures::FakeReader::ValueFunction value;
    Fractions window;
  } cases[] = {
      {"twelve bits beside padding", ProjectIO::UINT16, ProjectIO::SingleChannel, {100, 70, 40},
       [](int x, int y, int z, int) { return 100.0 + x + y + z; }, {{100.0f / 65535, 307.0f / 65535}}},
      {"half all zero", ProjectIO::UINT16, ProjectIO::SingleChannel, {64, 64, 512},
       [](int x, int, int z, int) { return z < 256 ? 0.0 : 300.0 + x; }, {{0.0f, 363.0f / 65535}}},
      {"three channels, one flat", ProjectIO::UINT16, ProjectIO::ThreeChannels, {100, 70, 40},
       [](int x, int y, int, int c) { return c == 0 ? 1000.0 + x : c == 1 ? 20000.0 + 10 * y : 777.0; },
       {{1000.0f / 65535, 1099.0f / 65535}, {20000.0f / 65535, 20690.0f / 65535}, {0.0f, 1.0f}}},
      {"32 bits", ProjectIO::UINT32, ProjectIO::SingleChannel, {100, 70, 40},
       [](int x, int, int, int) { return 70000.0 + x; }, {{70000.0f / 4294967295.0f, 70099.0f / 4294967295.0f}}},
      {"8 bits", ProjectIO::UINT8, ProjectIO::SingleChannel, {100, 70, 40},
       [](int x, int, int, int) { return 10.0 + x % 20; }, {}},
      {"float", ProjectIO::FLOAT, ProjectIO::SingleChannel, {100, 70, 40},
       [](int x, int, int, int) { return 0.001 * x; }, {}},
      {"one value", ProjectIO::UINT16, ProjectIO::SingleChannel, {100, 70, 40},
       [](int, int, int, int) { return 1234.0; }, {}},
  };
  TempFolder folder;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "w" + std::to_string(index++);
    ConversionDriver driver;
    driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(c.type, c.channels, c.size, c.value)));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    const std::string stored = ProjectIO::OpenProject(folder / name / (name + ".vqg")).GetWindowDefaults();
    Fractions window;
    EXPECT_EQ(DisplayWindow::ParseFractions(stored, window), !c.window.empty()) << stored;
    ASSERT_EQ(window.size(), c.window.size()) << stored;
    for (size_t i = 0; i < window.size(); ++i) {
      EXPECT_NEAR(window[i].x, c.window[i].x, 1e-6f) << "channel " << i;
      EXPECT_NEAR(window[i].y, c.window[i].y, 1e-6f) << "channel " << i;
    }
  }
}

float VoxelFloat(const Raster& r, int x, int y, int z, int channel) {
  const int channels = Raster::GetChannelCount(r.GetDataType());
  float v;
  std::memcpy(&v, r.GetScanLinePtr(y, z) + sizeof(float) * (x * channels + channel), sizeof v);
  return v;
}

// Float samples that suggest a window, which readers give as fractions of
// 0 to 1 (ImageJ's display range of a float image).
class WindowedFloats : public voxel_fixtures::FakeReader {
 public:
  using FakeReader::FakeReader;
  std::string GetWindowString() const override { return DisplayWindow::Text(0.1, 0.5, 1.0); }
};

// Float samples are drawn, thresholded and binned on 0 to 1: a float source
// that leaves that range (an MRI scaled into the thousands, a signed
// difference image) is stored mapped onto it channel by channel, least
// finite sample to 0 and greatest to 1, and the project says what 0 and 1
// stand for. Channels within 0 to 1 keep their samples; NaN stays NaN (no
// value: as 0 it would read back as the least sample), infinities are
// stored as the end of their sign. A window the source suggests stays
// only with samples kept as they were.
TEST(ConversionDriverTest, FloatSamplesOutsideZeroToOneAreStoredMappedOntoIt) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    ProjectIO::Channels channels;
    voxel_fixtures::FakeReader::ValueFunction value;
    glm::vec2 range[2];  // what 0 and 1 stand for, channels 0 and 1
    float stored[2];     // channel 0 and 1 at voxel (7, 3, 2)
  } cases[] = {
      {"signed", ProjectIO::SingleChannel, [](int x, int, int z, int) { return -100.0 + 10.0 * x + z; },
       {{-100.0f, 929.0f}, {0.0f, 1.0f}}, {72.0f / 1029.0f, 0.0f}},
      {"within 0 to 1 kept", ProjectIO::SingleChannel, [](int x, int, int, int) { return 0.01 * x; },
       {{0.0f, 1.0f}, {0.0f, 1.0f}}, {0.07f, 0.0f}},
      {"one channel mapped", ProjectIO::TwoChannels,
       [](int x, int y, int, int c) { return c == 0 ? 0.001 * y : 50.0 * x; },
       {{0.0f, 1.0f}, {0.0f, 4950.0f}}, {0.003f, 350.0f / 4950.0f}},
      {"one value", ProjectIO::SingleChannel, [](int, int, int, int) { return 500.0; },
       {{0.0f, 500.0f}, {0.0f, 1.0f}}, {1.0f, 0.0f}},
      {"not finite", ProjectIO::SingleChannel,
       [nan](int x, int y, int, int) { return y == 3 ? (x == 7 ? nan : x == 8 ? INFINITY : -INFINITY) : 2.0 * x; },
       {{0.0f, 198.0f}, {0.0f, 1.0f}}, {std::nanf(""), 0.0f}},
  };
  TempFolder folder;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "f" + std::to_string(index++);
    ConversionDriver driver;
    driver.SetInput(DataProvider(
        std::make_shared<WindowedFloats>(ProjectIO::FLOAT, c.channels, glm::ivec3(100, 70, 40), c.value)));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    ProjectIO::Project project = ProjectIO::OpenProject(folder / name / (name + ".vqg"));
    const ProjectIO::FloatSampleMapping mapping = project.GetFloatSampleMapping();
    EXPECT_EQ(project.GetWindowDefaults().empty(), !mapping.IsIdentity()) << project.GetWindowDefaults();
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_FLOAT_EQ(mapping.GetLeast()[channel], c.range[channel].x) << "channel " << channel;
      EXPECT_FLOAT_EQ(mapping.GetGreatest()[channel], c.range[channel].y) << "channel " << channel;
    }
    const Raster voxel = GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(7, 3, 2), glm::vec3(1), true);
    ASSERT_TRUE(voxel.Valid());
    for (int channel = 0; channel < static_cast<int>(c.channels); ++channel) {
      const float stored = VoxelFloat(voxel, 0, 0, 0, channel);
      if (std::isnan(c.stored[channel])) {
        EXPECT_TRUE(std::isnan(stored)) << "channel " << channel << ": " << stored;
      } else {
        EXPECT_NEAR(stored, c.stored[channel], 1e-6f) << "channel " << channel;
      }
      const double source = c.value(7, 3, 2, channel);
      if (std::isfinite(source)) {
        EXPECT_NEAR(mapping.ToSource(stored, channel), source, 1e-6 * mapping.Scale(channel));
      }
    }
  }
  ProjectIO::Project notFinite = ProjectIO::OpenProject(folder / "f4" / "f4.vqg");
  const Raster infinities =
      GetCustomBlock(notFinite, 0, notFinite.GetPyramidHeight(), glm::vec3(8, 3, 2), glm::vec3(2, 1, 1), true);
  ASSERT_TRUE(infinities.Valid());
  EXPECT_EQ(VoxelFloat(infinities, 0, 0, 0, 0), 1.0f);
  EXPECT_EQ(VoxelFloat(infinities, 1, 0, 0, 0), 0.0f);
}

// An ImageJ float stack keeps its display range (min= and max= in its
// description) in the source's values: a stack beyond 0 to 1 is stored
// mapped onto it, and its window is mapped the same way rather than lost,
// so the project opens on the range ImageJ showed.
TEST(ConversionDriverTest, AMappedFloatStackKeepsItsDisplayRangeMapped) {
  TempFolder folder;
  const std::string path = (folder / "scan.tif").string();
  testing_support::Python3Output(
      "import sys, numpy, tifffile\n"
      "a = (numpy.arange(4 * 8 * 8, dtype=numpy.float32).reshape(4, 8, 8) * 25 / 255 - 5)\n"
      "tifffile.imwrite(sys.argv[1], a, imagej=True, metadata={\"axes\": \"ZYX\", \"min\": 0.0, \"max\": 10.0})",
      path);
  ConversionDriver driver;
  driver.SetInput(OpenTIFF(path));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "scan", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "scan" / "scan.vqg");
  const ProjectIO::FloatSampleMapping mapping = project.GetFloatSampleMapping();
  ASSERT_FLOAT_EQ(mapping.GetLeast().x, -5.0f);
  const double least = mapping.GetLeast().x, scale = mapping.Scale(0);
  EXPECT_EQ(project.GetWindowDefaults(), DisplayWindow::Text((0.0 - least) / scale, (10.0 - least) / scale, 1.0));
}

// Half-float sources (an MRC map of mode 12, a 16-bit float TIFF) leave 0
// to 1 as often as float ones, and were stored as they came: drawn
// clamped, mostly black and white. They are mapped the same way and stay
// half floats.
TEST(ConversionDriverTest, HalfFloatSamplesOutsideZeroToOneAreStoredMappedOntoIt) {
  const auto halves = [](int x, int, int z, int) { return double(glm::packHalf1x16(-2.0f + 0.125f * x + z)); };
  TempFolder folder;
  ConversionDriver driver;
  driver.SetInput(DataProvider(
      std::make_shared<voxel_fixtures::FakeReader>(ProjectIO::HALF_FLOAT, ProjectIO::SingleChannel,
                                                   glm::ivec3(100, 70, 40), halves)));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "h", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "h" / "h.vqg");
  const ProjectIO::FloatSampleMapping mapping = project.GetFloatSampleMapping();
  EXPECT_FLOAT_EQ(mapping.GetLeast()[0], -2.0f);
  EXPECT_FLOAT_EQ(mapping.GetGreatest()[0], -2.0f + 0.125f * 99 + 39);
  const Raster voxel = GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(7, 3, 2), glm::vec3(1), true);
  ASSERT_TRUE(voxel.Valid());
  ASSERT_EQ(voxel.GetDataType(), Raster::RHF);
  uint16_t bits;
  std::memcpy(&bits, voxel.GetScanLinePtr(0, 0), sizeof bits);
  const float stored = glm::unpackHalf1x16(bits);
  EXPECT_NEAR(stored, (0.125 * 7 + 2) / (0.125 * 99 + 39), 1e-3);
  EXPECT_NEAR(mapping.ToSource(stored, 0), -2.0 + 0.125 * 7 + 2, 1e-3 * mapping.Scale(0));
}

// A float source that cannot be read while its range is sought fails the
// conversion naming the planes of the read (one by one from a reader of
// whole planes, in slabs from one of any box) and the cause the reader
// kept, and leaves no project.
TEST(ConversionDriverTest, AFloatPlaneThatDoesNotReadFailsTheConversionNamingIt) {
  class Failing : public voxel_fixtures::FakeReader, public OpenRefusal {
   public:
    explicit Failing(bool boxes)
        : FakeReader(ProjectIO::FLOAT, ProjectIO::SingleChannel, glm::ivec3(10, 8, 6), &Five), m_boxes(boxes) {}
    static double Five(int, int, int, int) { return 5.0; }
    using FakeReader::ReadBlock;
    Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override {
      if (offset.z <= 3 && 3 < offset.z + size.z) {
        Refuse("chunk 3 is damaged");
        return Raster();
      }
      return FakeReader::ReadBlock(offset, size, frame);
    }
    bool HasSupportOfArbitraryReads() const override { return m_boxes; }

   private:
    bool m_boxes;
  };
  TempFolder folder;
  for (const bool boxes : {false, true}) {
    ConversionDriver driver;
    driver.SetInput(DataProvider(std::make_shared<Failing>(boxes)));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "broken", false));
    EXPECT_FALSE(driver.Start());
    EXPECT_EQ(driver.GetLastError(),
              boxes ? "Failed to read planes 0 to 5 of frame 0: chunk 3 is damaged"
                    : "Failed to read plane 3 of frame 0: chunk 3 is damaged");
    EXPECT_FALSE(boost::filesystem::exists(folder / "broken" / "broken.vqg"));
  }
}

// A host that never set the input gets the refusal, and no assertion about
// the reader it lacks.
TEST(ConversionDriverTest, ADriverWithoutAnInputIsRefusedSayingSo) {
  TempFolder folder;
  for (bool asMask : {false, true}) {
    SCOPED_TRACE(asMask ? "mask" : "project");
    testing_support::LogCapture log;
    ConversionDriver driver(asMask);
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), asMask ? "m" : "p", asMask));
    EXPECT_FALSE(driver.Start());
    EXPECT_EQ(driver.GetLastError(), "The conversion has no input");
    EXPECT_FALSE(log.Contains("holds no reader")) << log.Text();
  }
}

TEST(ConversionDriverTest, EmptySourceFailsButStillReachesOneHundred) {
  TempFolder folder;
  testing_support::LogCapture log;
  ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "e", false);
  ConversionDriver driver;
  driver.SetInput(OpenEmptyReader());
  driver.SetOutput(project);
  driver.StartAsynchronous();
  WaitUntilDone(driver);
  EXPECT_FALSE(driver.Succeeded());
  EXPECT_EQ(driver.GetLastError(), "The source volume is empty");
  EXPECT_TRUE(log.Contains("The conversion failed: The source volume is empty"));
  EXPECT_FALSE(project.Valid());
  EXPECT_FALSE(project.IsConverting());
  EXPECT_THROW(ProjectIO::OpenProject(folder / "e" / "e.vqg"), std::runtime_error);
}

// A project opened for reading is no conversion's output: the conversion
// fails and the project, its data file included, stays as it was.
TEST(ConversionDriverTest, AnOpenedProjectAsOutputIsRefusedAndLeftAlone) {
  TempFolder folder;
  testing_support::LogCapture log;
  {
    ConversionDriver first;
    first.SetInput(OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel, ProjectIO::UINT8));
    first.SetOutput(ProjectIO::CreateProject(folder.Path(), "kept", false));
    ASSERT_TRUE(first.Start());
  }
  const std::string before = folder.ReadFile("kept/kept.vqg");
  ProjectIO::Project opened = ProjectIO::OpenProject(folder / "kept" / "kept.vqg");
  ConversionDriver driver;
  driver.SetInput(OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel, ProjectIO::UINT8));
  driver.SetOutput(opened);
  EXPECT_FALSE(driver.Start());
  EXPECT_EQ(driver.GetLastError(), "The conversion's output is not a new project");
  EXPECT_TRUE(opened.Valid());
  EXPECT_EQ(folder.ReadFile("kept/kept.vqg"), before);
}

TEST(ConversionDriverTest, RamLimitTooSmallFailsAtOnce) {
  TempFolder folder;
  ConversionDriver driver;
  driver.SetInput(OpenEmptyReader(glm::ivec3(512, 512, 64), ProjectIO::SingleChannel, ProjectIO::UINT16));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "small", false));
  driver.SetRAMLimit(1 << 20);
  EXPECT_FALSE(driver.Start());
  EXPECT_NE(driver.GetLastError().find("too small"), std::string::npos);
}

TEST(ConversionDriverTest, ConversionStaysWithinItsRamLimit) {
  TempFolder folder;
  ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "budget", false);
  ConversionDriver driver;
  // 64 x 64 x 512 16-bit: four slabs of 1 MiB (blocks of 16 x 16 x 128),
  // of which the limit holds fewer than three.
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT16, ProjectIO::SingleChannel, glm::ivec3(64, 64, 512),
      [](int x, int y, int z, int) { return 1.0 + x + y + z; })));
  driver.SetOutput(project);
  const uint64_t limit = 3ull << 20;
  driver.SetRAMLimit(limit);
  uint64_t peak = 0;
  driver.StartAsynchronous();
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        peak = std::max(peak, project.GetReserver().GetUsed());
        return driver.IsFinished();
      },
      kConversionTimeout, "the conversion finishing"));
  EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, limit);
}

// A quarter of the volume is enough: 1024 x 1024 x 32 8-bit (32 MiB, eight
// finest slabs of 4 MiB, as a 1 GiB volume has eight of 128 MiB) under a
// limit of 8 MiB, as 1 GiB under 256 MiB. Every block arrives intact.
TEST(ConversionDriverTest, AVolumeFourTimesTheRamLimitConvertsWithinIt) {
  TempFolder folder;
  ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "quarter", false);
  const glm::ivec3 size(1024, 1024, 32);
  const auto value = [](int x, int y, int z, int) { return double((x + 3 * y + 7 * z) % 251); };
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size, value)));
  driver.SetOutput(project);
  const uint64_t limit = 8ull << 20;
  driver.SetRAMLimit(limit);
  uint64_t peak = 0;
  driver.StartAsynchronous();
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        peak = std::max(peak, project.GetReserver().GetUsed());
        return driver.IsFinished();
      },
      kConversionTimeout, "the conversion finishing"));
  ASSERT_TRUE(driver.Succeeded()) << driver.GetLastError();
  EXPECT_LT(peak, limit);
  // The finest block holding (1000, 900, 30), read back.
  ASSERT_EQ(project.GetPyramidHeight(), 3);
  const glm::ivec3 block = project.GetBlockSize();
  const glm::ivec3 cell(1000 / block.x, 900 / block.y, 30 / block.z);
  int path = 0;
  for (int s = 2; s >= 0; --s) {
    path = path * 8 + ((cell.x >> s) & 1) + 2 * ((cell.y >> s) & 1) + 4 * ((cell.z >> s) & 1);
  }
  const Raster finest = ReadBlock(project, 0, ProjectIO::PyramidNumbering::LevelStart(8, 3) + path);
  ASSERT_TRUE(finest.Valid());
  const glm::ivec3 local(1000 % block.x, 900 % block.y, 30 % block.z);
  EXPECT_EQ(finest.GetScanLinePtr(local.y, local.z)[local.x], value(1000, 900, 30, 0));
}

// An allocation or a thread the system refuses inside a worker's read ends
// the conversion with its cause, never a hang or an abort, and leaves no
// data file. The claimed volume (32 MiB) is four times the RAM limit, so the
// failure strikes while slabs are still being fed.
TEST(ConversionDriverTest, AWorkerTaskThatCannotAllocateOrStartAThreadFailsTheConversionCleanly) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    const char* error;
  };
  const Case cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, PyramidBuilder::kOutOfMemory},
      {"thread",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       "Conversion task failed: Resource temporarily unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing_support::LogCapture log;
    ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "fault", false);
    ConversionDriver driver;
    driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
        ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(1024, 1024, 32),
        [&c](int, int, int z, int) {
          if (z == 20) c.fault();
          return 1.0;
        })));
    driver.SetOutput(project);
    driver.SetRAMLimit(8ull << 20);
    driver.StartAsynchronous();
    WaitUntilDone(driver);
    EXPECT_FALSE(driver.Succeeded());
    EXPECT_EQ(driver.GetLastError(), c.error);
    EXPECT_FALSE(project.Valid());
    EXPECT_FALSE(boost::filesystem::exists(folder / "fault" / "fault.vqg"));
  }
}

}  // namespace

namespace {

// Label ids of a 30 x 22 x 40 volume: 8-bit, changing every voxel, so that
// averaging would make ids that do not exist.
uint8_t Label(int x, int y, int z) { return static_cast<uint8_t>(1 + (x + 2 * y + 5 * z) % 7); }

TEST(ConversionDriverTest, LabelImagesBecomeMaskFilesWhoseCoarserLevelsPickIds) {
  TempFolder folder;
  const glm::ivec3 size(30, 22, 40);
  ProjectIO::Project target = ProjectIO::CreateProject(folder.Path(), "liver.vqk", true);
  EXPECT_EQ(target.GetPathToVqgFile(), folder / "liver.vqk");
  ConversionDriver driver(true);
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size,
      [](int x, int y, int z, int) { return static_cast<double>(Label(x, y, z)); })));
  driver.SetOutput(target);
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  EXPECT_TRUE(target.Valid());

  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  ProjectIO::MaskOctreeReader reader;
  ASSERT_TRUE(reader.InitFromPath(folder / "liver.vqk", geometry.GetK(), geometry.GetBlockSize(), 1,
                                  geometry.GetHeight()));
  const glm::ivec3 b = geometry.GetBlockSize();
  const int h = geometry.GetHeight();
  ASSERT_EQ(b, glm::ivec3(15, 11, 20)) << "blocks that are not a multiple of 4 long";
  // Each finest block holds its voxels' ids, read back in place; the root
  // holds the id at even coordinates.
  int wrong = 0;
  for (int z = 0; z < size.z; z += b.z)
    for (int y = 0; y < size.y; y += b.y)
      for (int x = 0; x < size.x; x += b.x) {
        int level = h;
        const ProjectIO::MaskBlock finest = reader.GetBlockByPoint(0, level, glm::vec3(x, y, z) + 0.5f);
        ASSERT_TRUE(finest.raster.Valid());
        ASSERT_EQ(level, h);
        ASSERT_EQ(finest.offset, glm::vec3(x, y, z));
        for (int k = 0; k < b.z; ++k)
          for (int j = 0; j < b.y; ++j)
            for (int i = 0; i < b.x; ++i) wrong += Voxel16(finest.raster, i, j, k) != Label(x + i, y + j, z + k);
      }
  EXPECT_EQ(wrong, 0);
  int level = 0;
  const ProjectIO::MaskBlock root = reader.GetBlockByPoint(0, level, glm::vec3(0.5f));
  ASSERT_TRUE(root.raster.Valid());
  ASSERT_EQ(root.raster.GetSize(), b);
  for (const glm::ivec3 p : {glm::ivec3(0), glm::ivec3(7, 5, 9), glm::ivec3(14, 10, 19)}) {
    glm::ivec3 q = p;
    for (int at = 0; at < h; ++at) q *= 2;
    EXPECT_EQ(Voxel16(root.raster, p.x, p.y, p.z), Label(q.x, q.y, q.z));
  }

  // A finished mask file is no second conversion's output, and stays.
  const std::string finished = folder.ReadFile("liver.vqk");
  testing_support::LogCapture log;
  ConversionDriver again(true);
  again.SetInput(OpenEmptyReader(size, ProjectIO::SingleChannel, ProjectIO::UINT8));
  again.SetOutput(target);
  EXPECT_FALSE(again.Start());
  EXPECT_EQ(again.GetLastError(), "The mask conversion's output is not a new mask file");
  EXPECT_EQ(folder.ReadFile("liver.vqk"), finished);
}

// Converts labels of `size` whose ids are all `id` into the mask of the
// project `name` in `folder`; the driver's error, "" when it succeeded.
std::string ConvertLabelsInto(const boost::filesystem::path& folder, const std::string& name, const glm::ivec3& size,
                              uint16_t id) {
  ConversionDriver driver(true);
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT16, ProjectIO::SingleChannel, size, [id](int, int, int, int) { return double(id); })));
  driver.SetOutput(ProjectIO::CreateProject(folder, name, true));
  return driver.Start() ? std::string() : driver.GetLastError();
}

// A reader finds a block missing at the finest level in the nearest
// coarser stored one. Blocks of odd size have coarse voxels that span a
// seam and hold the neighbour's ids: a label volume whose ids lie by a
// seam still reads back as itself, id for id, on both sides of it.
TEST(ConversionDriverTest, LabelsBesideASeamOfOddBlocksReadBackWithoutSpillingOverIt) {
  TempFolder folder;
  const glm::ivec3 size(30, 22, 40);
  const auto label = [](const glm::ivec3& v) {
    return v.x >= 13 && v.x < 15 && v.y >= 9 && v.y < 11 && v.z >= 3 && v.z < 5 ? 5 : 0;
  };
  ConversionDriver driver(true);
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size,
      [&](int x, int y, int z, int) { return static_cast<double>(label({x, y, z})); })));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "cells.vqk", true));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  ASSERT_EQ(geometry.GetBlockSize(), glm::ivec3(15, 11, 20));
  ProjectIO::MaskOctreeReader reader;
  ASSERT_TRUE(reader.InitFromPath(folder / "cells.vqk", geometry.GetK(), geometry.GetBlockSize(), 1,
                                  geometry.GetHeight()));
  // The voxels about the region, on both sides of the seams at x = 15 and
  // y = 11.
  int wrong = 0;
  for (int z = 0; z < 8; ++z)
    for (int y = 6; y < 16; ++y)
      for (int x = 10; x < 20; ++x) {
        int level = geometry.GetHeight();
        const ProjectIO::MaskBlock block = reader.GetBlockByPoint(0, level, glm::vec3(x, y, z) + 0.5f);
        const int span = 1 << (geometry.GetHeight() - level);
        const glm::ivec3 at = (glm::ivec3(x, y, z) - glm::ivec3(block.offset)) / span;
        const int id = block.raster.Valid() ? Voxel16(block.raster, at.x, at.y, at.z) : 0;
        wrong += id != label({x, y, z});
      }
  EXPECT_EQ(wrong, 0);
}

// Label volumes come in every sample type (32-bit and float labels are
// common): each label is its own mask id, whatever the type, and a label
// that is no id (past 65535, negative, with a fraction, NaN) fails the
// conversion naming it, rather than becoming another id, and leaves no
// mask file.
TEST(ConversionDriverTest, LabelsOfEveryTypeKeepTheirValueAndOneThatIsNoIdIsRefused) {
  const glm::ivec3 size(8, 8, 8);
  const auto id = [](int x, int y, int z) { return 65535 - (x + 8 * y + 64 * z) * 97; };
  const auto small = [](int x, int y, int z) { return x + 8 * y + 64 * z; };
  const auto half = [](double value) { return static_cast<double>(glm::packHalf1x16(static_cast<float>(value))); };
  using Label = std::function<double(int x, int y, int z)>;
  // A volume of ids, or of ids but for voxel (3, 2, 1).
  const auto withAt321 = [](Label ids, double odd) {
    return [ids, odd](int x, int y, int z) { return x == 3 && y == 2 && z == 1 ? odd : ids(x, y, z); };
  };
  struct Case {
    const char* name;
    ProjectIO::DataType type;
    Label stored;
    Label expected;  // null: refused
    const char* refusal;
    // What the stored samples stand for: a signed label volume is stored
    // shifted onto the unsigned range.
    ProjectIO::SampleMapping mapping = {};
  };
  const ProjectIO::SampleMapping signed16(-32768.0, 1.0);
  const auto shifted = [&](int x, int y, int z) { return small(x, y, z) + 32768.0; };
  const Case cases[] = {
      {"32-bit", ProjectIO::UINT32, id, id, ""},
      {"float", ProjectIO::FLOAT, id, id, ""},
      {"half float", ProjectIO::HALF_FLOAT, [&](int x, int y, int z) { return half(small(x, y, z)); }, small, ""},
      {"8-bit", ProjectIO::UINT8, [&](int x, int y, int z) { return small(x, y, z) % 256; },
       [&](int x, int y, int z) { return small(x, y, z) % 256; }, ""},
      {"32-bit past 65535", ProjectIO::UINT32, withAt321(id, 65536), nullptr, "the label 65536 at voxel (3, 2, 1)"},
      {"float fraction", ProjectIO::FLOAT, withAt321(id, 2.5), nullptr, "the label 2.5 at voxel (3, 2, 1)"},
      {"float negative", ProjectIO::FLOAT, withAt321(id, -1), nullptr, "the label -1 at voxel (3, 2, 1)"},
      {"float NaN", ProjectIO::FLOAT, withAt321(id, std::nan("")), nullptr, "the label nan at voxel (3, 2, 1)"},
      {"half fraction", ProjectIO::HALF_FLOAT, withAt321([&](int x, int y, int z) { return half(small(x, y, z)); },
                                                          half(0.5)),
       nullptr, "the label 0.5 at voxel (3, 2, 1)"},
      {"signed 16-bit", ProjectIO::UINT16, shifted, small, "", signed16},
      {"signed 16-bit negative", ProjectIO::UINT16, withAt321(shifted, 32767.0), nullptr,
       "the label -1 at voxel (3, 2, 1)", signed16},
  };
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing_support::LogCapture log;
    ConversionDriver driver(true);
    auto source = std::make_shared<voxel_fixtures::FakeReader>(
        c.type, ProjectIO::SingleChannel, size, [&](int x, int y, int z, int) { return c.stored(x, y, z); });
    source->storedMapping = c.mapping;
    driver.SetInput(DataProvider(source));
    driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "labels.vqk", true));
    const bool converted = driver.Start();
    if (!c.expected) {
      EXPECT_FALSE(converted);
      EXPECT_NE(driver.GetLastError().find(std::string(c.refusal) + " of frame 0 is no mask id (a whole number from "
                                                                    "0 to 65535)"),
                std::string::npos)
          << driver.GetLastError();
      EXPECT_FALSE(boost::filesystem::exists(folder / "labels.vqk"));
      continue;
    }
    ASSERT_TRUE(converted) << driver.GetLastError();
    ProjectIO::MaskOctreeReader reader;
    ASSERT_TRUE(reader.InitFromPath(folder / "labels.vqk", geometry.GetK(), geometry.GetBlockSize(), 1,
                                    geometry.GetHeight()));
    int wrong = 0;
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          int level = geometry.GetHeight();
          const ProjectIO::MaskBlock block = reader.GetBlockByPoint(0, level, glm::vec3(x, y, z) + 0.5f);
          const glm::ivec3 at = glm::ivec3(x, y, z) - glm::ivec3(block.offset);
          // No block: the labels became ids of 0 only.
          const int stored = block.raster.Valid() && level == geometry.GetHeight()
                                 ? Voxel16(block.raster, at.x, at.y, at.z)
                                 : 0;
          wrong += stored != c.expected(x, y, z);
        }
    EXPECT_EQ(wrong, 0);
  }
}

// A project's mask is replaced by a converted one only once that is whole
// and of the project's layout: labels of another size, or a disk that
// fills up while the mask is written, leave the saved mask as it was (and
// no file beside it).
TEST(ConversionDriverTest, AConvertedMaskReplacesAProjectsMaskOnlyWholeAndOfItsLayout) {
  TempFolder folder;
  const glm::ivec3 size(30, 22, 40);
  ConversionDriver project;
  project.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::SingleChannel, size, [](int x, int, int, int) { return double(x); })));
  project.SetOutput(ProjectIO::CreateProject(folder.Path(), "cells", false));
  ASSERT_TRUE(project.Start()) << project.GetLastError();
  const boost::filesystem::path projectFolder = folder / "cells";
  ASSERT_EQ(ConvertLabelsInto(projectFolder, "cells", size, 4), "");
  const std::string saved = folder.ReadFile("cells/cells.vqk");
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(projectFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = files();

  testing_support::LogCapture log;
  const std::string refused = ConvertLabelsInto(projectFolder, "cells", glm::ivec3(12, 10, 8), 9);
  EXPECT_NE(refused.find("(12 x 10 x 8, 1 time points) do not fit the project"), std::string::npos) << refused;
  EXPECT_TRUE(folder.ReadFile("cells/cells.vqk") == saved) << "the saved mask changed";
  EXPECT_EQ(files(), before);
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 3, ENOSPC);
    EXPECT_NE(ConvertLabelsInto(projectFolder, "cells", size, 9), "");
  }
  EXPECT_TRUE(folder.ReadFile("cells/cells.vqk") == saved) << "the saved mask changed";
  EXPECT_EQ(files(), before);

  // A whole one of the project's layout takes the place of the old one,
  // and opens for painting with the new ids.
  ASSERT_EQ(ConvertLabelsInto(projectFolder, "cells", size, 9), "");
  const PyramidGeometry geometry = PyramidGeometry::ForVolume(size);
  ProjectIO::MaskFile mask;
  ASSERT_TRUE(mask.Init(projectFolder / "cells.vqk", geometry.GetK(), geometry.GetBlockSize(), 1,
                        geometry.GetHeight()));
  ASSERT_EQ(mask.Open(true), ProjectIO::MaskFile::OpenResult::kOpened);
  const int64_t node = ProjectIO::PyramidNumbering::NodeAtPoint(geometry.GetK(), geometry.GetBlockSize(),
                                                                geometry.GetHeight(), glm::vec3(0.5f));
  const Raster block = mask.ReadBlock(0, node);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(Voxel16(block, 0, 0, 0), 9);
}

}  // namespace
