// Volume rendering end to end on Mesa's software rasteriser under Xvfb: a
// synthetic project (a bright sphere in a dark box, two levels) streamed by
// the octree driver and drawn through the dense voxel renderer with the
// shipped render schemes and shaders from the packed data archive.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/streaming/octreetree.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqrender/nqfloatfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "projects/raycaster.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/volumeglfixture.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"

namespace {

using testing_support::FakeStreamingProject;

constexpr int kVolumeSide = 128;
constexpr int kVolumeBlock = 16;
constexpr float kSphereRadius = 0.3f;
const OctreeBox kVolumeBox{glm::vec3(-0.5f), glm::vec3(0.5f)};
const glm::vec3 kEye(0.0f, 0.0f, 2.0f);
// Built-in palettes by index: 0 grey, 5 red, 6 green ramps.
constexpr int kGreyPalette = 0;
constexpr int kRedPalette = 5;
constexpr int kGreenPalette = 6;

struct Pixel {
  int r, g, b;
  int Sum() const { return r + g + b; }
};

// The sphere of kSphereRadius, bright in a dark box.
uint8_t SphereVoxel(const glm::vec3& centre) { return glm::length(centre) < kSphereRadius ? 255 : 0; }

// How the volume's samples are stored: bytes, or floats of byte / 255 whose
// dark voxels (0) hold `background` (NaN: no value).
struct SampleStorage {
  ProjectIO::DataType type = ProjectIO::UINT8;
  float background = 0.0f;
};

// `voxel` sampled at the voxel centres of the block covering `box`.
Raster SampledBlock(const OctreeBox& box, uint8_t (*voxel)(const glm::vec3&), const SampleStorage& storage) {
  const bool floats = storage.type == ProjectIO::FLOAT;
  Raster raster = Raster::ConstructEmpty(floats ? Raster::RF : Raster::R8, glm::ivec3(kVolumeBlock));
  uint8_t* bytes = raster.GetData();
  float* samples = reinterpret_cast<float*>(raster.GetData());
  const glm::vec3 step = (box.max - box.min) / static_cast<float>(kVolumeBlock);
  for (int z = 0; z < kVolumeBlock; ++z)
    for (int y = 0; y < kVolumeBlock; ++y)
      for (int x = 0; x < kVolumeBlock; ++x) {
        const uint8_t value = voxel(box.min + (glm::vec3(x, y, z) + 0.5f) * step);
        if (floats) {
          *samples++ = value == 0 ? storage.background : value / 255.0f;
        } else {
          *bytes++ = value;
        }
      }
  return raster;
}

void CacheSampledVolume(FakeStreamingProject& project, const OctreeTree& tree, int64_t node, const OctreeBox& box,
                        uint8_t (*voxel)(const glm::vec3&), const SampleStorage& storage) {
  if (!tree.Contains(node)) return;
  project.Cache(node, SampledBlock(box, voxel, storage));
  for (int i = 0; i < tree.GetK(); ++i)
    CacheSampledVolume(project, tree, tree.Child(node, i), OctreeTree::ChildBox(box, i, tree.GetK()), voxel,
                       storage);
}

Pixel ReadPixel(int x, int y) {
  std::array<uint8_t, 4> rgba{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return {rgba[0], rgba[1], rgba[2]};
}

// The pixel of a kVolumeSide-square image at normalised device coordinates.
Pixel ReadAt(float x, float y, int side = kVolumeSide) {
  return ReadPixel(static_cast<int>((x + 1.0f) * 0.5f * side), static_cast<int>((y + 1.0f) * 0.5f * side));
}

// The bound read framebuffer's kVolumeSide-square picture, RGBA.
std::vector<uint8_t> ReadVolumePicture() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kVolumeSide) * kVolumeSide * 4);
  glReadPixels(0, 0, kVolumeSide, kVolumeSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

int LargestLevelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

class VolumeRenderingTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    if (!UseDataArchive()) return;
    RenderSchemes::GetRenders().clear();
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
  }
  static void TearDownTestSuite() {
    RenderSchemes::GetRenders().clear();
    RenderSchemes::Free();
    VolumeGLTest::TearDownTestSuite();
  }

  void SetUp() override {
    VolumeGLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GE(RenderSchemes::GetRenders().size(), 4u);
    StreamEverything(true);
    ConfigManager::SetBoolVariable("distanceFade", false);
    ConfigManager::SetFloatVariable("headClippingRadius", 0.1f);
    ConfigManager::SetIntVariable("voxel_render_target_size", 1024);

    ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(8, 1, kVolumeBlock);
    layout.dataType = Storage().type;
    project_ = std::make_shared<FakeStreamingProject>(layout);
    OctreeTree tree;
    ASSERT_TRUE(tree.Init(8, 1));
    CacheSampledVolume(*project_, tree, 0, kVolumeBox, Voxel(), Storage());
    ASSERT_TRUE(driver_.Init(ProjectIO::Project(project_), kVolumeBox, &memory_));
    renderer_ = std::make_unique<DenseVoxelRenderer>();
    renderer_->InitShaders(DenseVoxelRenderer::kGridColumns, DenseVoxelRenderer::kGridRows);
    renderer_->SeedNoise(7);
    schemes_ = std::make_unique<RenderSchemes>();
    schemes_->SetCurrentPalette(kGreyPalette);
    driver_.SetRenderer(renderer_.get());
    driver_.SetRenderSchemes(schemes_.get());
    driver_.SetPlacement(VolumePlacement{glm::mat4(1.0f), glm::mat4(1.0f), kVolumeBox, 1.0f});
    driver_.SetHeadPositions(kEye, kEye);

    LookDownZ(camera_, kEye);
    driver_.SetPixelsPerRadian(1e6f);
    Stream();

    ASSERT_EQ(target_.Init(kVolumeSide, kVolumeSide, true, false, true, false), 0);
  }

  // What the volume holds at a point; the sphere unless a test says else.
  virtual uint8_t (*Voxel())(const glm::vec3&) { return SphereVoxel; }
  // Bytes unless a test says else.
  virtual SampleStorage Storage() { return {}; }

  void LookFrom(const glm::vec3& eye) {
    camera_.SetPosition(eye);
    camera_.LookAt(glm::vec3(0.0f));
    camera_.UpdateProjectionMatrix();
    driver_.SetHeadPositions(eye, eye);
    Stream(eye);
  }

  // A frame drawn with the ray jitter of a fixed seed, read back.
  std::vector<uint8_t> DrawSeededPicture(bool inWaves) {
    driver_.SetDrawInWaves(inWaves);
    renderer_->SeedNoise(7);
    DrawFrame();
    return ReadVolumePicture();
  }

  void Stream(const glm::vec3& eye = kEye) {
    OctreeViewInput view;
    view.headPosition = eye;
    view.headTransform = camera_.GetInverseViewMatrix();
    view.projection = camera_.GetProjectionMatrix();
    view.boundingBox = kVolumeBox;
    for (int i = 0; i < 4; ++i) driver_.Update(view);
  }

  // Draws one frame into the target (cleared to opaque black, depth 1) and
  // leaves the target bound for reading.
  void DrawFrame() {
    target_.Bind();
    glViewport(0, 0, kVolumeSide, kVolumeSide);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    driver_.Draw(target_.GetDepthTexture()->GetId(), false, &camera_);
    glFinish();
    target_.BindRead();
  }

  testing_support::PlentyOfVideoMemory memory_;
  std::shared_ptr<FakeStreamingProject> project_;
  OctreeDriver driver_;
  std::unique_ptr<DenseVoxelRenderer> renderer_;
  std::unique_ptr<RenderSchemes> schemes_;
  NQ::Camera camera_;
  NQ::FBO target_;
};

TEST_F(VolumeRenderingTest, TheSphereIsBrightInTheCentreAndTheCornersStayDark) {
  DrawFrame();
  EXPECT_FALSE(driver_.GetDrawsFloatSamples()) << "bytes are never NaN: their programs do not test for it";
  EXPECT_FALSE(driver_.GetDrawList().empty());
  EXPECT_GT(driver_.GetDrawList().size(), 1u) << "the finer level is drawn once resident";
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
  for (float x : {-0.95f, 0.95f})
    for (float y : {-0.95f, 0.95f}) EXPECT_LT(ReadAt(x, y).Sum(), 3 * 10) << x << " " << y;
  // Inside the box but outside the sphere: the dark voxels add nothing.
  EXPECT_LT(ReadAt(0.6f, 0.0f).Sum(), 3 * 10);
}

// The sphere as float samples in a box of NaN (no value). Float projects
// draw with the programs' float variant, which reads a NaN sample as 0, so
// the box draws as nothing; what a NaN would do in the transfer and the
// blending is the GPU's own (Mesa happens to draw it as 0 too).
class NaNBoxVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  SampleStorage Storage() override { return {ProjectIO::FLOAT, std::numeric_limits<float>::quiet_NaN()}; }
};

