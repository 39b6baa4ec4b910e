// Mask editing on the GPU (Mesa's software rasteriser under Xvfb): strokes
// into mask blocks, stale marking, parents recomputed from children,
// children filled from ancestors, saving into the mask file and the id
// queries.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <fstream>
#include <sstream>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/maskfilewriter.h"
#include "projectfileio/pyramidnumbering.h"
#include "projects/maskblockwriter.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/volumeglfixture.h"

namespace {

using testing_support::FakeStreamingProject;

// The unit box centred on the origin, as model space is.
const OctreeBox kVolume{glm::vec3(-0.5f), glm::vec3(0.5f)};
constexpr int kMaskBlock = 8;

uint16_t At(const Raster& raster, int x, int y, int z) {
  const glm::ivec3 size = raster.GetSize();
  return reinterpret_cast<const uint16_t*>(raster.GetData())[(z * size.y + y) * size.x + x];
}

class OctreeDriverMaskTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }
  void SetUp() override {
    VolumeGLTest::SetUp();
    if (HasFatalFailure()) return;
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetBoolVariable("maskBlank", true);  // paint every voxel the brush reaches
    ConfigManager::SetBoolVariable("eraseCurrentMask", false);
    ConfigManager::SetBoolVariable("cutplaneMaskInteraction", false);
    ConfigManager::SetBoolVariable("overwriteExistingMaskOnly", false);
  }
  void TearDown() override { ConfigManager::SetBoolVariable("demoMode", false); }

  void Open(int height = 1) { Open(FakeStreamingProject::Layout(8, height, kMaskBlock), kVolume); }
  void Open(const ProjectIO::ProjectLayout& layout, const OctreeBox& volume) {
    volume_ = volume;
    project_ = std::make_shared<FakeStreamingProject>(layout);
    // The mask file lies beside the data file.
    project_->SetDataPath(folder_ / "p.vqg");
    driver_ = std::make_unique<OctreeDriver>();
    ASSERT_TRUE(driver_->Init(ProjectIO::Project(project_), volume_, nullptr));
    VolumePlacement placement;
    placement.box = volume_;
    driver_->SetPlacement(placement);
    driver_->SetRenderer(&renderer_);
    driver_->SetMaskRoi(volume_);
  }
  OctreeBox Box(int64_t node) const { return driver_->GetTree().NodeBox(volume_, node); }
  Raster Mask(int64_t node) const {
    const VolumeTexture* texture = driver_->GetMaskTexture(node);
    Raster raster = Raster::ConstructEmpty(Raster::R16, texture->GetSize());
    glGetTextureImage(texture->GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(raster.GetLength()),
                      raster.GetData());
    return raster;
  }
  // Fills the node's record in the file with `id` and loads it.
  void StoreBlock(int64_t node, uint16_t id) {
    ProjectIO::MaskFile& file = driver_->GetMaskFile();
    driver_->AppendMaskBlock(0, node);
    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kMaskBlock));
    auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
    for (int i = 0; i < kMaskBlock * kMaskBlock * kMaskBlock; ++i) voxels[i] = id;
    ASSERT_TRUE(file.WriteBlock(0, node, raster));
    driver_->LoadMaskBlocks({node});
  }
  // One global edit over `node` (every voxel reached), as the drawing runs it.
  void EditWhole(int64_t node) {
    renderer_.GetMaskEdit().SetGlobalEditActive(true);
    renderer_.GetMaskEdit().RequestMaskStroke(glm::vec3(0.0f), 10.0f, false, 0);
    driver_->EditMaskBlock(node, Box(node));
  }

  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  DenseVoxelRenderer renderer_;
  OctreeBox volume_ = kVolume;
  std::shared_ptr<FakeStreamingProject> project_;
  std::unique_ptr<OctreeDriver> driver_;
};

