/*
 * Writes small voxel projects by running volumes computed from a formula through the conversion
 * driver, and opens the results. Each public Convert function chooses a lambda from voxel index to
 * sample value, wraps it in a SyntheticReader and passes that to ConvertSyntheticProject, which
 * converts it and returns the project file's path. OpenConvertedProject takes such a path, and
 * StreamProject steps an opened project until its octree holds blocks.
 */
#include "support/greycubeproject.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/waituntil.h"

namespace testing_support {

namespace {

// The layered volume depends on this side: its layer index at.z - 4 reaches 3 at z 7, the last
// entry of kLayerLevels. A larger side would read past that table.
constexpr int kGreyCubeSide = 8;

// A `side`-cubed volume of `type` voxels whose every channel holds what
// `voxel` gives for the voxel's indices, in the type's own units.
class SyntheticReader : public IReader {
 public:
  using Voxel = std::function<double(const glm::ivec3&)>;
  SyntheticReader(int side, int channels, int frames, ProjectIO::DataType type, Voxel voxel,
                  const ProjectIO::SampleMapping& mapping = {})
      : m_side(side), m_channels(channels), m_frames(frames), m_type(type), m_voxel(std::move(voxel)),
        m_mapping(mapping) {}
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int) override {
    Raster block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, GetChannelsCount()), size);
    switch (m_type) {
      case ProjectIO::UINT8: Fill<uint8_t>(block, offset, size); break;
      case ProjectIO::UINT16: Fill<uint16_t>(block, offset, size); break;
      case ProjectIO::FLOAT: Fill<float>(block, offset, size); break;
      // Another sample type fails the test, yet the block is still returned, with no samples
      // written to it.
      default: ADD_FAILURE() << "no synthetic volume of sample type " << m_type;
    }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(m_side); }
  // The voxel function is given the index only, so all time points hold the same voxels.
  int GetFrameCount() const override { return m_frames; }
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(m_channels); }
  bool HasSupportOfArbitraryReads() const override { return true; }
  // Only reported to the caller: Fill writes the voxel function's values without applying the
  // mapping.
  ProjectIO::SampleMapping GetStoredSampleMapping() const override { return m_mapping; }

 private:
  template <class Sample>
  void Fill(Raster& block, glm::ivec3 offset, glm::ivec3 size) const {
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y) {
        // The pointer is fetched anew for each row, so rows need not follow each other in memory;
        // within a row the channels of a voxel lie side by side.
        uint8_t* line = block.GetScanLinePtr(y, z);
        for (int x = 0; x < size.x; ++x) {
          // Adding the offset turns block indices into volume indices: in a block at z offset 4, z
          // 1 asks for voxel layer 5. The cast drops any fraction for the integer types.
          const auto sample = static_cast<Sample>(m_voxel(offset + glm::ivec3(x, y, z)));
          for (int c = 0; c < m_channels; ++c, line += sizeof(Sample)) std::memcpy(line, &sample, sizeof(Sample));
        }
      }
  }

  int m_side;
  int m_channels;
  int m_frames;
  ProjectIO::DataType m_type;
  Voxel m_voxel;
  ProjectIO::SampleMapping m_mapping;
};

std::string ConvertSyntheticProject(const boost::filesystem::path& folder, const std::string& name,
                                    std::shared_ptr<IReader> reader) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  {
    // The inner scope ends the driver's life before the project it was given as output is closed.
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::move(reader)));
    driver.SetOutput(created);
    driver.Start();
    // An ASSERT would not compile in a function that returns a string, so after a failed
    // conversion the path is still returned and the test goes on.
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  // A project named "cube" ends up as cube/cube.vqg under the folder.
  return (folder / name / (name + ".vqg")).string();
}

}  // namespace

std::string ConvertGreyCubeProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                   int frames, ProjectIO::DataType type) {
  // Half the range of each sample type: 128 of 8 bits, 32768 of 16, 0.5 as a
  // float.
  const double half = type == ProjectIO::UINT8 ? 128.0 : type == ProjectIO::UINT16 ? 32768.0 : 0.5;
  const auto voxel = [half](const glm::ivec3&) { return half; };
  return ConvertSyntheticProject(folder, name,
                                 std::make_shared<SyntheticReader>(kGreyCubeSide, channels, frames, type, voxel));
}

std::string ConvertLayeredProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                  ProjectIO::DataType type, const ProjectIO::SampleMapping& mapping) {
  const auto voxel = [type](const glm::ivec3& at) -> double {
    // z 0 to 3 give index 0, z 4 and 5 give 1, z 6 gives 2 and z 7 gives 3.
    const int level = kLayerLevels[at.z < 4 ? 0 : at.z < 6 ? 1 : at.z - 4];
    // 257 repeats the level in both bytes: 40 becomes 10280, which is 0x2828. The added half keeps
    // a float clear of the border between two levels: 40.5 / 255 times 255, cut to an integer, is
    // 40 even after a rounding error.
    return type == ProjectIO::UINT8 ? level : type == ProjectIO::UINT16 ? level * 257.0 : (level + 0.5) / 255.0;
  };
  return ConvertSyntheticProject(
      folder, name, std::make_shared<SyntheticReader>(kGreyCubeSide, channels, 1, type, voxel, mapping));
}

std::string ConvertSpanningFloatProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                        double lower, double upper) {
  const auto voxel = [lower, upper](const glm::ivec3& at) { return at.z < kGreyCubeSide / 2 ? lower : upper; };
  return ConvertSyntheticProject(
      folder, name, std::make_shared<SyntheticReader>(kGreyCubeSide, channels, 1, ProjectIO::FLOAT, voxel));
}

std::string ConvertTubeProject(const boost::filesystem::path& folder, const std::string& name) {
  const glm::vec2 axis(kTubeAxisX, kTubeAxisY);
  const auto voxel = [axis](const glm::ivec3& at) -> double {
    // Distances are measured from voxel centres, hence the 0.5. Voxel (14, 18) has its centre 2.5
    // and 0.5 from the axis, a distance of about 2.55, and is bright; (15, 18) is about 3.54 away
    // and dark.
    return glm::distance(glm::vec2(at.x, at.y) + 0.5f, axis) <= kTubeRadius ? kTubeValue : 0;
  };
  return ConvertSyntheticProject(folder, name,
                                 std::make_shared<SyntheticReader>(kTubeSide, 1, 1, ProjectIO::UINT8, voxel));
}

VoxelProject* OpenConvertedProject(const std::string& path, bool attached) {
  // The projects copy the process's render schemes when they are made.
  if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
  auto* project = new VoxelProject(nullptr, attached);
  project->Init();
  project->OpenProjectFile(path.c_str(), attached, false);
  project->LoadFirstFrame();
  return project;
}

testing::AssertionResult StreamProject(VoxelProject& project) {
  project.LoadFirstFrame();
  const auto streamed = [&project] {
    // With the block count checked as well, an octree without a block does not pass as streamed,
    // whatever the view reports.
    return project.HasStreamedView() && project.GetOctree()->GetResidentBlockCount() > 0;
  };
  return StepUntil([&project] { project.Update(0.02f); }, streamed, std::chrono::seconds(10),
                   "the streamed view of the project");
}

}  // namespace testing_support