TEST_F(NaNBoxVolumeRenderingTest, FloatSamplesDrawWithTheVariantThatReadsNaNAsNothing) {
  for (const bool classifyByTable : {true, false}) {
    SCOPED_TRACE(classifyByTable ? "classified by the table" : "classified per sample");
    driver_.SetClassifyByTable(classifyByTable);
    DrawFrame();
    EXPECT_TRUE(driver_.GetDrawsFloatSamples());
    EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
    for (float x : {-0.95f, 0.95f})
      for (float y : {-0.95f, 0.95f}) EXPECT_LT(ReadAt(x, y).Sum(), 3 * 10) << x << " " << y;
    EXPECT_LT(ReadAt(0.6f, 0.0f).Sum(), 3 * 10);
  }
}

// Blocks whose outlines do not overlap share a wave; the picture is the
// one of drawing every block after the one before it. Head on, the four
// front blocks meet along edges and hide the four behind; from the side
// they overlap each other. Each block is a draw of its own here: the eight
// are all the finer level holds below the root, one sibling group.
TEST_F(VolumeRenderingTest, DrawingInWavesGivesThePictureOfDrawingOneBlockAtATime) {
  driver_.SetSiblingGrouping(OctreeDriver::SiblingGrouping::Never);
  driver_.SetFetchColorTarget(false);
  for (const glm::vec3& eye : {kEye, glm::vec3(0.9f, 0.6f, 1.6f), glm::vec3(-1.2f, 0.3f, -1.4f)}) {
    LookFrom(eye);
    const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
    const std::vector<uint8_t> inWaves = DrawSeededPicture(true);
    EXPECT_EQ(driver_.GetDrawList().size(), 8u) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_GT(driver_.GetLastDrawWaveCount(), 1u) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_LT(driver_.GetLastDrawWaveCount(), 8u) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_LE(LargestLevelDifference(oneByOne, inWaves), 1) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150) << "eye " << eye.x << " " << eye.y << " " << eye.z;
  }
  LookFrom(kEye);
  DrawSeededPicture(true);
  EXPECT_EQ(driver_.GetLastDrawWaveCount(), 2u) << "the front blocks, then those behind";
}

// Where the GL can fetch the colour target in the program, the blocks are
// one wave whose draws overlap, each reading what the draws before it left
// at its pixel and not run at all where an earlier one left it opaque: the
// picture stays that of drawing every block after the one before it, from
// any side, grouped or not, with the transfer table or classifying every
// sample, absorbing or emitting (whose rays never stop).
TEST_F(VolumeRenderingTest, OneBatchFetchingTheTargetGivesThePictureOfDrawingOneBlockAtATime) {
  if (!renderer_->CanFetchColorTarget()) GTEST_SKIP() << "the GL cannot fetch the framebuffer in a program";
  struct Case {
    std::string name;
    glm::vec3 eye;
    OctreeDriver::SiblingGrouping grouping;
    bool byTable;
    const char* option;
  };
  const glm::vec3 aside(0.9f, 0.6f, 1.6f);
  const glm::vec3 below(-1.2f, 0.3f, -1.4f);
  using Grouping = OctreeDriver::SiblingGrouping;
  const std::vector<Case> cases = {
      {"head on", kEye, Grouping::Never, true, nullptr},
      {"from above and aside", aside, Grouping::Never, true, nullptr},
      {"from below and behind", below, Grouping::Never, true, nullptr},
      {"grouped", aside, Grouping::Always, true, nullptr},
      {"every sample classified", below, Grouping::Never, false, nullptr},
      {"every sample classified, grouped", aside, Grouping::Always, false, nullptr},
      {"emission", aside, Grouping::Never, true, "EMISSION"},
  };
  RenderSchemes::Render* render = schemes_->GetCurrentRender();
  ASSERT_NE(render, nullptr);
  for (const Case& c : cases) {
    LookFrom(c.eye);
    driver_.SetSiblingGrouping(c.grouping);
    driver_.SetClassifyByTable(c.byTable);
    if (c.option != nullptr) render->EnableOption(c.option, true, true);
    const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
    const std::vector<uint8_t> fetching = DrawSeededPicture(true);
    EXPECT_EQ(driver_.GetLastDrawWaveCount(), 1u) << c.name;
    EXPECT_LE(LargestLevelDifference(oneByOne, fetching), 1) << c.name;
    EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 100) << c.name;
    if (c.option != nullptr) render->EnableOption(c.option, false, true);
  }
  driver_.SetClassifyByTable(true);
}

// In waves each block is drawn over the part of it whose cells can show
// anything, here its corner of the sphere, not over its whole box: the
// blocks together draw within the sphere's outline, and the picture stays
// the one of drawing every whole box block by block.
TEST_F(VolumeRenderingTest, BlocksAreDrawnOverThePartOfThemThatShows) {
  for (const glm::vec3& eye : {kEye, glm::vec3(0.9f, 0.6f, 1.6f)}) {
    LookFrom(eye);
    const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
    const glm::vec4 boxes = renderer_->GetDrawnRect();
    const std::vector<uint8_t> inWaves = DrawSeededPicture(true);
    const glm::vec4 shown = renderer_->GetDrawnRect();
    EXPECT_LE(LargestLevelDifference(oneByOne, inWaves), 1) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_GT(shown.x, boxes.x) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_GT(shown.y, boxes.y) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_LT(shown.z - shown.x, 0.8f * (boxes.z - boxes.x)) << "eye " << eye.x << " " << eye.y << " " << eye.z;
    EXPECT_LT(shown.w - shown.y, 0.8f * (boxes.w - boxes.y)) << "eye " << eye.x << " " << eye.y << " " << eye.z;
  }
}

// A view in waves clears its targets and converts the scene's depth only
// where its blocks draw; a nearer view before it, which drew the bright
// sphere over most of the targets, must leave no trace in its picture,
// which stays the one of a view drawn block by block on targets prepared
// whole.
TEST_F(VolumeRenderingTest, AViewAfterANearerOneDrawsThePictureItDrawsAlone) {
  const glm::vec3 far(0.3f, 0.4f, 3.5f);
  LookFrom(far);
  const std::vector<uint8_t> alone = DrawSeededPicture(false);
  LookFrom(glm::vec3(0.1f, 0.1f, 0.9f));
  const std::vector<uint8_t> nearer = DrawSeededPicture(true);
  size_t brightOnlyNearer = 0;
  for (size_t i = 0; i < nearer.size(); i += 4) brightOnlyNearer += nearer[i] > 100 && alone[i] < 10 ? 1 : 0;
  EXPECT_GT(brightOnlyNearer, nearer.size() / 4 / 4) << "the nearer view draws where the farther one does not";
  LookFrom(far);
  EXPECT_LE(LargestLevelDifference(alone, DrawSeededPicture(true)), 1);
}

// Drawn in waves with grouping on whatever the waves, the eight blocks are
// marched as one sibling group by one draw; the picture stays the one of drawing each block after the one
// before it from any side, and with cut planes or the ROI, which the group
// settles in its own space.
TEST_F(VolumeRenderingTest, ASiblingGroupGivesThePictureOfDrawingOneBlockAtATime) {
  struct Case {
    std::string name;
    glm::vec3 eye;
    bool cutPlane;
    bool roi;
  };
  const glm::vec3 aside(0.9f, 0.6f, 1.6f);
  const std::vector<Case> cases = {
      {"head on", kEye, false, false},
      {"from above and aside", aside, false, false},
      {"from below and behind", glm::vec3(-1.2f, 0.3f, -1.4f), false, false},
      {"an oblique cut plane", aside, true, false},
      {"the ROI", aside, false, true},
  };
  RenderSchemes::Render* render = schemes_->GetCurrentRender();
  ASSERT_NE(render, nullptr);
  driver_.SetSiblingGrouping(OctreeDriver::SiblingGrouping::Always);
  for (const Case& c : cases) {
    LookFrom(c.eye);
    if (c.cutPlane) driver_.SetCutPlaneObject(glm::vec4(0.8f, 0.0f, 0.6f, 0.1f));
    if (c.roi) {
      render->EnableOption("ROI", true, true);
      renderer_->SetRoiTransform(glm::vec3(0.3f, 0.0f, 0.1f), glm::vec3(1.0f), false);
    }
    const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
    const std::vector<uint8_t> grouped = DrawSeededPicture(true);
    EXPECT_EQ(driver_.GetLastSiblingGroupCount(), 1u) << c.name;
    EXPECT_EQ(driver_.GetLastDrawWaveCount(), 1u) << c.name;
    EXPECT_LE(LargestLevelDifference(oneByOne, grouped), 1) << c.name;
    EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 100) << c.name;
    driver_.ResetCutplane();
    renderer_->SetRoiTransform(glm::vec3(0.0f), glm::vec3(1.0f), true);
    render->EnableOption("ROI", false, true);
  }
}

