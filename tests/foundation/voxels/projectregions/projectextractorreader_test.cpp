#include "foundation/voxels/projectregions/projectextractorreader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/shared/displaywindow.h"
#include "foundation/voxels/fakereader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfilereader.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/freshsettings.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kSide = 32;

double SourceVoxel(int x, int y, int z, int c) { return (x + 3 * y + 7 * z + 50 * c) % 251; }

// A kSide^3 project of SourceVoxel; its voxels measure `voxelSize`.
ProjectIO::Project ThreeChannels(const testing_support::TempFolder& folder, const std::string& name,
                                 const glm::vec3& voxelSize = glm::vec3(1.0f)) {
  ConversionDriver driver;
  driver.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::UINT8, ProjectIO::ThreeChannels, glm::ivec3(kSide), &SourceVoxel)));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), name, false));
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / name / (name + ".vqg"));
  project.SetVoxelSize(voxelSize);
  return project;
}

// The region from voxel (2, 3, 4), 10.5 x 20 x 3 voxels.
ProjectExtractorReader::Region Region() {
  return {glm::vec3(2.0f, 3.0f, 4.0f) - glm::vec3(kSide / 2.0f), glm::vec3(10.5f, 20.0f, 3.0f)};
}

TEST(ProjectExtractorReaderTest, TheRegionsBlocksAreTheProjectsVoxels) {
  testing_support::TempFolder folder;
  ProjectIO::Project project = ThreeChannels(folder, "source");
  ASSERT_EQ(project.GetProjectDimensions(), glm::vec3(kSide));
  ProjectExtractorReader reader(project, Region());
  EXPECT_EQ(reader.GetSize(), glm::ivec3(11, 20, 3));
  EXPECT_EQ(reader.GetOrigin(), glm::ivec3(2, 3, 4));
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
  EXPECT_TRUE(reader.HasSupportOfArbitraryReads());

  const Raster block = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0);
  ASSERT_TRUE(block.Valid());
  ASSERT_EQ(block.GetSize(), reader.GetSize());
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 11; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(block.GetScanLinePtr(y, z)[x * 3 + c], SourceVoxel(x + 2, y + 3, z + 4, c)) << x << y << z << c;
}

// One voxel, (4, 5, 6), holds no value.
double ScanVoxel(int x, int y, int z, int) {
  if (glm::ivec3(x, y, z) == glm::ivec3(4, 5, 6)) return std::numeric_limits<double>::quiet_NaN();
  return 10.0 * SourceVoxel(x, y, z, 0) - 500.0;
}

float FloatAt(const Raster& block, int x, int y, int z) {
  float value;
  std::memcpy(&value, block.GetScanLinePtr(y, z) + sizeof(float) * x, sizeof value);
  return value;
}