TEST_F(OctreeDriverMaskTest, AStrokeSavedAndReopenedIsASphereOfMaskIds) {
  Open(0);
  EXPECT_TRUE(boost::filesystem::exists(folder_ / "p.vqk"));
  EXPECT_TRUE(boost::filesystem::exists(folder_ / "p.mib"));
  driver_->ToggleMaskPreviewMode(true);
  EXPECT_TRUE(driver_->GetIsMaskPreviewEnabled());
  MaskEditState& edit = renderer_.GetMaskEdit();
  edit.SetMaskID(7);
  edit.RequestMaskStroke(glm::vec3(0.0f), 0.3f, false, 0);
  driver_->EditMaskBlock(0, Box(0));
  driver_->EditMaskBlock(0, Box(0));  // once per frame
  driver_->OnDrawFinish();
  EXPECT_FALSE(edit.GetMaskEditPending());
  EXPECT_EQ(driver_->GetMaskBlocksToSave().count(0), 1u);
  driver_->SaveUpdatedMaskBlocks();
  EXPECT_FALSE(driver_->HasMaskBlocksToSave());
  driver_.reset();

  ProjectIO::MaskFile file;
  ASSERT_TRUE(file.Init(folder_ / "p.vqk", 8, glm::ivec3(kMaskBlock), 1, 0));
  ASSERT_EQ(file.Open(false), ProjectIO::MaskFile::OpenResult::kOpened);
  const Raster saved = file.ReadBlock(0, 0);
  ASSERT_TRUE(saved.Valid());
  int wrong = 0, painted = 0;
  for (int z = 0; z < kMaskBlock; ++z)
    for (int y = 0; y < kMaskBlock; ++y)
      for (int x = 0; x < kMaskBlock; ++x) {
        const glm::vec3 centre = kVolume.min + (glm::vec3(x, y, z) + 0.5f) / float(kMaskBlock);
        const uint16_t expected = glm::length(centre) <= 0.3f ? 7 : 0;
        wrong += At(saved, x, y, z) != expected;
        painted += expected != 0;
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(painted, 56);  // the 2 x 2 x 2 core and 24 voxels each beside its faces and its edges
}

// With a background writer the render thread only reads blocks back. An
// append that is lost makes the save fail; the block stays on the save
// list, asks for its record again, and the next pass stores it.
TEST_F(OctreeDriverMaskTest, ABackgroundWriterRetriesABlockWhoseAppendWasLost) {
  Open(0);
  MaskBlockWriter writer;
  int appendsAsked = 0;
  driver_->SetMaskBlockAppender([&](int frame, int64_t node) {
    if (++appendsAsked > 1) writer.Append(driver_->GetSharedMaskFile(), frame, node);
    return true;  // the first is taken and lost
  });
  driver_->SetMaskBlockSaver([&](int frame, int64_t node, const Raster& voxels) {
    writer.Save(driver_->GetSharedMaskFile(), frame, node, voxels, true, [&, frame, node](bool stored) {
      driver_->FinishMaskBlockSave(frame, node, stored);
      driver_->SetIsSavingMaskBlock(writer.GetPendingSaveCount() != 0);
    });
    return true;
  });
  driver_->ToggleMaskPreviewMode(true);
  renderer_.GetMaskEdit().SetMaskID(7);
  renderer_.GetMaskEdit().RequestMaskStroke(glm::vec3(0.0f), 0.3f, false, 0);
  driver_->EditMaskBlock(0, Box(0));
  driver_->EditMaskBlock(0, Box(0));
  driver_->OnDrawFinish();
  writer.Finish();
  ASSERT_EQ(appendsAsked, 1);
  ASSERT_FALSE(driver_->GetMaskFile().HasRecord(0, 0));

  ASSERT_EQ(driver_->GetNextMaskBlockToSave(), 0);
  driver_->SaveMaskBlock(0);
  EXPECT_TRUE(driver_->GetIsSavingMaskBlock()) << "the write is still under way";
  writer.Finish();
  EXPECT_EQ(driver_->GetMaskBlocksToSave().count(0), 1u) << "the failed block waits for the next pass";
  EXPECT_FALSE(driver_->GetIsSavingMaskBlock());
  EXPECT_EQ(appendsAsked, 2) << "the block without a record asks for one again";

  driver_->SaveUpdatedMaskBlocks();
  writer.Finish();
  EXPECT_FALSE(driver_->HasMaskBlocksToSave());
  const Raster painted = Mask(0);
  const Raster saved = driver_->GetMaskFile().ReadBlock(0, 0);
  ASSERT_TRUE(saved.Valid());
  ASSERT_EQ(saved.GetLength(), painted.GetLength());
  EXPECT_EQ(std::memcmp(saved.GetData(), painted.GetData(), saved.GetLength()), 0);
  EXPECT_EQ(At(saved, 4, 4, 4), 7);
}

TEST_F(OctreeDriverMaskTest, AnEditMarksTheSubtreeStaleAndAStaleBlockIsNotSaved) {
  Open(2);
  driver_->ToggleMaskPreviewMode(true);
  EditWhole(1);
  driver_->HandleUpdatedMaskBlocks(false);
  ProjectIO::MaskFile& file = driver_->GetMaskFile();
  for (int64_t node = 0; node < 73; ++node) EXPECT_EQ(file.IsStale(0, node), node >= 9 && node <= 16) << node;
  EXPECT_TRUE(file.HasRecord(0, 1));
  EXPECT_EQ(driver_->GetMaskBlocksToDownsample().count(1), 1u);
  driver_->HandleUpdatedMaskBlocks(false);  // nothing left to handle
  EXPECT_TRUE(file.IsStale(0, 9));

  // A stale block waiting to be saved is dropped.
  EditWhole(9);
  driver_->HandleUpdatedMaskBlocks(true);
  EXPECT_EQ(driver_->GetMaskBlocksToSave().count(9), 1u);
  std::vector<int64_t> saved;
  for (int64_t node = driver_->GetNextMaskBlockToSave(); node >= 0; node = driver_->GetNextMaskBlockToSave())
    saved.push_back(node);
  EXPECT_EQ(saved, std::vector<int64_t>{1});
}

TEST_F(OctreeDriverMaskTest, DownsamplingRecomputesTheParentsLevelByLevel) {
  Open(2);
  StoreBlock(9, 3);
  StoreBlock(10, 4);
  driver_->DownSampleMaskBlocks({0, 9});  // holding the root: nothing
  EXPECT_FALSE(driver_->HasMaskBlocksToSave());
  driver_->DownSampleMaskBlocks({9, 10});
  EXPECT_EQ(driver_->GetMaskBlocksToSave(), (std::unordered_set<int64_t>{0, 1}));
  const Raster parent = Mask(1);
  ASSERT_EQ(parent.GetSize(), glm::ivec3(kMaskBlock));
  EXPECT_EQ(At(parent, 0, 0, 0), 3);              // child 9: the lower corner
  EXPECT_EQ(At(parent, kMaskBlock - 1, 0, 0), 4);     // child 10: upper in x
  EXPECT_EQ(At(parent, 0, kMaskBlock - 1, 0), 0);     // child 11 was not in the set
  const Raster root = Mask(0);
  EXPECT_EQ(At(root, 0, 0, 0), 3);
  EXPECT_EQ(At(root, 3, 0, 0), 4);
  EXPECT_EQ(At(root, kMaskBlock - 1, 0, 0), 0);
}

TEST_F(OctreeDriverMaskTest, AStaleChildIsFilledFromItsAncestor) {
  Open(1);
  ProjectIO::MaskFile& file = driver_->GetMaskFile();
  driver_->AppendMaskBlock(0, 0);
  Raster root = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kMaskBlock));
  auto* voxels = reinterpret_cast<uint16_t*>(root.GetData());
  for (int z = 0; z < kMaskBlock; ++z)
    for (int y = 0; y < kMaskBlock; ++y)
      for (int x = 0; x < kMaskBlock; ++x) voxels[(z * kMaskBlock + y) * kMaskBlock + x] = static_cast<uint16_t>(1 + x + 10 * y + 100 * z);
  ASSERT_TRUE(file.WriteBlock(0, 0, root));
  file.SetStale(0, 6, true);
  file.SetStale(0, 7, true);
  driver_->PrepareMaskBlock(0);  // up to date: only bound
  EXPECT_EQ(driver_->GetMaskBlocksToSave().size(), 0u);
  driver_->UpSampleMaskBlocks({0});  // the root has no ancestor: nothing
  EXPECT_EQ(driver_->GetMaskBlocksToSave().size(), 0u);
  driver_->UpSampleMaskBlocks({6, 7});
  EXPECT_FALSE(file.IsStale(0, 6));
  EXPECT_TRUE(file.HasRecord(0, 6));
  // Node 6 is child 5, (0.5, 0, 0.5)-(1, 0.5, 1) of the root: each root
  // voxel there covers 2 x 2 x 2 of the child's.
  const Raster child = Mask(6);
  EXPECT_EQ(At(child, 0, 0, 0), 1 + 4 + 0 + 400);
  EXPECT_EQ(At(child, 7, 7, 7), 1 + 7 + 30 + 700);
  EXPECT_EQ(At(Mask(7), 0, 0, 0), 1 + 0 + 40 + 400);  // child 6: upper in y and z
  EXPECT_EQ(driver_->GetMaskBlocksToSave(), (std::unordered_set<int64_t>{6, 7}));
}