// Bright only in two opposite corners of the volume, nothing elsewhere.
uint8_t OppositeCornersVoxel(const glm::vec3& centre) {
  const bool low = glm::all(glm::lessThan(centre, glm::vec3(-0.3f)));
  const bool high = glm::all(glm::greaterThan(centre, glm::vec3(0.3f)));
  return low || high ? 200 : 0;
}

class OppositeCornersVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return OppositeCornersVoxel; }
};

// Two members of one group, each shown in its own corner: the group's
// outline holds pixels (the middle of the view) that neither member's own
// draw covers, where the group adds nothing, as drawing them in turn does.
TEST_F(OppositeCornersVolumeRenderingTest, PixelsOfAGroupThatNoMemberCoversKeepWhatLiesInFront) {
  driver_.SetSiblingGrouping(OctreeDriver::SiblingGrouping::Always);
  const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
  const std::vector<uint8_t> grouped = DrawSeededPicture(true);
  EXPECT_EQ(driver_.GetLastSiblingGroupCount(), 1u);
  EXPECT_LE(LargestLevelDifference(oneByOne, grouped), 1);
  EXPECT_EQ(ReadAt(0.0f, 0.0f).Sum(), 0) << "the middle, between the corners";
}

// With the grouping measured (the default) a view is drawn both ways, each
// way's frames timed on the GL, before the faster is chosen: every frame,
// grouped or not, is the picture of drawing each block after the one
// before it.
TEST_F(VolumeRenderingTest, TheMeasuredGroupingGivesThePictureOfDrawingOneBlockAtATimeEitherWay) {
  LookFrom(glm::vec3(0.9f, 0.6f, 1.6f));
  const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
  std::set<size_t> groupCounts;
  for (int frame = 0; frame < 7; ++frame) {
    const std::vector<uint8_t> measured = DrawSeededPicture(true);
    groupCounts.insert(driver_.GetLastSiblingGroupCount());
    EXPECT_LE(LargestLevelDifference(oneByOne, measured), 1) << "frame " << frame;
  }
  EXPECT_EQ(groupCounts, (std::set<size_t>{0u, 1u})) << "drawn both ways";
  EXPECT_GT(driver_.GetBatchingChoice().MedianTrialRatio(), 0.0) << "a pair of frames timed on the GL";
}

// The half of smaller x dim (60 of 255), the other bright (200): each of the
// eight finest blocks lies in one of them.
uint8_t DimAndBrightHalvesVoxel(const glm::vec3& centre) { return centre.x < 0.0f ? 60 : 200; }

class HalvesVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return DimAndBrightHalvesVoxel; }

  void SetThreshold(float low, float high) {
    Vec2Slider* threshold = schemes_->GetCurrentRender()->GetVec2Slider("Threshold");
    ASSERT_NE(threshold, nullptr);
    threshold->value = glm::vec2(low, high);
  }
};

TEST_F(HalvesVolumeRenderingTest, TheHalfBelowTheThresholdIsLeftOutAndThePictureStaysTheSame) {
  SetThreshold(0.5f, 1.0f);
  const std::vector<uint8_t> everyBlock = DrawSeededPicture(false);
  const std::vector<uint8_t> withoutEmpty = DrawSeededPicture(true);
  EXPECT_EQ(driver_.GetDrawList().size(), 8u);
  EXPECT_EQ(driver_.GetLastSkippedBlockCount(), 4u) << "the dim half";
  EXPECT_LE(LargestLevelDifference(everyBlock, withoutEmpty), 1);
  EXPECT_LT(ReadAt(-0.4f, 0.0f).Sum(), 3 * 10);
  EXPECT_GT(ReadAt(0.4f, 0.0f).Sum(), 3 * 150);
}

// Seen from the bright side, every ray crosses a bright block before a dim
// one. The maximum render's blocks write their own maximum and the
// blending keeps the larger, so the bright half shows whether the blocks
// run as one batch or one by one.
TEST_F(HalvesVolumeRenderingTest, TheMaximumKeepsTheBrightHalfInFrontOfTheDimOne) {
  schemes_->ActivateRender(2, true);
  LookFrom(glm::vec3(1.6f, 0.3f, 0.2f));
  const std::vector<uint8_t> oneByOne = DrawSeededPicture(false);
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
  const std::vector<uint8_t> asOneBatch = DrawSeededPicture(true);
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
  EXPECT_GT(driver_.GetLastDrawWaveCount(), 1u) << "the bright blocks hide the dim ones";
  EXPECT_LE(LargestLevelDifference(oneByOne, asOneBatch), 1);
}

// The volume render's maximum projection option: the maximum over every
// ray whatever lies in front, so the bright half shows the same seen
// through the dim one, and the picture of the maximum render's own.
TEST_F(HalvesVolumeRenderingTest, MaximumProjectionIsTheMaximumOverEachRayFromEitherSide) {
  const glm::vec3 brightSide(1.6f, 0.3f, 0.2f);
  const glm::vec3 dimSide(-1.6f, 0.3f, 0.2f);
  RenderSchemes::Render& volume = *schemes_->GetCurrentRender();
  ASSERT_EQ(schemes_->GetCurrentRenderID(), 0);
  LookFrom(dimSide);
  DrawSeededPicture(true);
  const int averageThroughDim = ReadAt(0.0f, 0.0f).Sum();
  volume.EnableOption("MAXPROJECTION", true, true);
  ASSERT_TRUE(volume.IsOptionEnabled("MAXPROJECTION"));
  DrawSeededPicture(true);
  const int maximumThroughDim = ReadAt(0.0f, 0.0f).Sum();
  LookFrom(brightSide);
  const std::vector<uint8_t> option = DrawSeededPicture(true);
  const int maximumThroughBright = ReadAt(0.0f, 0.0f).Sum();
  EXPECT_LE(std::abs(maximumThroughDim - maximumThroughBright), 3) << "the same maximum along the ray";
  EXPECT_GT(maximumThroughDim, averageThroughDim + 30) << "compositing lets the dim half hide the bright one";
  schemes_->ActivateRender(2, true);
  EXPECT_LE(LargestLevelDifference(option, DrawSeededPicture(true)), 1) << "the maximum render's picture";
}

// Four by four tiles across x and y, each of its own level (40 to 220), in
// a slab a quarter of the box thick across the middle of z, and an eighth
// of the tile's level outside it: along any ray looking down z the largest
// value is the level of a tile the ray crosses inside the slab.
constexpr int kSlabTiles = 4;
constexpr float kSlabHalfThickness = 0.125f;
int TileLevel(const glm::vec3& centre) {
  const auto tile = [](float at) { return std::clamp(static_cast<int>((at + 0.5f) * kSlabTiles), 0, kSlabTiles - 1); };
  return 40 + 12 * (tile(centre.x) + kSlabTiles * tile(centre.y));
}
uint8_t TiledSlabVoxel(const glm::vec3& centre) {
  const int level = TileLevel(centre);
  return static_cast<uint8_t>(std::abs(centre.z) < kSlabHalfThickness ? level : level / 8);
}

class TiledSlabVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return TiledSlabVoxel; }

  // The finest level's voxels per side of the box, and what a finest block
  // shows at `at`: its own voxels filtered linearly, clamped at its faces
  // as its texture is.
  static constexpr int kFinestSide = 2 * kVolumeBlock;
  static float FinestValueAt(const glm::vec3& at) {
    const glm::vec3 voxelSize = (kVolumeBox.max - kVolumeBox.min) / static_cast<float>(kFinestSide);
    const glm::ivec3 block = glm::clamp(glm::ivec3(glm::floor((at - kVolumeBox.min) / voxelSize)) / kVolumeBlock,
                                        glm::ivec3(0), glm::ivec3(1));
    const glm::vec3 blockMin = kVolumeBox.min + glm::vec3(block * kVolumeBlock) * voxelSize;
    const glm::vec3 position =
        glm::clamp((at - blockMin) / voxelSize - 0.5f, glm::vec3(0.0f), glm::vec3(kVolumeBlock - 1));
    const glm::ivec3 low = glm::min(glm::ivec3(position), glm::ivec3(kVolumeBlock - 2));
    const glm::vec3 weight = position - glm::vec3(low);
    float value = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
      const glm::ivec3 offset(corner & 1, (corner >> 1) & 1, corner >> 2);
      const glm::vec3 voxel = blockMin + (glm::vec3(low + offset) + 0.5f) * voxelSize;
      const glm::vec3 share = glm::mix(1.0f - weight, weight, glm::vec3(offset));
      value += share.x * share.y * share.z * static_cast<float>(TiledSlabVoxel(voxel));
    }
    return value;
  }

  struct RayMaximum {
    float value = 0.0f;    // in 8-bit levels
    float plateau = 0.0f;  // length of the ray within a tenth of a level of it
    // Whether the ray crosses the slab from face to face a voxel or more
    // inside the box's sides: a ray that leaves through a side near the
    // slab meets the slab's edge at a point a fraction of a pixel decides.
    bool crossesSlab = false;
  };

  // The largest value along the ray through the pixel's centre, marched in
  // quarters of a voxel through the box.
  RayMaximum MaximumAlongRay(int x, int y) const {
    const glm::mat4 toWorld = glm::inverse(camera_.GetProjectionMatrix() * camera_.GetViewMatrix());
    const glm::vec2 ndc = (glm::vec2(x, y) + 0.5f) / static_cast<float>(kVolumeSide) * 2.0f - 1.0f;
    const glm::vec4 nearPoint = toWorld * glm::vec4(ndc, -1.0f, 1.0f);
    const glm::vec4 farPoint = toWorld * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 origin = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 direction = glm::normalize(glm::vec3(farPoint) / farPoint.w - origin);
    // Where the ray is inside the box.
    const glm::vec3 t0 = (kVolumeBox.min - origin) / direction;
    const glm::vec3 t1 = (kVolumeBox.max - origin) / direction;
    const glm::vec3 nearT = glm::min(t0, t1);
    const glm::vec3 farT = glm::max(t0, t1);
    const float enter = std::max({nearT.x, nearT.y, nearT.z, 0.0f});
    const float leave = std::min({farT.x, farT.y, farT.z});
    const float inside = 0.5f - 1.0f / kFinestSide;
    RayMaximum maximum;
    maximum.crossesSlab = true;
    for (float face : {-kSlabHalfThickness, kSlabHalfThickness}) {
      const glm::vec3 at = origin + direction * ((face - origin.z) / direction.z);
      maximum.crossesSlab = maximum.crossesSlab && std::abs(at.x) < inside && std::abs(at.y) < inside;
    }
    const float step = 1.0f / (4.0f * kFinestSide);
    std::vector<float> values;
    for (float t = enter; t < leave; t += step) values.push_back(FinestValueAt(origin + direction * t));
    if (values.empty()) return maximum;
    maximum.value = *std::max_element(values.begin(), values.end());
    const auto near = [&](float value) { return value >= maximum.value - 0.1f; };
    maximum.plateau = static_cast<float>(std::count_if(values.begin(), values.end(), near)) * step;
    return maximum;
  }
};

// Maximum projection, looking down z from either side, against the
// maximum along each ray worked out here: the window, threshold,
// brightness and contrast at their defaults and a white palette make a
// sample's colour its value, so a pixel is the largest value on its ray.
// Rays whose largest value holds for less than two voxels of their length
// are left out (a sample a voxel apart may step over it), and so are rays
// that leave through a side of the box near the slab.
TEST_F(TiledSlabVolumeRenderingTest, MaximumProjectionIsTheMaximumAlongEachRayWithinOneLevel) {
  Raster white = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(4, 4, 1));
  std::fill(white.GetData(), white.GetData() + 4 * 4 * 4, uint8_t{255});
  schemes_->AddPalette("white", white);
  struct MaximumCase {
    const char* name;
    int render;
    const char* option;
  };
  const MaximumCase cases[] = {
      {"the volume render's option", 0, "MAXPROJECTION"},
      {"the maximum render", 2, nullptr},
  };
  const float twoVoxels = 2.0f / kFinestSide;
  for (const glm::vec3& eye : {kEye, -kEye}) {
    LookFrom(eye);
    std::vector<RayMaximum> maxima;
    for (int y = 0; y < kVolumeSide; ++y)
      for (int x = 0; x < kVolumeSide; ++x) maxima.push_back(MaximumAlongRay(x, y));
    for (const MaximumCase& c : cases) {
      const std::string name = std::string(c.name) + (eye.z > 0.0f ? ", from the front" : ", from behind");
      schemes_->ActivateRender(c.render, true);
      if (c.option != nullptr) schemes_->GetCurrentRender()->EnableOption(c.option, true, true);
      const std::vector<uint8_t> picture = DrawSeededPicture(true);
      if (c.option != nullptr) schemes_->GetCurrentRender()->EnableOption(c.option, false, true);
      int compared = 0;
      int largestDifference = 0;
      std::string largestAt;
      std::set<int> levels;
      for (size_t pixel = 0; pixel < maxima.size(); ++pixel) {
        const RayMaximum& maximum = maxima[pixel];
        if (!maximum.crossesSlab || maximum.plateau < twoVoxels) continue;
        const int expected = static_cast<int>(std::lround(maximum.value));
        const int drawn = picture[pixel * 4];
        ++compared;
        levels.insert(expected);
        if (std::abs(drawn - expected) <= largestDifference) continue;
        largestDifference = std::abs(drawn - expected);
        largestAt = "pixel " + std::to_string(pixel % kVolumeSide) + " " + std::to_string(pixel / kVolumeSide) +
                    " drawn " + std::to_string(drawn) + ", the ray's maximum " + std::to_string(expected);
      }
      // The slab fills about a third of the picture; rays near the tiles'
      // edges are left out.
      EXPECT_GT(compared, kVolumeSide * kVolumeSide / 5) << name << ": the rays across the slab are compared";
      EXPECT_EQ(levels.size(), static_cast<size_t>(kSlabTiles * kSlabTiles)) << name << ": every tile is seen";
      EXPECT_LE(largestDifference, 1) << name << ": " << largestAt;
    }
  }
}

TEST_F(HalvesVolumeRenderingTest, ABlockLeftOutIsDrawnAgainOnceTheThresholdMovesBack) {
  SetThreshold(0.5f, 1.0f);
  DrawFrame();
  EXPECT_EQ(driver_.GetLastSkippedBlockCount(), 4u);
  EXPECT_LT(ReadAt(-0.4f, 0.0f).Sum(), 3 * 10);
  SetThreshold(0.0f, 1.0f);
  DrawFrame();
  EXPECT_EQ(driver_.GetLastSkippedBlockCount(), 0u);
  EXPECT_GT(ReadAt(-0.4f, 0.0f).Sum(), 3 * 30) << "the dim half is back";
  SetThreshold(0.0f, 0.1f);
  DrawFrame();
  EXPECT_EQ(driver_.GetLastSkippedBlockCount(), 8u);
  EXPECT_LT(ReadAt(0.4f, 0.0f).Sum(), 3 * 10);
}

// Values rising along x from 0 at the box's left face to 255 at its right:
// thresholds and window ends fall between voxels, where linearly filtered
// samples land on both sides of them.
uint8_t RampVoxel(const glm::vec3& centre) {
  return static_cast<uint8_t>(std::clamp(static_cast<int>((centre.x + 0.5f) * 256.0f), 0, 255));
}

class RampVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return RampVoxel; }

  void SetSliders(const glm::vec2& threshold, const glm::vec2& window, float contrast, float quality) {
    RenderSchemes::Render& render = *schemes_->GetCurrentRender();
    ASSERT_NE(render.GetVec2Slider("Threshold"), nullptr);
    render.GetVec2Slider("Threshold")->value = threshold;
    render.GetVec2Slider("Window")->value = window;
    render.FindFloatSlider("Contrast")->value = contrast;
    render.FindFloatSlider("Quality")->value = quality;
  }

  std::vector<uint8_t> DrawClassified(bool byTable) {
    driver_.SetClassifyByTable(byTable);
    return DrawSeededPicture(true);
  }

  uint64_t TableBuilds() { return renderer_->GetTransferTable().GetBuildCount(); }
};

