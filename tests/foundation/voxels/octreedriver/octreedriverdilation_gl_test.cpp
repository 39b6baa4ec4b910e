// Mask dilation on Mesa's software rasteriser: a synthetic two-channel
// project streamed and drawn by the octree driver in mask preview, with mask
// ids seeded into its mask file. Each drawing is one dilation step; the
// grown masks are compared with the same growth computed here on the CPU.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/drawingrig.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/streaming/octreetree.h"
#include "nqframework/nqshader/nqshader.h"
#include "projectfileio/maskfile.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using testing_support::FakeStreamingProject;

constexpr int kBlock = 8;
constexpr int kSide = 32;  // pixels of the drawing
const OctreeBox kBox{glm::vec3(-0.5f), glm::vec3(0.5f)};
constexpr uint8_t kBright = 200;
constexpr uint8_t kDim = 100;
// Normalised ranges: the bright voxels only, and both kinds.
const glm::vec2 kBrightOnly(0.6f, 1.0f);
const glm::vec2 kAnyLit(0.3f, 1.0f);

struct IvecLess {
  bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  }
};
// Grid voxel -> mask id.
using Seeds = std::map<glm::ivec3, uint16_t, IvecLess>;

// Ids on the grid of the finest drawn level: `side` voxels along each axis.
struct Grid {
  int side = 0;
  std::vector<uint16_t> ids;

  explicit Grid(int s) : side(s), ids(static_cast<size_t>(s * s * s), 0) {}
  uint16_t& At(const glm::ivec3& p) { return ids[static_cast<size_t>((p.z * side + p.y) * side + p.x)]; }
  uint16_t At(const glm::ivec3& p) const { return ids[static_cast<size_t>((p.z * side + p.y) * side + p.x)]; }
  bool Inside(const glm::ivec3& p) const {
    return glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) && glm::all(glm::lessThan(p, glm::ivec3(side)));
  }
};

// Channel 0 is dim on the planes x = 4 and x = 12 of the grid and bright
// elsewhere; channel 1 is the other way round.
uint8_t ChannelValue(int channel, const glm::ivec3& p) {
  const bool dim = p.x % 8 == 4;
  return (channel == 0) == dim ? kDim : kBright;
}