TEST_F(OctreeDriverMaskTest, AStaleBlockIsDrawnFromItsAncestorThroughTheSampleTransform) {
  Open(2);
  StoreBlock(0, 2);
  ProjectIO::MaskFile& file = driver_->GetMaskFile();
  for (int64_t node : {1, 16}) file.SetStale(0, node, true);
  driver_->BindMaskBlock(16);  // child 7 of child 0: the root's (0.25 .. 0.5) cube
  const glm::mat4 expected = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.25f)), glm::vec3(0.25f));
  EXPECT_EQ(renderer_.GetMaskSampleTransform(), expected);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE6);
  glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(static_cast<GLuint>(bound), driver_->GetMaskTexture(0)->GetTextureID());
  StoreBlock(2, 5);
  driver_->BindMaskBlock(2);  // up to date: its own block, untransformed
  EXPECT_EQ(renderer_.GetMaskSampleTransform(), glm::mat4(1.0f));
}

// Probe, merge and delete, each through the block edit as the drawing runs
// it on one root block holding ids 7 and 3 equally often under the brush.
// Merges and deletions probed in the volume are logged into a running
// proofreading session, which then counts the regions added right.
TEST_F(OctreeDriverMaskTest, ProbedIdsAreMergedAndDeletedEverywhere) {
  testing_support::RedirectedUserFolders folders;
  MaskProofLogger& proofLog = renderer_.GetMaskProofLogger();
  ASSERT_TRUE(proofLog.BeginSession("proof", 2));
  Open(0);
  driver_->ToggleMaskPreviewMode(true);
  driver_->AppendMaskBlock(0, 0);
  Raster root = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kMaskBlock));
  auto* voxels = reinterpret_cast<uint16_t*>(root.GetData());
  for (int i = 0; i < kMaskBlock * kMaskBlock * kMaskBlock; ++i) voxels[i] = (i % 2) ? 7 : 3;
  ASSERT_TRUE(driver_->GetMaskFile().WriteBlock(0, 0, root));
  driver_->LoadMaskBlocks({0});
  MaskEditState& edit = renderer_.GetMaskEdit();
  std::vector<StateRecords::MaskStroke> sent;  // what the room is told
  driver_->SetMultiplayerActive(true);
  driver_->SetMaskStrokeSender([&sent](const StateRecords::MaskStroke& stroke) { sent.push_back(stroke); });
  auto frame = [&]() {
    driver_->EditMaskBlock(0, Box(0));
    driver_->OnDrawFinish();
  };

  edit.RequestMaskProbe(glm::vec3(0.0f), 0.2f, MaskEditState::kPickFirst);
  edit.SetMaskEditPending(true);
  frame();
  EXPECT_EQ(edit.GetFirstPickedMaskID(), 3);  // a tie goes to the lower id
  EXPECT_FALSE(edit.IsProbeRequested());

  // Merge: probing 7 (the voxel at (1, 0, 0) alone) as the second id makes
  // every 7 a 3 on the next frame.
  const glm::vec3 firstVoxel(-0.4375f);
  edit.RequestMaskProbe(firstVoxel + glm::vec3(0.125f, 0.0f, 0.0f), 0.05f, MaskEditState::kPickSecond);
  edit.SetMaskEditPending(true);
  frame();
  EXPECT_EQ(edit.GetPickedMaskIDs(), std::make_pair(uint16_t{7}, uint16_t{3}));
  EXPECT_TRUE(edit.IsGlobalEditActive());
  EXPECT_TRUE(log_.Contains("Mask 7 merged into mask 3."));
  frame();
  EXPECT_FALSE(edit.IsGlobalEditActive());
  Raster merged = Mask(0);
  EXPECT_EQ(At(merged, 1, 0, 0), 3);
  EXPECT_EQ(At(merged, 7, 7, 7), 3);
  EXPECT_EQ(driver_->GetMaskBlocksToSave().count(0), 1u);

  // Delete: the probed id goes everywhere.
  edit.ClearPickedMaskIDs();
  edit.RequestMaskProbe(firstVoxel, 0.05f, MaskEditState::kProbeAndDelete);
  frame();
  EXPECT_EQ(edit.GetClearMaskID(), 3);
  frame();
  EXPECT_EQ(edit.GetClearMaskID(), 0);
  EXPECT_EQ(driver_->GetMaskIDCount(), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].flags, MaskEditState::kFlagMerge + 7);
  uint32_t first = 0;
  std::memcpy(&first, &sent[0].head[3], sizeof first);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(sent[1].flags, MaskEditState::kFlagClear + 3);
  EXPECT_EQ(sent[1].tail[15], 1.0f);  // an identity cube rotation

  ASSERT_TRUE(proofLog.EndSession(0));
  EXPECT_EQ(proofLog.GetTotalMerges(), 1);
  EXPECT_EQ(proofLog.GetTotalDeletes(), 1);
  EXPECT_EQ(proofLog.GetTotalAdds(), 0);
  std::ifstream file((folders.Documents() / "proof.csv").string());
  std::stringstream text;
  text << file.rdbuf();
  for (const char* record : {",MERGE,3,7\n", ",DELETE,3\n", ",TOTAL MERGE,1\n", ",TOTAL ADD,0\n"})
    EXPECT_NE(text.str().find(record), std::string::npos) << text.str();
}