// Every single-channel way of compositing, with thresholds and window ends
// inside the ramp, a contrast that bends it and a quality that changes the
// step's opacity. Looking down z every ray keeps one value, so a value
// classified differently would change a whole pixel. The thresholds lie
// between the ramp's 8-bit levels: a threshold exactly on a level (0.8 is
// 204 / 255) may take that level in or out depending on how the last bit
// of its conversion to float rounds, in either path.
TEST_F(RampVolumeRenderingTest, TheTableDrawsThePictureOfClassifyingEverySample) {
  struct TableCase {
    const char* name;
    int render;
    const char* option;
    glm::vec2 threshold;
    glm::vec2 window;
    float contrast;
    float quality;
  };
  const TableCase cases[] = {
      {"standard", 0, nullptr, {0.3f, 0.7f}, {0.2f, 0.9f}, 1.5f, 1.0f},
      {"standard, fine steps", 0, nullptr, {0.45f, 1.0f}, {0.0f, 1.0f}, 0.5f, 2.5f},
      {"emission", 1, "EMISSION", {0.3f, 0.7f}, {0.2f, 0.9f}, 1.5f, 1.0f},
      {"improved emission", 1, "IMPROVED_EMISSION_MODEL", {0.25f, 0.82f}, {0.1f, 0.7f}, 2.0f, 0.5f},
      {"maximum", 2, nullptr, {0.3f, 0.7f}, {0.2f, 0.9f}, 1.5f, 1.0f},
  };
  for (const TableCase& c : cases) {
    schemes_->ActivateRender(c.render, true);
    if (c.option != nullptr) schemes_->GetCurrentRender()->EnableOption(c.option, true, true);
    SetSliders(c.threshold, c.window, c.contrast, c.quality);
    const uint64_t before = TableBuilds();
    const std::vector<uint8_t> byTable = DrawClassified(true);
    EXPECT_EQ(TableBuilds(), before + 1) << c.name << ": drawn by the table";
    EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 20) << c.name;
    const std::vector<uint8_t> perSample = DrawClassified(false);
    EXPECT_EQ(TableBuilds(), before + 1) << c.name << ": the reference needs no table";
    EXPECT_LE(LargestLevelDifference(byTable, perSample), 1) << c.name;
  }
}

TEST_F(RampVolumeRenderingTest, MovingASliderOrChangingThePaletteDrawsTheTableAgain) {
  SetSliders({0.3f, 0.7f}, {0.0f, 1.0f}, 1.0f, 1.0f);
  DrawFrame();
  const uint64_t built = TableBuilds();
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 30) << "the middle of the ramp lies within the threshold";
  DrawFrame();
  EXPECT_EQ(TableBuilds(), built) << "unchanged inputs keep the table";

  SetSliders({0.6f, 1.0f}, {0.0f, 1.0f}, 1.0f, 1.0f);
  const std::vector<uint8_t> moved = DrawClassified(true);
  EXPECT_EQ(TableBuilds(), built + 1);
  EXPECT_LT(ReadAt(0.0f, 0.0f).Sum(), 3 * 10) << "the middle is now below the threshold";
  EXPECT_LE(LargestLevelDifference(moved, DrawClassified(false)), 1);

  SetSliders({0.3f, 0.7f}, {0.0f, 1.0f}, 1.0f, 1.0f);
  schemes_->SetCurrentPalette(kRedPalette);
  DrawClassified(true);
  EXPECT_EQ(TableBuilds(), built + 2);
  const Pixel red = ReadAt(0.0f, 0.0f);
  EXPECT_GT(red.r, 30);
  EXPECT_LT(red.g + red.b, 10) << "the table follows the palette";
}

// The transfer function colours the volume in the order of its points'
// positions: the ramp's low end (smaller x) takes the colour of the points
// at low positions, its high end that of the points at high positions,
// whatever order the points were given in, where two sit on one position
// and after they were moved past each other.
TEST_F(RampVolumeRenderingTest, TheTransferFunctionColoursLowValuesWithItsLowPoints) {
  const glm::vec3 red(1.0f, 0.0f, 0.0f);
  const glm::vec3 blue(0.0f, 0.0f, 1.0f);
  struct Move {
    int index;
    float position;
  };
  struct TransferCase {
    const char* name;
    std::vector<TransferFunction::ColorPoint> points;
    std::vector<Move> moves;
  };
  const TransferCase cases[] = {
      {"apart", {{0.0f, red}, {0.4f, red}, {0.6f, blue}, {1.0f, blue}}, {}},
      {"given from the top", {{1.0f, blue}, {0.6f, blue}, {0.4f, red}, {0.0f, red}}, {}},
      {"two on one position", {{0.0f, red}, {0.5f, red}, {0.5f, blue}, {1.0f, blue}}, {}},
      {"moved past each other", {{0.0f, blue}, {1.0f, red}}, {{0, 1.0f}, {1, 0.0f}}},
  };
  schemes_->ActivateRender(2, true);
  SetSliders({0.0f, 1.0f}, {0.0f, 1.0f}, 1.0f, 1.0f);
  schemes_->SetCurrentPalette(RenderSchemes::k_transferFunctionPaletteID);
  TransferFunction& transfer = *schemes_->GetTransferFunction();
  for (const TransferCase& c : cases) {
    transfer.SetPoints(c.points, {});
    for (const Move& move : c.moves) transfer.SetColorPointPosition(move.index, move.position);
    DrawFrame();
    // The maximum along these rays: about a quarter of the ramp on the
    // left, nine tenths on the right.
    const Pixel low = ReadAt(-0.4f, 0.0f);
    const Pixel high = ReadAt(0.4f, 0.0f);
    EXPECT_GT(low.r, low.b + 30) << c.name << ": " << low.r << " " << low.g << " " << low.b;
    EXPECT_GT(high.b, high.r + 100) << c.name << ": " << high.r << " " << high.g << " " << high.b;
  }
}

// The transfer function's opacity points reach the volume: where they are
// 0 it is clear whatever its colour points say, where 1 it shows; so in the
// standard render and the maximum projection, through the transfer table
// and classifying every sample.
TEST_F(RampVolumeRenderingTest, TheTransferFunctionsOpacityPointsClearTheVolumeWhereTheyAreZero) {
  const glm::vec3 white(1.0f);
  for (const int render : {0, 2}) {
    schemes_->ActivateRender(render, true);
    SetSliders({0.0f, 1.0f}, {0.0f, 1.0f}, 1.0f, 1.0f);
    schemes_->SetCurrentPalette(RenderSchemes::k_transferFunctionPaletteID);
    schemes_->GetTransferFunction()->SetPoints({{0.0f, white}, {1.0f, white}},
                                               {{0.0f, 0.0f}, {0.45f, 0.0f}, {0.55f, 1.0f}, {1.0f, 1.0f}});
    for (const bool byTable : {true, false}) {
      SCOPED_TRACE(std::string(byTable ? "transfer table" : "every sample") + ", render " + std::to_string(render));
      driver_.SetClassifyByTable(byTable);
      DrawFrame();
      EXPECT_LT(ReadAt(-0.4f, 0.0f).Sum(), 3 * 10);
      EXPECT_GT(ReadAt(0.4f, 0.0f).Sum(), 3 * 100);
    }
  }
}

TEST_F(VolumeRenderingTest, TheSceneInFrontHidesTheVolume) {
  target_.Bind();
  glViewport(0, 0, kVolumeSide, kVolumeSide);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Scene geometry everywhere just beyond the near plane.
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  driver_.Draw(target_.GetDepthTexture()->GetId(), false, &camera_);
  target_.BindRead();
  EXPECT_LT(ReadAt(0.0f, 0.0f).Sum(), 3 * 10);
}

TEST_F(VolumeRenderingTest, ACutPlaneRemovesTheHalfOnItsNegativeSide) {
  driver_.SetCutPlaneObject(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(schemes_->GetCurrentRender()->IsOptionEnabled("CUT_PLANE"));
  DrawFrame();
  EXPECT_LT(ReadAt(-0.2f, 0.0f).Sum(), 3 * 10);
  EXPECT_GT(ReadAt(0.2f, 0.0f).Sum(), 3 * 150);
  driver_.ResetCutplane();
  EXPECT_FALSE(schemes_->GetCurrentRender()->IsOptionEnabled("CUT_PLANE"));
  DrawFrame();
  EXPECT_GT(ReadAt(-0.2f, 0.0f).Sum(), 3 * 150);
}

// The cut-plane tool's slab one tenth of the sphere's diameter wide,
// across x through the centre: a bright band between two dark sides.
TEST_F(VolumeRenderingTest, ASlabOfATenthOfTheDiameterLeavesABrightBand) {
  const float half = 0.1f * kSphereRadius;
  const CutPlaneSlab slab = MakeCutPlaneSlab(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(-half, 0.0f, 0.0f),
                                             glm::vec3(half, 0.0f, 0.0f));
  driver_.SelectCutplaneIndex(0);
  driver_.SetCutPlaneObject(slab.nearPlane);
  driver_.SelectCutplaneIndex(1);
  driver_.SetCutPlaneObject(slab.farPlane);
  DrawFrame();
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 100);
  EXPECT_LT(ReadAt(-0.2f, 0.0f).Sum(), 3 * 10);
  EXPECT_LT(ReadAt(0.2f, 0.0f).Sum(), 3 * 10);
  driver_.ResetCutplane();
}