// One step as the pass makes it: an empty voxel whose value lies in the
// range takes the smallest id among its labelled face neighbours.
Grid Step(const Grid& before, int channel, const glm::vec2& range, uint16_t onlyId = 0) {
  static const glm::ivec3 kFaces[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  Grid after = before;
  for (int z = 0; z < before.side; ++z)
    for (int y = 0; y < before.side; ++y)
      for (int x = 0; x < before.side; ++x) {
        const glm::ivec3 p(x, y, z);
        const float value = ChannelValue(channel, p) / 255.0f;
        if (before.At(p) != 0 || value < range.x || value > range.y) continue;
        uint16_t chosen = 0;
        for (const glm::ivec3& face : kFaces) {
          const glm::ivec3 q = p + face;
          if (!before.Inside(q)) continue;
          const uint16_t id = before.At(q);
          if (id == 0 || (onlyId != 0 && id != onlyId)) continue;
          if (chosen == 0 || id < chosen) chosen = id;
        }
        after.At(p) = chosen;
      }
  return after;
}

class OctreeDriverDilationTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }

  void SetUp() override {
    VolumeGLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(rig_.Init(kSide));
    ConfigManager::SetBoolVariable("dilateCurrentMask", false);
    renderer_.InitShaders(DenseVoxelRenderer::kGridColumns, DenseVoxelRenderer::kGridRows);
    const NQ::Shader* dilate = renderer_.GetComputeProgram(DenseVoxelRenderer::ComputeProgram::kDilate);
    ASSERT_TRUE(dilate != nullptr && dilate->IsLinked());
  }
  void TearDown() override { ConfigManager::SetBoolVariable("dilateCurrentMask", false); }

  // A two-channel project of the given height whose finest blocks are
  // drawn, in mask preview, with `seeds` written into the mask file.
  // Each opening has a mask file of its own.
  void Open(int height, const Seeds& seeds) {
    ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(8, height, kBlock);
    layout.channels = ProjectIO::TwoChannels;
    driver_.reset();
    project_ = std::make_shared<FakeStreamingProject>(layout);
    project_->SetDataPath(folder_ / ("p" + std::to_string(++openings_) + ".vqg"));
    ASSERT_TRUE(tree_.Init(8, height));
    side_ = kBlock << height;
    for (int64_t node = 0; node < tree_.GetNodeCount(); ++node) project_->Cache(node, DataOf(node));
    driver_ = std::make_unique<OctreeDriver>();
    ASSERT_TRUE(driver_->Init(ProjectIO::Project(project_), kBox, rig_.GetMemory()));
    rig_.Attach(*driver_, renderer_, kBox);
    driver_->ToggleMaskPreviewMode(true);  // which empties the cache
    rig_.Stream(*driver_, kBox);
    const Grid grid = Seeded(seeds);
    for (int64_t node : FinestNodes()) StoreMask(node, grid);
  }
  std::vector<int64_t> FinestNodes() const {
    std::vector<int64_t> nodes;
    for (int64_t node = 0; node < tree_.GetNodeCount(); ++node)
      if (tree_.LevelOf(node) == tree_.GetHeight()) nodes.push_back(node);
    return nodes;
  }
  // The grid voxel at a node's lower corner.
  glm::ivec3 Origin(int64_t node) const {
    const OctreeBox box = tree_.NodeBox(kBox, node);
    return glm::ivec3(glm::round((box.min - kBox.min) * static_cast<float>(side_)));
  }
  Raster DataOf(int64_t node) const {
    Raster raster = Raster::ConstructEmpty(Raster::RG8, glm::ivec3(kBlock));
    const int scale = 1 << (tree_.GetHeight() - tree_.LevelOf(node));
    const glm::ivec3 origin = Origin(node);
    for (int z = 0; z < kBlock; ++z)
      for (int y = 0; y < kBlock; ++y) {
        uint8_t* row = raster.GetScanLinePtr(y, z);
        for (int x = 0; x < kBlock; ++x)
          for (int c = 0; c < 2; ++c) row[2 * x + c] = ChannelValue(c, origin + glm::ivec3(x, y, z) * scale);
      }
    return raster;
  }
  void StoreMask(int64_t node, const Grid& grid) {
    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kBlock));
    auto* ids = reinterpret_cast<uint16_t*>(raster.GetData());
    const glm::ivec3 origin = Origin(node);
    bool any = false;
    for (int z = 0; z < kBlock; ++z)
      for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) {
          const uint16_t id = grid.At(origin + glm::ivec3(x, y, z));
          ids[(z * kBlock + y) * kBlock + x] = id;
          any = any || id != 0;
        }
    if (!any) return;
    driver_->AppendMaskBlock(0, node);
    ASSERT_TRUE(driver_->GetMaskFile().WriteBlock(0, node, raster));
    driver_->LoadMaskBlocks({node});
  }
  // What the drawn finest blocks' mask textures hold (no texture: zeros).
  Grid Masks() const {
    Grid grid(side_);
    for (int64_t node : FinestNodes()) {
      const VolumeTexture* texture = driver_->GetMaskTexture(node);
      if (texture == nullptr || !texture->IsValid()) continue;
      Raster raster = Raster::ConstructEmpty(Raster::R16, texture->GetSize());
      glGetTextureImage(texture->GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                        static_cast<GLsizei>(raster.GetLength()), raster.GetData());
      const auto* ids = reinterpret_cast<const uint16_t*>(raster.GetData());
      const glm::ivec3 origin = Origin(node);
      for (int z = 0; z < kBlock; ++z)
        for (int y = 0; y < kBlock; ++y)
          for (int x = 0; x < kBlock; ++x) grid.At(origin + glm::ivec3(x, y, z)) = ids[(z * kBlock + y) * kBlock + x];
    }
    return grid;
  }
  Grid Seeded(const Seeds& seeds) const {
    Grid grid(side_);
    for (const auto& [position, id] : seeds) grid.At(position) = id;
    return grid;
  }

  void Draw() { rig_.Draw(*driver_); }
  void Request(int channel, const glm::vec2& range) {
    renderer_.SetAllowDilation(true);
    renderer_.RequestDilation(channel, range);
  }

  testing_support::DrawingRig rig_;
  DenseVoxelRenderer renderer_;
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  std::shared_ptr<FakeStreamingProject> project_;
  OctreeTree tree_;
  int side_ = kBlock;
  int openings_ = 0;
  std::unique_ptr<OctreeDriver> driver_;
};

TEST_F(OctreeDriverDilationTest, EachDrawingGrowsOneLayerWhereTheChannelLiesInTheRange) {
  // Id 5 two voxels before the dim plane x = 4; id 3 beside it, so the two
  // meet in between and the smaller id takes the contested voxels.
  const Seeds seeds = Seeds({{glm::ivec3(2, 3, 3), 5}, {glm::ivec3(0, 3, 5), 3}});
  Open(0, seeds);
  Request(0, kBrightOnly);
  Grid expected = Seeded(seeds);
  ASSERT_EQ(Masks().ids, expected.ids);
  for (int step = 1; step <= 3; ++step) {
    Draw();
    expected = Step(expected, 0, kBrightOnly);
    const Grid grown = Masks();
    EXPECT_EQ(grown.ids, expected.ids) << "step " << step;
    EXPECT_EQ(grown.At(glm::ivec3(4, 3, 3)), 0) << "dim on channel 0";
  }
  // The grown block is handled like an edit: it waits to be saved.
  EXPECT_EQ(driver_->GetMaskBlocksToSave().count(0), 1u);
}