TEST_F(OctreeDriverMaskTest, NextUnusedIdSkipsTheIdsTheRootHolds) {
  Open(0);
  driver_->AppendMaskBlock(0, 0);
  Raster root = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kMaskBlock));
  auto* voxels = reinterpret_cast<uint16_t*>(root.GetData());
  for (uint16_t id = 1; id <= 7; ++id) voxels[id * 3] = id;
  ASSERT_TRUE(driver_->GetMaskFile().WriteBlock(0, 0, root));
  EXPECT_EQ(driver_->GetNextUnusedMaskID(5), 8);  // the root is read from the file first
  EXPECT_EQ(driver_->GetMaskIDCount(), 7);
  EXPECT_EQ(driver_->GetNextUnusedMaskID(65535), 8);  // 0 wraps to 1, which is taken
  driver_->SetMultiplayerActive(true);
  EXPECT_EQ(driver_->GetNextUnusedMaskID(65534), 65535);
  EXPECT_EQ(driver_->GetNextUnusedMaskID(65535), 1);
}

TEST_F(OctreeDriverMaskTest, DemoModeWritesNothing) {
  ConfigManager::SetBoolVariable("demoMode", true);
  Open(1);
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "p.vqk"));
  driver_->ToggleMaskPreviewMode(true);
  renderer_.GetMaskEdit().RequestMaskStroke(glm::vec3(0.0f), 0.3f, false, 0);
  driver_->EditMaskBlock(0, Box(0));
  EXPECT_EQ(driver_->GetMaskFile().GetEntry(0, 0), 0u);
  driver_->OnDrawFinish();
  EXPECT_FALSE(driver_->HasMaskBlocksToSave());
  driver_->ToggleMaskPreviewMode(false);
  EXPECT_FALSE(boost::filesystem::exists(folder_ / "p.vqk"));
}