// The ROI in the volume's unit cube: its half of larger x.
TEST_F(VolumeRenderingTest, TheRoiKeepsOnlyWhatLiesInsideIt) {
  RenderSchemes::Render* render = schemes_->GetCurrentRender();
  ASSERT_NE(render, nullptr);
  render->EnableOption("ROI", true, true);
  renderer_->SetRoiTransform(glm::vec3(0.5f, 0.0f, 0.0f), glm::vec3(1.0f), false);
  DrawFrame();
  EXPECT_LT(ReadAt(-0.2f, 0.0f).Sum(), 3 * 10);
  EXPECT_GT(ReadAt(0.2f, 0.0f).Sum(), 3 * 150);
  renderer_->SetRoiTransform(glm::vec3(0.0f), glm::vec3(1.0f), true);
  render->EnableOption("ROI", false, true);
  DrawFrame();
  EXPECT_GT(ReadAt(-0.2f, 0.0f).Sum(), 3 * 150);
}

TEST_F(VolumeRenderingTest, AnotherPaletteChangesTheHue) {
  schemes_->SetCurrentPalette(kRedPalette);
  DrawFrame();
  const Pixel red = ReadAt(0.0f, 0.0f);
  EXPECT_GT(red.r, 150);
  EXPECT_LT(red.g + red.b, 20);
  schemes_->SetCurrentPalette(kGreenPalette);
  DrawFrame();
  const Pixel green = ReadAt(0.0f, 0.0f);
  EXPECT_GT(green.g, 150);
  EXPECT_LT(green.r + green.b, 20);
}

uint8_t EvenlyBrightVoxel(const glm::vec3&) { return 200; }

// A volume evenly bright, and a ray caster whose box holds its half of
// smaller y: rays run along the box's y, its grid of two columns by one row
// spans x (column 0 the half of smaller x) and z.
class RayMapVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return EvenlyBrightVoxel; }

  void SetUp() override {
    VolumeRenderingTest::SetUp();
    if (HasFatalFailure()) return;
    caster_.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.25f, 0.0f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.25f, 0.5f)));
    // One ray per grid cell, one step each: results to show the map with.
    caster_.SetRayResults({{1.0f}, {1.0f}}, {}, {{1.0f}, {1.0f}});
    ASSERT_TRUE(caster_.HasResults());
    driver_.SetRayCastTarget(&caster_);
  }
  void TearDown() override {
    driver_.SetRayCastTarget(nullptr);
    VolumeRenderingTest::TearDown();
  }

  // Layer 0: column 0 red, column 1 green; layer 1 blue throughout.
  static Raster TwoLayerMap() {
    Raster map = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 1, 2));
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    std::copy(std::begin(texels), std::end(texels), map.GetData());
    return map;
  }

  RayCaster caster_{nullptr, {}, nullptr};
};

enum class Hue { Grey, Red, Green, Blue };

::testing::AssertionResult HasHue(const Pixel& p, Hue hue) {
  const bool shows = [&] {
    switch (hue) {
      case Hue::Grey: return p.Sum() > 3 * 100 && std::abs(p.r - p.g) <= 12 && std::abs(p.g - p.b) <= 12;
      case Hue::Red: return p.r > 150 && p.g + p.b < 40;
      case Hue::Green: return p.g > 150 && p.r + p.b < 40;
      case Hue::Blue: return p.b > 150 && p.r + p.g < 40;
    }
    return false;
  }();
  if (shows) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << p.r << " " << p.g << " " << p.b << " is not hue "
                                       << static_cast<int>(hue);
}

// Inside the box each sample takes the colour of the ray it lies on, from
// the layer the map mode picks; outside the box, or with no map to show,
// the volume is the grey of the palette (the transfer table's picture).
TEST_F(RayMapVolumeRenderingTest, TheCastersMapColoursItsBoxAndThePaletteTheRest) {
  struct MapCase {
    const char* name;
    Raster map;
    int mode;
    Hue column0, column1;
  };
  const MapCase cases[] = {
      {"layer 0", TwoLayerMap(), 0, Hue::Red, Hue::Green},
      {"layer 1", TwoLayerMap(), 1, Hue::Blue, Hue::Blue},
      {"an RGB picture is refused", Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(2, 1, 1)), 0, Hue::Grey,
       Hue::Grey},
      {"mode 3 shows none", TwoLayerMap(), 3, Hue::Grey, Hue::Grey},
      {"no map", Raster(), 0, Hue::Grey, Hue::Grey},
  };
  testing_support::LogCapture log;
  for (const MapCase& c : cases) {
    caster_.SetMapImage(c.map);
    caster_.SetMapMode(c.mode);
    DrawFrame();
    EXPECT_TRUE(HasHue(ReadAt(-0.3f, -0.3f), c.column0)) << c.name;
    EXPECT_TRUE(HasHue(ReadAt(0.3f, -0.3f), c.column1)) << c.name;
    EXPECT_TRUE(HasHue(ReadAt(0.3f, 0.3f), Hue::Grey)) << c.name << ": above the box";
    EXPECT_TRUE(HasHue(ReadAt(-0.3f, 0.3f), Hue::Grey)) << c.name << ": above the box";
  }
  EXPECT_TRUE(log.Contains("a map image must be an RGBA8 picture of the grid"));
}

// The sphere lies 1.7 to 2.3 from the eye.
TEST_F(VolumeRenderingTest, HeadClippingHidesTheVoxelsWithinReachOfTheHead) {
  ConfigManager::SetFloatVariable("headClippingRadius", 2.35f);
  DrawFrame();
  EXPECT_LT(ReadAt(0.0f, 0.0f).Sum(), 3 * 10);
  ConfigManager::SetFloatVariable("headClippingRadius", 1.8f);
  DrawFrame();
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
  ConfigManager::SetFloatVariable("headClippingRadius", 2.35f);
  driver_.SetUseHeadClipping(false);
  DrawFrame();
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
}

TEST_F(VolumeRenderingTest, DrawingRestoresTheFramebufferViewportAndDepthState) {
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  DrawFrame();
  GLint framebuffer = 0;
  GLint viewport[4] = {};
  GLint depthFunc = 0;
  GLboolean depthMask = GL_FALSE;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(static_cast<uint32_t>(framebuffer), target_.GetId());
  EXPECT_EQ(viewport[2], kVolumeSide);
  EXPECT_EQ(viewport[3], kVolumeSide);
  EXPECT_EQ(depthFunc, GL_LEQUAL);
  EXPECT_EQ(depthMask, GL_TRUE);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  // The volume leaves the scene's depth as it was.
  float depth = 0.0f;
  glReadPixels(kVolumeSide / 2, kVolumeSide / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  // Nor the depth the caller clears to, whatever its own targets' clears.
  glClearDepth(0.25);
  driver_.Draw(target_.GetDepthTexture()->GetId(), false, &camera_);
  float clearDepth = 0.0f;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
  EXPECT_EQ(clearDepth, 0.25f);
  // The context outlives the test: a later one clearing its depth to 0.25
  // under LEQUAL would draw nothing at mid depth.
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
}

TEST_F(VolumeRenderingTest, ACompleteFrameDrawsEveryBlockOfTheFinestLevel) {
  driver_.SetForceHighRes(true);
  Stream();
  DrawFrame();
  EXPECT_EQ(driver_.GetCompleteFrameDrawnCount(), 8u);
  EXPECT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150);
}

TEST_F(VolumeRenderingTest, WithPatchesShownTheVolumeIsNotDrawn) {
  driver_.EnableOrthogonalPatches(true);
  DrawFrame();
  EXPECT_LT(ReadAt(0.0f, 0.0f).Sum(), 3 * 10);
  EXPECT_TRUE(driver_.GetDrawList().empty());
}

// The slab through the sphere's centre in the xy-plane, 1 wide, whether the
// head's last streamed and drawn view held the volume or turned away from
// it (a patch beside the user is still cut through the volume).
TEST_F(VolumeRenderingTest, ASliceShowsTheCrossSectionWhereverTheHeadLooks) {
  const glm::mat4 frame(glm::vec4(0.5f, 0, 0, 0), glm::vec4(0, 0.5f, 0, 0), glm::vec4(0, 0, 0.01f, 0),
                        glm::vec4(0, 0, 0, 1));
  for (const glm::vec3& ahead : {glm::vec3(0.0f), kEye + glm::vec3(0.0f, 0.0f, 1.0f)}) {
    camera_.LookAt(ahead);
    camera_.UpdateProjectionMatrix();
    Stream();
    DrawFrame();
    NQ::FBO* image = driver_.RenderSlice(glm::inverse(frame), glm::mat4(1.0f), false);
    ASSERT_NE(image, nullptr);
    int width = 0, height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    image->BindRead();
    const std::string view = ahead == glm::vec3(0.0f) ? "towards the volume" : "away from the volume";
    EXPECT_GT(ReadAt(0.0f, 0.0f, 512).Sum(), 3 * 200) << view;
    EXPECT_GT(ReadAt(0.5f, 0.0f, 512).Sum(), 3 * 200) << view;  // 0.25 from the centre
    EXPECT_LT(ReadAt(0.7f, 0.0f, 512).Sum(), 3 * 10) << view;   // 0.35 from the centre
    EXPECT_LT(ReadAt(-0.9f, -0.9f, 512).Sum(), 3 * 10) << view;
  }
}