TEST_F(OctreeDriverDilationTest, TwoStepsOnAnOpenRangeGiveTheDiamond) {
  const glm::ivec3 centre(3, 3, 3);
  Open(0, Seeds({{centre, 7}}));
  Request(1, kAnyLit);  // channel 1: every voxel lit
  Draw();
  Draw();
  const Grid grown = Masks();
  int labelled = 0;
  for (int z = 0; z < kBlock; ++z)
    for (int y = 0; y < kBlock; ++y)
      for (int x = 0; x < kBlock; ++x) {
        const glm::ivec3 d = glm::abs(glm::ivec3(x, y, z) - centre);
        const uint16_t expected = d.x + d.y + d.z <= 2 ? 7 : 0;
        EXPECT_EQ(grown.At(glm::ivec3(x, y, z)), expected) << x << " " << y << " " << z;
        labelled += expected != 0;
      }
  EXPECT_EQ(labelled, 25);
}

TEST_F(OctreeDriverDilationTest, NothingGrowsWithoutAStandingAllowedRequestInRange) {
  struct Case {
    const char* name;
    bool allow;
    bool request;
    glm::vec2 range;
    bool preview;
  };
  const Case cases[] = {
      {"range above every value", true, true, glm::vec2(0.9f, 1.0f), true},
      {"state 0", true, false, kAnyLit, true},
      {"not allowed", false, true, kAnyLit, true},
      {"mask preview off", true, true, kAnyLit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Seeds seeds = Seeds({{glm::ivec3(3, 3, 3), 2}});
    Open(0, seeds);
    renderer_.CancelMaskDilation();
    renderer_.SetAllowDilation(c.allow);
    if (c.request) renderer_.RequestDilation(1, c.range);
    if (!c.preview) renderer_.SetMaskPreviewFlag(false);
    Draw();
    EXPECT_EQ(Masks().ids, Seeded(seeds).ids);
    renderer_.SetMaskPreviewFlag(true);
  }
}

TEST_F(OctreeDriverDilationTest, MasksGrowAcrossTheFacesOfBlocksOfOneLevel) {
  // The seed lies on the last voxel of the block at the lower x, y, z
  // corner; its neighbour at x = 8 belongs to the next block.
  const Seeds seeds = Seeds({{glm::ivec3(7, 2, 2), 4}, {glm::ivec3(9, 7, 9), 6}});
  Open(1, seeds);
  Request(1, kAnyLit);
  Grid expected = Seeded(seeds);
  for (int step = 1; step <= 2; ++step) {
    Draw();
    expected = Step(expected, 1, kAnyLit);
  }
  const Grid grown = Masks();
  EXPECT_EQ(grown.ids, expected.ids);
  EXPECT_EQ(grown.At(glm::ivec3(9, 2, 2)), 4);
  EXPECT_EQ(grown.At(glm::ivec3(9, 9, 9)), 6);
  // Blocks that gained ids got records and wait to be saved.
  for (int64_t node : FinestNodes()) {
    const glm::ivec3 origin = Origin(node);
    bool holds = false;
    for (int z = 0; z < kBlock; ++z)
      for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) holds = holds || grown.At(origin + glm::ivec3(x, y, z)) != 0;
    EXPECT_EQ(driver_->GetMaskFile().HasRecord(0, node), holds) << node;
    EXPECT_EQ(driver_->GetMaskBlocksToSave().count(node), holds ? 1u : 0u) << node;
  }
}

TEST_F(OctreeDriverDilationTest, TheCurrentMaskOnlyAndTheRoiLimitTheGrowth) {
  const Seeds seeds = Seeds({{glm::ivec3(2, 2, 2), 3}, {glm::ivec3(5, 5, 5), 8}});
  Open(0, seeds);
  ConfigManager::SetBoolVariable("dilateCurrentMask", true);
  renderer_.GetMaskEdit().SetMaskID(8);
  Request(1, kAnyLit);
  Draw();
  EXPECT_EQ(Masks().ids, Step(Seeded(seeds), 1, kAnyLit, 8).ids);

  // Only the half of the volume below z = 0 (grid z < 4) may grow.
  Open(0, seeds);
  ConfigManager::SetBoolVariable("dilateCurrentMask", false);
  driver_->SetMaskRoi(OctreeBox{kBox.min, glm::vec3(0.5f, 0.5f, 0.0f)});
  Request(1, kAnyLit);
  Draw();
  const Grid grown = Masks();
  EXPECT_EQ(grown.At(glm::ivec3(2, 2, 3)), 3);
  EXPECT_EQ(grown.At(glm::ivec3(5, 5, 6)), 0);
  EXPECT_EQ(grown.At(glm::ivec3(5, 5, 4)), 0);
  EXPECT_EQ(grown.At(glm::ivec3(5, 4, 5)), 0);
}

}  // namespace