// A small project whose blocks are not a multiple of 4 voxels long on y:
// 24 x 20 x 12 voxels in four 12 x 10 x 12 blocks (K = 4, one level under
// the root), so its mask blocks are 12 x 12 x 12.
constexpr glm::ivec3 kSmallVolume(24, 20, 12);
constexpr glm::ivec3 kSmallBlock(12, 10, 12);

uint16_t LabelAt(const glm::ivec3& v) {
  return static_cast<uint16_t>(1 + v.x + kSmallVolume.x * (v.y + kSmallVolume.y * v.z));
}

class OctreeDriverUnevenMaskTest : public OctreeDriverMaskTest {
 protected:
  void OpenSmall() {
    ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(4, 1, 1);
    layout.blockSize = kSmallBlock;
    // Cubic voxels, 24 to the model unit, centred on the origin.
    const glm::vec3 half = glm::vec3(kSmallVolume) / (2.0f * kSmallVolume.x);
    Open(layout, OctreeBox{-half, half});
  }
  glm::vec3 Model(const glm::vec3& voxels) const { return volume_.min + voxels / float(kSmallVolume.x); }
  // The whole mask at full resolution, as the extractor and the statistics
  // read it.
  Raster ReadBack() {
    MaskOctreeRasterExtractor extractor(nullptr);
    return extractor.GetCustomBlock(ProjectIO::Project(project_), 0, 1, glm::vec3(0.0f), glm::vec3(kSmallVolume));
  }
  // One frame's block edits over the four leaves.
  void EditLeaves() {
    for (int64_t node = 1; node <= 4; ++node) driver_->EditMaskBlock(node, Box(node));
    driver_->OnDrawFinish();
  }
};