TEST_F(VolumeRenderingTest, PatchesShowTheCrossSectionsAndRestoreTheBindings) {
  DataSliceRenderer slices;
  slices.LoadShaders();
  driver_.EnableOrthogonalPatches(true);
  driver_.SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 1.0f);
  NQ::FBO drawTarget, readTarget;
  ASSERT_EQ(drawTarget.Init(8, 8, false, false, true, false), 0);
  ASSERT_EQ(readTarget.Init(8, 8, false, false, true, false), 0);
  drawTarget.BindDraw();
  readTarget.BindRead();
  driver_.RenderOrthogonalPatches(&slices);
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(static_cast<uint32_t>(draw), drawTarget.GetId());
  EXPECT_EQ(static_cast<uint32_t>(read), readTarget.GetId());
  EXPECT_EQ(slices.GetSliceRecordCount(), 9u);
  // Patch 0 in the xz-plane, patch 1 in the yz-plane, patch 2 in the
  // xy-plane; each starts at its corner (-a/2 + b/2).
  const std::vector<GeometryVertex>& corners = slices.GetVertices();
  ASSERT_EQ(corners.size(), 9u);
  EXPECT_EQ(corners[0].position, glm::vec3(-0.5f, 0.0f, 0.5f));
  for (int patch = 0; patch < 3; ++patch)
    for (int corner = 0; corner < 3; ++corner)
      EXPECT_FLOAT_EQ(corners[static_cast<size_t>(patch * 3 + corner)].position[patch == 0 ? 1 : patch == 1 ? 0 : 2],
                      0.0f)
          << patch << " " << corner;
  for (int patch = 0; patch < 3; ++patch) {
    NQ::FBO* target = driver_.GetPatchTarget(patch);
    ASSERT_NE(target, nullptr);
    target->BindRead();
    EXPECT_GT(ReadAt(0.0f, 0.0f, 512).Sum(), 3 * 200) << patch;
    EXPECT_LT(ReadAt(-0.9f, 0.9f, 512).Sum(), 3 * 10) << patch;
  }
}

TEST_F(VolumeRenderingTest, EnablingPatchesWithoutPlacingThemDrawsNothing) {
  DataSliceRenderer slices;
  driver_.EnableOrthogonalPatches(true);
  driver_.RenderOrthogonalPatches(&slices);
  EXPECT_EQ(slices.GetSliceRecordCount(), 0u);
}

// A patch set placed where no patch can be (a size, centre or orientation
// that is not a number, as a tool's setting or a tip off in NaN gives)
// draws nothing: no slice with corners of NaN in the scene.
TEST_F(VolumeRenderingTest, PatchesPlacedAtNoPointDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  glm::mat4 turned(1.0f);
  turned[1][1] = nan;
  struct Case {
    const char* name;
    glm::vec3 centre;
    glm::mat4 orientation;
    float size;
  };
  const Case cases[] = {
      {"size NaN", glm::vec3(0.0f), glm::mat4(1.0f), nan},
      {"centre NaN", glm::vec3(0.0f, nan, 0.0f), glm::mat4(1.0f), 0.5f},
      {"orientation NaN", glm::vec3(0.0f), turned, 0.5f},
  };
  for (const Case& c : cases) {
    DataSliceRenderer slices;
    driver_.EnableOrthogonalPatches(true);
    driver_.SetOrthogonalPatches(c.centre, c.orientation, c.size);
    driver_.RenderOrthogonalPatches(&slices);
    EXPECT_EQ(slices.GetSliceRecordCount(), 0u) << c.name;
  }
}

// Render schemes without the slice render (a file of three renders) have
// nothing to draw a slice with: no image, rather than the colour target as
// the last volume drawing left it, and no patch showing that picture.
TEST_F(VolumeRenderingTest, WithoutTheSliceRenderThereIsNoSliceImage) {
  std::vector<RenderSchemes::Render>& renders = RenderSchemes::GetRenders();
  const std::vector<RenderSchemes::Render> all = renders;
  renders.resize(3);
  RenderSchemes threeRenders;
  renders = all;
  threeRenders.SetCurrentPalette(kGreyPalette);
  driver_.SetRenderSchemes(&threeRenders);
  DrawFrame();
  ASSERT_GT(ReadAt(0.0f, 0.0f).Sum(), 3 * 150) << "the volume is in the colour target";
  const glm::mat4 frame(glm::vec4(0.5f, 0, 0, 0), glm::vec4(0, 0.5f, 0, 0), glm::vec4(0, 0, 0.01f, 0),
                        glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(driver_.RenderSlice(glm::inverse(frame), glm::mat4(1.0f), false), nullptr);
  DataSliceRenderer slices;
  driver_.EnableOrthogonalPatches(true);
  driver_.SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 1.0f);
  driver_.RenderOrthogonalPatches(&slices);
  EXPECT_EQ(slices.GetSliceRecordCount(), 0u);
  EXPECT_TRUE(slices.GetVertices().empty());
  driver_.SetRenderSchemes(schemes_.get());
}

TEST_F(VolumeRenderingTest, BlendModesFollowTheTable) {
  struct Case {
    int mode;
    bool enabled;
    GLint equation, source, destination;
  };
  const Case cases[] = {
      {1, true, GL_MAX, GL_ONE, GL_ONE},
      {2, true, GL_FUNC_ADD, GL_ONE, GL_ONE},
      {3, true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {4, true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      {9, true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},  // unchanged from mode 4
      {0, false, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
  };
  for (const Case& c : cases) {
    DenseVoxelRenderer::SetBlendMode(c.mode);
    GLint equation = 0, source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.enabled) << c.mode;
    EXPECT_EQ(equation, c.equation) << c.mode;
    EXPECT_EQ(source, c.source) << c.mode;
    EXPECT_EQ(destination, c.destination) << c.mode;
  }
}

TEST_F(VolumeRenderingTest, TargetsTakeTheRenderSize) {
  struct Case {
    bool foveated;
    glm::ivec2 override;
    glm::ivec2 expected;
  };
  const Case cases[] = {{true, glm::ivec2(800, 600), glm::ivec2(1024)},
                        {false, glm::ivec2(800, 600), glm::ivec2(800, 600)},
                        {false, glm::ivec2(0), glm::ivec2(kVolumeSide)}};
  for (const Case& c : cases) {
    target_.Bind();
    glViewport(0, 0, kVolumeSide, kVolumeSide);
    renderer_->SetFoveated(c.foveated);
    renderer_->BeginRender(camera_, false, c.override);
    renderer_->EndRender();
    glm::ivec2 colour, depth;
    renderer_->GetColorTarget()->GetSize(colour.x, colour.y);
    renderer_->GetDepthTarget()->GetSize(depth.x, depth.y);
    EXPECT_EQ(colour, c.expected);
    EXPECT_EQ(depth, c.expected);
  }
}

// A size whose images the GL refuses leaves the view without its blocks,
// which the renderer says until a view's targets are made again.
TEST_F(VolumeRenderingTest, TargetsTheGLCannotMakeAreReported) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const glm::ivec2 refused(largest + 1, 4);
  target_.Bind();
  glViewport(0, 0, kVolumeSide, kVolumeSide);
  renderer_->BeginRender(camera_, false, refused);
  renderer_->EndRender();
  while (glGetError() != GL_NO_ERROR) {
  }
  EXPECT_EQ(renderer_->GetTargetFailure(),
            "the volume's render targets of " + std::to_string(refused.x) + " x 4 pixels could not be made");
  target_.Bind();
  renderer_->BeginRender(camera_, false, glm::ivec2(64, 48));
  renderer_->EndRender();
  EXPECT_EQ(renderer_->GetTargetFailure(), "");
}

TEST_F(VolumeRenderingTest, EachSliceIsDrawnWithItsOwnTexture) {
  auto solid = [](uint32_t rgba) {
    NQ::TexturePtr texture = NQ::Texture::Create();
    texture->Bind(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
  };
  DataSliceRenderer slices;
  slices.LoadShaders();
  // The left and right halves of the view, in clip space.
  for (float left : {-1.0f, 0.0f}) {
    slices.AddVertex({left, -1.0f, 0.0f}, 0.0f, glm::ivec4(0));
    slices.AddVertex({left + 1.0f, -1.0f, 0.0f}, 0.0f, glm::ivec4(0));
    slices.AddVertex({left, 1.0f, 0.0f}, 0.0f, glm::ivec4(0));
    slices.SetSliceTexture(solid(left < 0.0f ? 0xFF0000FFu : 0xFF00FF00u));
    slices.EndSlices();
  }
  slices.AddVertex({0.0f, 0.0f, 0.0f}, 0.0f, glm::ivec4(0));  // an incomplete slice
  slices.EndSlices();
  EXPECT_EQ(slices.GetSliceRecordCount(), 7u);
  NQ::Camera identity;
  identity.SetProjectionMatrix(glm::mat4(1.0f));
  identity.SetViewMatrix(glm::mat4(1.0f));
  target_.Bind();
  glViewport(0, 0, kVolumeSide, kVolumeSide);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  slices.Draw(identity, nullptr);
  target_.BindRead();
  const Pixel left = ReadAt(-0.5f, 0.0f);
  const Pixel right = ReadAt(0.5f, 0.0f);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.g, 20);
  EXPECT_GT(right.g, 200);
  EXPECT_LT(right.r, 20);
  slices.Reset();
  EXPECT_EQ(slices.GetSliceRecordCount(), 0u);
}

// Each octant of the box at its own level, so that a slice turned, flipped
// or moved by a voxel shows the wrong one.
uint8_t OctantVoxel(const glm::vec3& centre) {
  return static_cast<uint8_t>(30 + (centre.x > 0.0f ? 70 : 0) + (centre.y > 0.0f ? 100 : 0) +
                              (centre.z > 0.0f ? 50 : 0));
}

// The octants under a white palette: a slice's colour is the voxel's level.
class OctantVolumeRenderingTest : public VolumeRenderingTest {
 protected:
  uint8_t (*Voxel())(const glm::vec3&) override { return OctantVoxel; }

  void SetUp() override {
    VolumeRenderingTest::SetUp();
    if (HasFatalFailure()) return;
    Raster white = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(4, 4, 1));
    std::fill(white.GetData(), white.GetData() + 4 * 4 * 4, uint8_t{255});
    schemes_->AddPalette("white", white);
    schemes_->SetCurrentPalette("white");
  }

  void Place(const glm::mat4& model) {
    driver_.SetPlacement(VolumePlacement{model, glm::inverse(model), kVolumeBox, 1.0f});
    OctreeViewInput view;
    view.headPosition = kEye;
    view.headTransform = camera_.GetInverseViewMatrix();
    view.projection = camera_.GetProjectionMatrix();
    view.modelToWorld = model;
    view.boundingBox = kVolumeBox;
    for (int i = 0; i < 4; ++i) driver_.Update(view);
  }
};