// A float project stored mapped onto 0 to 1 gives its region in the source's
// units, so the region's own project maps them again and says from what:
// its values are the source's, not those of 0 to 1 taken as a source. A
// NaN sample stays NaN throughout, not the least sample stored as 0, and
// the window shows the same source values.
TEST(ProjectExtractorReaderTest, AMappedFloatProjectsRegionKeepsTheSourcesUnits) {
  testing_support::TempFolder folder;
  ConversionDriver source;
  source.SetInput(DataProvider(std::make_shared<voxel_fixtures::FakeReader>(
      ProjectIO::FLOAT, ProjectIO::SingleChannel, glm::ivec3(kSide), &ScanVoxel)));
  source.SetOutput(ProjectIO::CreateProject(folder.Path(), "scan", false));
  ASSERT_TRUE(source.Start()) << source.GetLastError();
  ProjectIO::Project project = ProjectIO::OpenProject(folder / "scan" / "scan.vqg");
  project.SetVoxelSize(glm::vec3(1.0f));  // the region's corners are voxels
  const ProjectIO::FloatSampleMapping mapping = project.GetFloatSampleMapping();
  ASSERT_FALSE(mapping.IsIdentity());
  project.ApplyWindowDefaults(DisplayWindow::Text(0.25, 0.75, 1.0));
  const auto reader = std::make_shared<ProjectExtractorReader>(project, Region());
  const Raster block = reader->ReadBlock(glm::ivec3(0), reader->GetSize(), 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_NEAR(FloatAt(block, 5, 7, 1), ScanVoxel(7, 10, 5, 0), 1e-3);
  EXPECT_TRUE(std::isnan(FloatAt(block, 2, 2, 2))) << FloatAt(block, 2, 2, 2);

  ConversionDriver region;
  region.SetInput(DataProvider(reader));
  region.SetOutput(ProjectIO::CreateProject(folder.Path(), "region", false));
  ASSERT_TRUE(region.Start()) << region.GetLastError();
  ProjectIO::Project extracted = ProjectIO::OpenProject(folder / "region" / "region.vqg");
  ASSERT_FALSE(extracted.GetFloatSampleMapping().IsIdentity());
  const glm::vec3 whole = extracted.GetProjectDimensions();
  ProjectExtractorReader again(extracted, {-whole / 2.0f, whole});
  const Raster regionBlock = again.ReadBlock(glm::ivec3(0), again.GetSize(), 0);
  ASSERT_TRUE(regionBlock.Valid());
  EXPECT_NEAR(FloatAt(regionBlock, 5, 7, 1), ScanVoxel(7, 10, 5, 0), 1e-3);
  EXPECT_TRUE(std::isnan(FloatAt(regionBlock, 2, 2, 2))) << FloatAt(regionBlock, 2, 2, 2);
  const ProjectIO::FloatSampleMapping own = extracted.GetFloatSampleMapping();
  const auto fraction = [&](double stored) {
    return std::clamp((mapping.ToSource(stored, 0) - own.GetLeast().x) / own.Scale(0), 0.0, 1.0);
  };
  EXPECT_EQ(extracted.GetWindowDefaults(), DisplayWindow::Text(fraction(0.25), fraction(0.75), 1.0));
}

// A region of a project stored in other units than its source's (signed
// samples shifted, a DICOM image rescaled) reads as stored and says what
// its samples stand for, channel by kept channel: the region's project
// reports the source's values, not the stored ones taken for a source's.
TEST(ProjectExtractorReaderTest, ARegionOfAMappedIntegerProjectReportsTheSourcesValues) {
  testing_support::TempFolder folder;
  ProjectIO::Project source = ThreeChannels(folder, "source");
  source.GetDBAccessor().PutValue("storedSampleMapping",
                                  std::string(R"({"offset": [-128, 5, -1000], "scale": [1, 2, 0.5]})"));
  const auto reader = std::make_shared<ProjectExtractorReader>(source, Region());
  reader->SetIncludedChannels({2, 0});
  ConversionDriver region;
  region.SetInput(DataProvider(reader));
  region.SetOutput(ProjectIO::CreateProject(folder.Path(), "region", false));
  ASSERT_TRUE(region.Start()) << region.GetLastError();
  ProjectIO::Project extracted = ProjectIO::OpenProject(folder / "region" / "region.vqg");
  extracted.SetVoxelSize(glm::vec3(1.0f));
  const ProjectIO::SampleMapping mapping = extracted.GetSampleMapping();
  EXPECT_EQ(mapping.Offset(0), -1000.0);
  EXPECT_EQ(mapping.Scale(0), 0.5);
  EXPECT_EQ(mapping.Offset(1), -128.0);
  EXPECT_EQ(mapping.Scale(1), 1.0);
  const glm::vec3 whole = extracted.GetProjectDimensions();
  ProjectExtractorReader again(extracted, {-whole / 2.0f, whole});
  const Raster block = again.ReadBlock(glm::ivec3(0), again.GetSize(), 0);
  ASSERT_TRUE(block.Valid());
  const uint8_t* row = block.GetScanLinePtr(7, 1);
  EXPECT_EQ(mapping.ToSource(row[5 * 2 + 0], 0), -1000.0 + 0.5 * SourceVoxel(7, 10, 5, 2));
  EXPECT_EQ(mapping.ToSource(row[5 * 2 + 1], 1), -128.0 + SourceVoxel(7, 10, 5, 0));

  const ProjectIO::Project plain = ThreeChannels(folder, "plain");
  EXPECT_TRUE(ProjectExtractorReader(plain, Region()).GetStoredSampleMapping().IsIdentity());
}

// A host draws the ROI on the open project and extracts it: the reader over
// the Core reads the box the ROI manager shows, in voxels of any size, and
// the region's project gets the colours the source shows.
TEST(ProjectExtractorReaderTest, OverTheOpenProjectTheRegionIsTheROIBoxShown) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::TempFolder folder;
  const glm::vec3 voxel(0.5f, 0.5f, 2.0f);
  ThreeChannels(folder, "source", voxel).Close();
  {
    Core core(glm::ivec2(96, 96), true, false);
    auto* project = new VoxelProject(&core, false);
    project->Init();
    core.SetProject(project);
    project->OpenProjectFile((folder / "source" / "source.vqg").string().c_str(), false, true);
    const glm::vec3 half = glm::vec3(kSide) * voxel / 2.0f;
    project->GetROIManager()->SetRoiBB(glm::vec3(2, 3, 4) * voxel - half, glm::vec3(12, 23, 7) * voxel - half);

    ProjectExtractorReader reader(&core);
    EXPECT_EQ(reader.GetOrigin(), glm::ivec3(2, 3, 4));
    ASSERT_EQ(reader.GetSize(), glm::ivec3(10, 20, 3));
    const Raster block = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(block.GetScanLinePtr(0, 0)[0], SourceVoxel(2, 3, 4, 0));
    EXPECT_EQ(block.GetScanLinePtr(19, 2)[9 * 3 + 2], SourceVoxel(11, 22, 6, 2));

    // A look never saved stores no colours: the region's channels take the
    // ones shown (red, green, blue for three channels), in the kept order.
    const ProjectIO::Project target = ThreeChannels(folder, "target");
    ASSERT_TRUE(ProjectExtractorReader::CopyColorsToROIProject(project, target, 0, {2, 0}));
    const ProjectIO::DBAccessor targetDb = target.GetDBAccessor();
    EXPECT_EQ(targetDb.GetIntList(targetDb.GetCurrentExperiment() + "::colorSwitch::"),
              (std::vector<int32_t>{project->GetColorIdForChannel(2), project->GetColorIdForChannel(0)}));
    EXPECT_NE(project->GetColorIdForChannel(2), project->GetColorIdForChannel(0));
    core.CloseProjects();
  }
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
}