// A stroke painted on the GPU reads back where it was painted, on both
// sides of the blocks' seams.
TEST_F(OctreeDriverUnevenMaskTest, AStrokePaintedOnUnevenBlocksReadsBackWhereItWasPainted) {
  OpenSmall();
  driver_->ToggleMaskPreviewMode(true);
  MaskEditState& edit = renderer_.GetMaskEdit();
  edit.SetMaskID(5);
  const glm::vec3 centre(12.0f, 10.0f, 6.0f);  // the corner the four blocks share
  const float radius = 5.0f;
  edit.RequestMaskStroke(Model(centre), radius / kSmallVolume.x, false, 0);
  EditLeaves();
  driver_->SaveUpdatedMaskBlocks();
  ASSERT_FALSE(driver_->HasMaskBlocksToSave());
  driver_.reset();

  const Raster mask = ReadBack();
  ASSERT_EQ(mask.GetSize(), kSmallVolume);
  // A voxel reads a texel whose centre lies within 5/12 voxel of its own:
  // only voxels that close to the sphere's surface may go either way.
  int wrong = 0, painted = 0;
  for (int z = 0; z < kSmallVolume.z; ++z)
    for (int y = 0; y < kSmallVolume.y; ++y)
      for (int x = 0; x < kSmallVolume.x; ++x) {
        const float distance = glm::length(glm::vec3(x, y, z) + 0.5f - centre);
        const uint16_t id = At(mask, x, y, z);
        if (distance < radius - 0.5f) wrong += id != 5;
        if (distance > radius + 0.5f) wrong += id != 0;
        painted += id == 5;
      }
  EXPECT_EQ(wrong, 0);
  EXPECT_NEAR(painted, 524, 60);  // 4/3 pi 5^3
}