// Patch centre and size in model units: every patch plane and every point
// the tests read lies two voxels or more from the octants' boundaries.
const glm::vec3 kPatchCentre(0.1f, 0.15f, 0.12f);
constexpr float kPatchSize = 0.6f;

// Where the patch image's (u, v) lies in model space: u runs from the first
// corner to the second, v from the first to the third.
glm::vec3 PatchPoint(const std::vector<GeometryVertex>& corners, int patch, const glm::mat4& inverseModel, float u,
                     float v) {
  const auto model = [&](size_t i) {
    return glm::vec3(inverseModel * glm::vec4(corners[static_cast<size_t>(patch * 3) + i].position, 1.0f));
  };
  return model(0) + u * (model(1) - model(0)) + v * (model(2) - model(0));
}

TEST_F(OctantVolumeRenderingTest, EachPatchImageShowsTheVoxelsOfItsPlane) {
  const glm::mat4 turned = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, -0.1f, 0.3f)) *
                           glm::rotate(glm::mat4(1.0f), 1.1f, glm::normalize(glm::vec3(1.0f, 2.0f, 0.5f))) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(1.5f, 0.75f, 1.0f));
  const glm::mat4 orientation = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 0.0f, 1.0f));
  for (const glm::mat4& model : {glm::mat4(1.0f), turned}) {
    for (const glm::mat4& patches : {glm::mat4(1.0f), orientation}) {
      SCOPED_TRACE(std::string(model == turned ? "turned" : "in place") + (patches == orientation ? ", oriented" : ""));
      Place(model);
      DataSliceRenderer slices;
      driver_.EnableOrthogonalPatches(true);
      driver_.SetOrthogonalPatches(kPatchCentre, patches, kPatchSize);
      driver_.RenderOrthogonalPatches(&slices);
      ASSERT_EQ(slices.GetVertices().size(), 9u);
      for (int patch = 0; patch < 3; ++patch) {
        const testing_support::GLPixels image =
            testing_support::GLPixels::OfTexture(driver_.GetPatchTarget(patch)->GetColorTexture()->GetId(), 512, 512);
        for (float u : {0.15f, 0.85f})
          for (float v : {0.15f, 0.85f}) {
            const glm::vec3 at = PatchPoint(slices.GetVertices(), patch, glm::inverse(model), u, v);
            const int expected = OctantVoxel(at);
            const int shown = image.At(static_cast<int>(u * 512), static_cast<int>(v * 512))[0];
            EXPECT_NEAR(shown, expected, 2) << "patch " << patch << " at " << at.x << " " << at.y << " " << at.z;
          }
      }
    }
  }
}

// The patches drawn into the scene as the project's scene pass draws them:
// where the view meets the patch facing it (patch 2, in the model's
// xy-plane), the picture shows the voxel that lies there, for a project
// turned a quarter about the view axis and scaled unevenly as well.
TEST_F(OctantVolumeRenderingTest, PatchesInTheSceneShowEachVoxelWhereItLies) {
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(1.2f, 0.8f, 1.0f));
  for (const glm::mat4& model : {glm::mat4(1.0f), turned}) {
    Place(model);
    DataSliceRenderer slices;
    slices.LoadShaders();
    driver_.EnableOrthogonalPatches(true);
    driver_.SetOrthogonalPatches(kPatchCentre, glm::mat4(1.0f), kPatchSize);
    driver_.RenderOrthogonalPatches(&slices);
    target_.Bind();
    glViewport(0, 0, kVolumeSide, kVolumeSide);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    slices.Draw(camera_, nullptr);
    const testing_support::GLPixels picture =
        testing_support::GLPixels::OfFramebuffer(target_.GetId(), kVolumeSide, kVolumeSide);
    for (float x : {-0.15f, 0.3f})
      for (float y : {-0.1f, 0.35f}) {
        const glm::vec3 at(x, y, kPatchCentre.z);
        const glm::vec4 clip = camera_.GetProjectionMatrix() * camera_.GetViewMatrix() * model * glm::vec4(at, 1.0f);
        const glm::vec2 pixel = (glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kVolumeSide);
        EXPECT_NEAR(picture.At(static_cast<int>(pixel.x), static_cast<int>(pixel.y))[0], OctantVoxel(at), 2)
            << x << " " << y << (model == turned ? " turned" : "");
      }
  }
}

// Patches moved beyond the box's face after a frame through it: what lies
// outside shows nothing (no alpha) rather than the picture before, what
// still lies inside shows its voxels, up to the face.
TEST_F(OctantVolumeRenderingTest, WhatAPatchHoldsBeyondTheVolumeIsEmpty) {
  Place(glm::mat4(1.0f));
  DataSliceRenderer slices;
  driver_.EnableOrthogonalPatches(true);
  driver_.SetOrthogonalPatches(kPatchCentre, glm::mat4(1.0f), kPatchSize);
  driver_.RenderOrthogonalPatches(&slices);
  slices.Reset();
  driver_.SetOrthogonalPatches(glm::vec3(0.7f, kPatchCentre.y, kPatchCentre.z), glm::mat4(1.0f), kPatchSize);
  driver_.RenderOrthogonalPatches(&slices);
  const auto image = [&](int patch) {
    return testing_support::GLPixels::OfTexture(driver_.GetPatchTarget(patch)->GetColorTexture()->GetId(), 512, 512);
  };
  EXPECT_EQ(image(1).At(256, 256)[3], 0) << "the plane x = 0.7 lies wholly outside";
  for (int patch : {0, 2}) {
    const testing_support::GLPixels picture = image(patch);
    // u runs along +x from x = 0.4: 0.49 inside, 0.91 outside.
    const glm::vec3 inside = PatchPoint(slices.GetVertices(), patch, glm::mat4(1.0f), 0.15f, 0.3f);
    EXPECT_NEAR(picture.At(77, 154)[0], OctantVoxel(inside), 2) << patch;
    EXPECT_EQ(picture.At(435, 154)[3], 0) << patch;
  }
}

}  // namespace