// A region drawn on whole voxels of any size starts and ends on the voxels
// meant, however the float steps of the size fall: corners made as the ROI
// manager gets them from a host's voxel indices.
TEST(ProjectExtractorReaderTest, ARegionOnWholeVoxelsKeepsItsFirstVoxelAndSize) {
  testing_support::TempFolder folder;
  const glm::vec3 voxel(0.15f, 0.2f, 0.3f);
  const ProjectIO::Project project = ThreeChannels(folder, "source", voxel);
  const glm::vec3 half = project.GetProjectDimensions() / 2.0f;
  for (int first = 0; first < kSide; ++first) {
    for (int end = first + 1; end <= kSide; ++end) {
      const glm::vec3 low = (glm::vec3(static_cast<float>(first)) - half / voxel) * voxel;
      const glm::vec3 high = (glm::vec3(static_cast<float>(end)) - half / voxel) * voxel;
      const ProjectExtractorReader reader(project, {low, glm::abs(high - low)});
      ASSERT_EQ(reader.GetOrigin(), glm::ivec3(first)) << first << " to " << end;
      ASSERT_EQ(reader.GetSize(), glm::ivec3(end - first)) << first << " to " << end;
    }
  }
}

// The region's own project measures as the source does and lies where the
// region lay: the affine of the source's voxels moves to the region's first
// voxel, and the DICOM rescale comes along.
TEST(ProjectExtractorReaderTest, TheRegionsProjectKeepsTheVoxelSizeAndPlacement) {
  testing_support::TempFolder folder;
  const glm::vec3 voxel(0.5f, 0.5f, 2.0f);
  ProjectIO::Project source = ThreeChannels(folder, "source", voxel);
  glm::mat4 affine(0.0f);  // a row of the file's affine in each column
  affine[0] = glm::vec4(0.5f, 0.0f, 0.0f, -10.0f);
  affine[1] = glm::vec4(0.0f, 0.0f, -0.5f, 4.0f);
  affine[2] = glm::vec4(0.0f, 2.0f, 0.0f, 7.0f);
  affine[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  source.GetDBAccessor().PutValue(std::string("niftiAffine"), affine);
  const float rescale[4] = {-1024.0f, 0.5f, 12.0f, 0.0f};  // stored as the DICOM conversion does
  source.GetDBAccessor().Put("dcmBiasScale", std::string(reinterpret_cast<const char*>(rescale), sizeof rescale));
  const ProjectIO::Project plain = ThreeChannels(folder, "plain", voxel);

  ConversionDriver driver;
  // Voxels (2, 3, 4) to (12, 23, 7).
  const ProjectExtractorReader::Region voxels{(glm::vec3(2, 3, 4) - glm::vec3(kSide / 2.0f)) * voxel,
                                              glm::vec3(10, 20, 3) * voxel};
  driver.SetInput(DataProvider(std::make_shared<ProjectExtractorReader>(source, voxels)));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "region", false));
  ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  const ProjectIO::Project region = ProjectIO::OpenProject(folder / "region" / "region.vqg");
  EXPECT_EQ(region.GetVoxelSize(), voxel);
  EXPECT_EQ(region.GetVoxelUnit(), source.GetVoxelUnit());
  EXPECT_FALSE(source.GetVoxelUnit().empty());
  glm::mat4 moved = affine;
  moved[0][3] = -10.0f + 0.5f * 2;
  moved[1][3] = 4.0f - 0.5f * 4;
  moved[2][3] = 7.0f + 2.0f * 3;
  EXPECT_EQ(region.GetNIfTIAffine(), moved);
  EXPECT_EQ(region.GetDCMBiasAndScale(), glm::vec4(-1024.0f, 0.5f, 12.0f, 0.0f));
  EXPECT_EQ(ProjectExtractorReader(plain, voxels).GetNIfTIAffine(), glm::mat4(0.0f)) << "none, none made up";
}

