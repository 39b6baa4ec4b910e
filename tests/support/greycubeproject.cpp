#include "support/greycubeproject.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"

namespace testing_support {

namespace {

constexpr int kGreyCubeSide = 8;

// Half the range of each sample type: 128 of 8 bits, 32768 of 16, 0.5 as a
// float.
template <class Sample>
void FillHalfway(Raster& block, glm::ivec3 size, int channels, Sample half) {
  for (int z = 0; z < size.z; ++z)
    for (int y = 0; y < size.y; ++y) {
      uint8_t* line = block.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x * channels; ++x) std::memcpy(line + x * sizeof(Sample), &half, sizeof(Sample));
    }
}

class GreyCubeReader : public IReader {
 public:
  GreyCubeReader(int channels, int frames, ProjectIO::DataType type)
      : m_channels(channels), m_frames(frames), m_type(type) {}
  Raster ReadBlock(glm::ivec3, glm::ivec3 size, int) override {
    Raster block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_type, GetChannelsCount()), size);
    switch (m_type) {
      case ProjectIO::UINT8: FillHalfway<uint8_t>(block, size, m_channels, 128); break;
      case ProjectIO::UINT16: FillHalfway<uint16_t>(block, size, m_channels, 32768); break;
      case ProjectIO::FLOAT: FillHalfway<float>(block, size, m_channels, 0.5f); break;
      default: ADD_FAILURE() << "no grey cube of sample type " << m_type;
    }
    return block;
  }
  glm::ivec3 GetSize() const override { return glm::ivec3(kGreyCubeSide); }
  int GetFrameCount() const override { return m_frames; }
  ProjectIO::DataType GetDataType() const override { return m_type; }
  ProjectIO::Channels GetChannelsCount() const override { return static_cast<ProjectIO::Channels>(m_channels); }
  bool HasSupportOfArbitraryReads() const override { return true; }

 private:
  int m_channels;
  int m_frames;
  ProjectIO::DataType m_type;
};

}  // namespace

std::string ConvertGreyCubeProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                   int frames, ProjectIO::DataType type) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  {
    ConversionDriver driver(false);
    driver.SetInput(DataProvider(std::make_shared<GreyCubeReader>(channels, frames, type)));
    driver.SetOutput(created);
    driver.Start();
    EXPECT_TRUE(driver.Succeeded()) << driver.GetLastError();
  }
  created.Close();
  return (folder / name / (name + ".vqg")).string();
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

}  // namespace testing_support