// Labels stored by the label conversion's writer read back voxel for
// voxel, the GPU finds each voxel's label at its centre, and a box
// rewritten through the extractor reads back in place.
TEST_F(OctreeDriverUnevenMaskTest, LabelsConvertedOnUnevenBlocksReadBackAndAreDrawnWhereTheyLie) {
  ProjectIO::MaskFileWriter writer;
  ASSERT_TRUE(writer.Create(folder_ / "p.vqk", 4, kSmallBlock, 1, 1));
  for (int64_t node = 1; node <= 4; ++node) {
    const glm::ivec3 origin = ProjectIO::PyramidNumbering::FullResolutionOffset(4, kSmallBlock, 1, node);
    Raster block = Raster::ConstructEmpty(Raster::R16, kSmallBlock);
    for (int z = 0; z < kSmallBlock.z; ++z)
      for (int y = 0; y < kSmallBlock.y; ++y)
        for (int x = 0; x < kSmallBlock.x; ++x)
          reinterpret_cast<uint16_t*>(block.GetScanLinePtr(y, z))[x] = LabelAt(origin + glm::ivec3(x, y, z));
    ASSERT_TRUE(writer.AppendBlock(0, node, block));
  }
  ASSERT_TRUE(writer.Finish());
  OpenSmall();
  auto wrongVoxels = [](const Raster& mask, const glm::ivec3& patchMin, const glm::ivec3& patchMax) {
    int wrong = 0;
    for (int z = 0; z < kSmallVolume.z; ++z)
      for (int y = 0; y < kSmallVolume.y; ++y)
        for (int x = 0; x < kSmallVolume.x; ++x) {
          const glm::ivec3 v(x, y, z);
          const bool patched = glm::all(glm::greaterThanEqual(v, patchMin)) && glm::all(glm::lessThan(v, patchMax));
          wrong += At(mask, x, y, z) != (patched ? 9 : LabelAt(v));
        }
    return wrong;
  };
  const Raster mask = ReadBack();
  ASSERT_EQ(mask.GetSize(), kSmallVolume);
  EXPECT_EQ(wrongVoxels(mask, glm::ivec3(0), glm::ivec3(0)), 0);

  driver_->ToggleMaskPreviewMode(true);
  MaskEditState& edit = renderer_.GetMaskEdit();
  // Last voxels of a block, first of the next, one inside each block.
  for (const glm::ivec3 voxel : {glm::ivec3(3, 9, 2), glm::ivec3(11, 10, 0), glm::ivec3(13, 19, 7), glm::ivec3(20, 5, 11),
                                 glm::ivec3(0, 0, 0)}) {
    SCOPED_TRACE(testing::Message() << voxel.x << "," << voxel.y << "," << voxel.z);
    edit.ClearPickedMaskIDs();
    // The first block a probe reaches answers it: only the voxel's own.
    const glm::vec3 centre = glm::vec3(voxel) + 0.5f;
    const int64_t node = ProjectIO::PyramidNumbering::NodeAtPoint(4, kSmallBlock, 1, centre);
    edit.RequestMaskProbe(Model(centre), 0.45f / kSmallVolume.x, MaskEditState::kPickFirst);
    driver_->EditMaskBlock(node, Box(node));
    driver_->OnDrawFinish();
    EXPECT_EQ(edit.GetFirstPickedMaskID(), LabelAt(voxel));
  }
  driver_.reset();

  // A 3-voxel cube across the seams of all four blocks.
  const glm::ivec3 patchMin(11, 9, 4);
  Raster patch = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3));
  auto* ids = reinterpret_cast<uint16_t*>(patch.GetData());
  std::fill(ids, ids + patch.GetLength() / 2, uint16_t{9});  // rows padded to 4 bytes included
  MaskOctreeRasterExtractor extractor(nullptr);
  std::set<uint64_t> changed;
  EXPECT_TRUE(extractor.PutCustomBlock(ProjectIO::Project(project_), nullptr, 0, 1, glm::vec3(patchMin), patch, changed));
  EXPECT_EQ(changed, (std::set<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(wrongVoxels(ReadBack(), patchMin, patchMin + 3), 0);
}

}  // namespace