// The region's project opens with the look its source's file gave the
// source (window, contrast, optical model), per kept channel, rather than
// one taken from the region's samples alone.
TEST(ProjectExtractorReaderTest, TheRegionKeepsTheDisplayDefaultsOfTheKeptChannels) {
  testing_support::TempFolder folder;
  ProjectIO::Project source = ThreeChannels(folder, "source");
  source.ApplyWindowDefaults("-4 -3 -3.5 -2 -1 0");
  source.ApplyContrastDefaults("1 2 3");
  source.ApplyMIPModel();
  ProjectExtractorReader reader(source, Region());
  EXPECT_EQ(reader.GetWindowString(), "-4 -3 -3.5 -2 -1 0");
  EXPECT_EQ(reader.GetContrastString(), "1 2 3");
  EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::MIP);
  reader.SetIncludedChannels({2, 0});
  EXPECT_EQ(reader.GetWindowString(), "-1 0 -4 -3");
  EXPECT_EQ(reader.GetContrastString(), "3 1");
  // One value for all channels stays one for all.
  source.ApplyContrastDefaults("2");
  EXPECT_EQ(reader.GetContrastString(), "2");
  const ProjectIO::Project plain = ThreeChannels(folder, "plain");
  EXPECT_EQ(ProjectExtractorReader(plain, Region()).GetWindowString(), "") << "none stored: the samples decide";
}

// A source whose file no longer holds a block intact makes no region
// project with zeros for it: the conversion fails and names the block.
// Every block's payload is damaged: the conversion's threads store the
// blocks in no fixed order, so one place in the file may hold a block of a
// coarser level, which the region does not read.
TEST(ProjectExtractorReaderTest, ABlockTheSourceCannotReadFailsTheRegionsConversion) {
  testing_support::TempFolder folder;
  ThreeChannels(folder, "source").Close();
  std::vector<uint64_t> records;
  {
    ProjectIO::ProjectFileReader reader;
    ASSERT_TRUE(reader.Open(folder / "source" / "source.vqg")) << reader.GetError();
    for (int64_t node = 0; reader.GetIndex().EntryIndex(0, node) >= 0; ++node) {
      if (reader.GetIndex().RecordOffset(0, node) != 0) records.push_back(reader.GetIndex().RecordOffset(0, node));
    }
  }
  ASSERT_GT(records.size(), 1u);
  std::string bytes = folder.ReadFile("source/source.vqg");
  for (const uint64_t record : records) {
    ASSERT_LT(record + 48, bytes.size());
    for (uint64_t i = record + 40; i < record + 48; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  }
  folder.WriteFile("source/source.vqg", bytes);
  const ProjectIO::Project damaged = ProjectIO::OpenProject(folder / "source" / "source.vqg");
  ASSERT_TRUE(damaged.Valid());

  ConversionDriver driver;
  const ProjectExtractorReader::Region whole{glm::vec3(-kSide / 2.0f), glm::vec3(kSide)};
  driver.SetInput(DataProvider(std::make_shared<ProjectExtractorReader>(damaged, whole)));
  driver.SetOutput(ProjectIO::CreateProject(folder.Path(), "region", false));
  EXPECT_FALSE(driver.Start());
  EXPECT_THAT(driver.GetLastError(), testing::HasSubstr("cannot be read"));
}

TEST(ProjectExtractorReaderTest, AChannelSelectionReordersAndABadOneIsRefused) {
  testing_support::TempFolder folder;
  ProjectExtractorReader reader(ThreeChannels(folder, "source"), Region());
  reader.SetIncludedChannels({2, 0});
  EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
  const Raster block = reader.ReadBlock(glm::ivec3(1, 1, 1), glm::ivec3(4, 4, 1), 0);
  ASSERT_TRUE(block.Valid());
  EXPECT_EQ(block.GetScanLinePtr(2, 0)[1 * 2 + 0], SourceVoxel(1 + 2 + 1, 2 + 3 + 1, 4 + 1, 2));
  EXPECT_EQ(block.GetScanLinePtr(2, 0)[1 * 2 + 1], SourceVoxel(1 + 2 + 1, 2 + 3 + 1, 4 + 1, 0));
  for (const std::vector<int>& bad : {std::vector<int>{3}, std::vector<int>{-1, 0}, std::vector<int>{}}) {
    reader.SetIncludedChannels(bad);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels) << "the selection stays";
  }
  reader.SetIncludedChannels({1});
  const Raster one = reader.ReadBlock(glm::ivec3(0), glm::ivec3(2, 2, 1), 0);
  ASSERT_TRUE(one.Valid());
  EXPECT_EQ(one.GetScanLinePtr(1, 0)[1], SourceVoxel(3, 4, 4, 1));
}

TEST(ProjectExtractorReaderTest, ColoursAndRenderSettingsFollowTheKeptChannels) {
  testing_support::TempFolder folder;
  const ProjectIO::Project source = ThreeChannels(folder, "source");
  const ProjectIO::Project target = ThreeChannels(folder, "target");
  const ProjectIO::DBAccessor sourceDb = source.GetDBAccessor();
  ProjectIO::DBAccessor writable = source.GetDBAccessor();
  ProjectIO::DBAccessor targetDb = target.GetDBAccessor();
  const std::string from = sourceDb.GetCurrentExperiment() + "::";
  const std::string to = targetDb.GetCurrentExperiment() + "::";
  writable.PutIntList(from + "lorSwitch::", {4, 5, 6});
  const std::map<std::string, std::string> settings = {{"u_channelContrasts", "1 0.5 0.25"},
                                                       {"u_channelThresholdsHigh", "10 20 30"},
                                                       {"u_channelThresholdsLow", "1 2 3"},
                                                       {"u_intensity_rgb", "0.1 0.2 0.3"},
                                                       {"u_intensity_alpha", "0.9"},
                                                       {"u_pair", "1 2"}};
  EXPECT_EQ(ProjectExtractorReader::ColorSwitchKey(0), "colorSwitch::");
  EXPECT_EQ(ProjectExtractorReader::ColorSwitchKey(2), "lorSwitch::");

  ProjectExtractorReader::CopyColors(sourceDb, targetDb, 2, "Standard", settings, {1, 0});
  EXPECT_EQ(targetDb.GetIntList(to + "lorSwitch::"), (std::vector<int32_t>{5, 4}));
  const std::string renders2 = to + "renders2::Standard::";
  EXPECT_EQ(targetDb.GetString(renders2 + "u_channelThresholdsHigh"), "20 10 30");
  EXPECT_EQ(targetDb.GetString(renders2 + "u_channelContrasts"), "0.5 1 0.25");
  EXPECT_EQ(targetDb.GetString(renders2 + "u_pair", "missing"), "missing") << "two parts are not per channel";

  ProjectExtractorReader::CopyColors(sourceDb, targetDb, 0, "Standard", settings, {2});
  const std::string renders = to + "renders::Standard::";
  EXPECT_EQ(targetDb.GetString(renders + "u_contrast"), "0.25");
  EXPECT_EQ(targetDb.GetString(renders + "u_threshold"), "3 30");
  EXPECT_EQ(targetDb.GetString(renders + "u_intensity"), "0.3");
  EXPECT_TRUE(targetDb.GetIntList(to + "colorSwitch::").empty()) << "no stored list, none written";
}

}  // namespace
