// The ROI tool in a running application on Mesa under Xvfb: the tablet
// readout's swatch in the current mask's colour, the six-item menu that
// the touchpad opens, a held brush painting about its sphere of the
// current mask, which the grip erases again, and a new mask's id taken
// from what the root mask block leaves free.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "scene/hud.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectcreation.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/aheadview.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/hudtextpanel.h"
#include "support/logcapture.h"
#include "support/readoutpixels.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "vqapplication.h"

namespace {

constexpr float kRoiGlScale = 0.0125f;

class RoiToolGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    // The application's frame polls its own back end: the rig's becomes it,
    // so that the hands' poses reach the tools.
    app_.SetVR(rig_->GetBackend());
    project_ = new VoxelProject(app_.GetCore());
    project_->Init();
    project_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "roigl", 1).c_str(), false,
                              false);
    app_.GetCore()->SetProject(project_);
    tool_ = app_.GetToolchain()->EquipTool("RoiTool");
    ASSERT_TRUE(tool_);
    logic_ = GetRoiToolLogic(tool_.get());
    scene_ = dynamic_cast<RoiToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    project_->GetTransformation()->SetScale(kRoiGlScale);  // 0.0125 m per voxel
  }
  void TearDown() override {
    app_.SetVR(nullptr);  // the rig's back end reads the rig's runtime
    rig_.reset();
    app_.Free();
  }
  void Frame() {
    rig_->Frame(0.02f);
    app_.Update(0.02f);
    app_.DrawAll();
  }
  // A quick ROI, locked, over the whole volume centred on the tip, with
  // mask 7 current and the brush at `steps`; the brush radius in voxels.
  float LockAndCentre(int steps) {
    if (!project_->GetROIManager()->GetIsRoiDrawn()) {
      rig_->Press(true, NQ::OpenVR::kAxis1Button);
      Frame();
      rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
      Frame();
      logic_->SetRoiLocked(true);
    }
    ROIManager& roi = *project_->GetROIManager();
    EXPECT_TRUE(roi.GetLocked());
    EXPECT_FALSE(roi.GetIsResizingMaskOctree());
    project_->GetTransformation()->SetPosition(logic_->GetControllerTipPosition(tool_->GetController()));
    roi.SetRoiBB(glm::vec3(-4.0f), glm::vec3(4.0f), true);
    project_->GetOctree()->ToggleMaskPreviewMode(true);
    project_->SetMaskID(7, false);
    logic_->SetBrushSize(steps);
    return logic_->GetBrushRadius() / kRoiGlScale;
  }
  // One frame with the trigger held (and the grip with `erase`).
  void PaintOnce(bool erase) {
    if (erase) rig_->Press(true, NQ::OpenVR::kGripButton);
    rig_->Press(true, NQ::OpenVR::kAxis1Button);
    rig_->Frame(0.02f);
    ApplyPendingStroke();
    rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
    if (erase) rig_->Unpress(true, NQ::OpenVR::kGripButton);
    rig_->Frame(0.02f);
  }
  int FinestLevel() const {
    const OctreeTree& tree = project_->GetOctree()->GetTree();
    int finest = 0;
    for (int64_t node = 0; node < tree.GetNodeCount(); ++node) finest = std::max(finest, tree.LevelOf(node));
    return finest;
  }
  void ApplyPendingStroke() {
    OctreeDriver& driver = *project_->GetOctree();
    const OctreeTree& tree = driver.GetTree();
    for (int64_t node = 0; node < tree.GetNodeCount(); ++node)
      if (tree.LevelOf(node) == FinestLevel()) driver.EditMaskBlock(node, tree.NodeBox(driver.GetRootBox(), node));
    driver.OnDrawFinish();
  }
  // Voxels holding `id` in the mask blocks of the finest level.
  int FinestMaskVoxelsOf(uint16_t id) const {
    const OctreeDriver& driver = *project_->GetOctree();
    const OctreeTree& tree = driver.GetTree();
    int count = 0;
    for (int64_t node = 0; node < tree.GetNodeCount(); ++node) {
      const VolumeTexture* const texture = driver.GetMaskTexture(node);
      if (tree.LevelOf(node) != FinestLevel() || texture == nullptr || !texture->IsValid()) continue;
      const glm::ivec3 size = texture->GetSize();
      std::vector<uint16_t> voxels(static_cast<size_t>(size.x) * size.y * size.z);
      glGetTextureImage(texture->GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                        static_cast<GLsizei>(voxels.size() * sizeof(uint16_t)), voxels.data());
      for (uint16_t voxel : voxels) count += voxel == id;
    }
    return count;
  }
  int ReadoutPixelsOf(const glm::ivec3& colour) const {
    return testing_support::CountReadoutPixels(scene_->GetReadout(), colour);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  testing_support::TempFolder folder_;
  vqApplication app_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  VoxelProject* project_ = nullptr;
  RoiToolLogic* logic_ = nullptr;
  RoiToolScene* scene_ = nullptr;
};

// A converted project of the sample volume of `size` in `folder`/`name`;
// its file's path.
std::string ConvertSampleProject(const boost::filesystem::path& folder, const std::string& name,
                                 const glm::ivec3& size) {
  ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
  ConversionDriver driver;
  driver.SetInput(OpenSampleVolume(size));
  driver.SetOutput(created);
  EXPECT_TRUE(driver.Start()) << driver.GetLastError();
  created.Close();
  return (folder / name / (name + ".vqg")).string();
}

glm::ivec3 HexColour(const std::string& hex) {
  const unsigned long value = std::stoul(hex.substr(0, 6), nullptr, 16);
  return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)};
}

// The mode icon lies beside the controller's tip, 5 cm a side, and reads
// as it was drawn seen from above the controller with its forward (-z) up
// the picture: the icon's top row along the edge nearer the tip, its left
// column on the side nearer the controller, every texel where the upright
// icon has it (not turned on its side, not mirrored, and not tinted away).
TEST_F(RoiToolGLTest, TheModeIconReadsUprightSeenFromAboveTheController) {
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  renderer.Clear(false);
  rig_->Frame(0.02f);
  const char* const name = RoiToolLogic::ModeIconName(logic_->GetSceneMode());
  ASSERT_NE(name, nullptr) << "mode " << logic_->GetSceneMode();
  const NQ::TexturePtr icon = NQ::TextureManager::GetInstance().GetTexture(name, false);
  // GL row 0 of a texture file is its top row.
  const testing_support::GLPixels texels = testing_support::GLPixels::OfTexture(icon->GetId(), 64, 64);
  const glm::mat4 pose = logic_->GetControllerWorldMatrix(tool_->GetController());
  const glm::vec3 tip = logic_->GetControllerTipPosition(tool_->GetController());
  const glm::vec3 corner = RoiToolLogic::ModeIconCorner(pose, tip, ConfigManager::GetBoolVariable("showButtonLabels"));
  const glm::vec3 across = 0.05f * glm::vec3(pose[0]);
  const glm::vec3 down = 0.05f * glm::vec3(pose[2]);
  const glm::vec3 up = glm::normalize(glm::vec3(pose[1]));
  testing_support::AheadView view(128, 40.0f);
  view.Aim(corner + 0.5f * (across + down) + 0.15f * up, -up, -glm::normalize(down));
  view.Begin();
  renderer.Draw(view.Camera(), glm::mat4(1.0f));
  const testing_support::GLPixels picture = view.End();
  const testing_support::TexelMatch match =
      testing_support::MatchTexels(view, picture, texels, corner, across, down, 4);
  EXPECT_GT(match.bright, 10) << name;
  EXPECT_LT(match.mismatched, match.checked / 20) << name << ": " << match.mismatched << " of " << match.checked;
}

TEST_F(RoiToolGLTest, TheReadoutShowsTheMasksSwatchOnlyWhileTheLockedRoiIsAskedFor) {
  ROIManager& roi = *project_->GetROIManager();
  roi.SetRoiBB(glm::vec3(-1.0f), glm::vec3(1.0f), true);
  roi.SetIsRoiDrawn(true);
  roi.SetLocked(true);
  project_->SetMaskID(25, false);
  const std::string hex = roi.GetMaskColorHexStringByID(25);
  ASSERT_FALSE(hex.empty());
  const glm::ivec3 swatch = HexColour(hex);
  scene_->RefreshReadout(true, false);
  Frame();
  EXPECT_GT(ReadoutPixelsOf(swatch), 20);
  scene_->RefreshReadout(false, false);
  Frame();
  EXPECT_EQ(ReadoutPixelsOf(swatch), 0);
}

TEST_F(RoiToolGLTest, TheTouchpadOpensTheSixItemMenuWithTheLockItemOfAQuickRoi) {
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  Frame();
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  Frame();
  rig_->Press(true, NQ::OpenVR::kAxis0Button);
  Frame();
  HexaRadialMenuComponent* const menu = GetHexaRadialMenuComponent(tool_.get());
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->GetItemLabel(RoiToolLogic::kItemRight), "Lock ROI");
  EXPECT_EQ(menu->GetItemLabel(RoiToolLogic::kItemLeft), "Deactivate ROI");
}

// The strokes the held trigger requests are applied by the project's
// driver to every block of the finest level, as its drawing would.
TEST_F(RoiToolGLTest, AHeldBrushPaintsAboutItsSphereOfTheCurrentMaskAndTheGripErasesIt) {
  const float radius = LockAndCentre(10);  // 0.04 m: 3.2 voxels
  PaintOnce(false);
  const float sphere = 4.0f / 3.0f * glm::pi<float>() * radius * radius * radius;
  EXPECT_NEAR(static_cast<float>(FinestMaskVoxelsOf(7)), sphere, 0.1f * sphere);
  PaintOnce(true);
  EXPECT_EQ(FinestMaskVoxelsOf(7), 0);
}

TEST_F(RoiToolGLTest, ACubeBrushPaintsTheCubeOfItsRadiusNotTheSphere) {
  ConfigManager::SetIntVariable("ROIBrushType", 1);
  LockAndCentre(10);
  PaintOnce(false);
  // Square to the volume: the voxel centres within 3.2 of the tip along
  // each axis, 6 x 6 x 6, where the sphere paints about 137.
  EXPECT_EQ(FinestMaskVoxelsOf(7), 216);
  PaintOnce(true);
  EXPECT_EQ(FinestMaskVoxelsOf(7), 0);
  ConfigManager::ResetVariable("ROIBrushType");
}

TEST_F(RoiToolGLTest, ACubeBrushTurnsWithTheController) {
  ConfigManager::SetIntVariable("ROIBrushType", 1);
  // A quarter turn's half about the vertical: the cube's corners swing out
  // of the 8-voxel volume's corners and its faces' middles reach further.
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f), glm::rotate(glm::mat4(1.0f), glm::pi<float>() / 4.0f, glm::vec3(0, 0, 1)));
  Frame();
  LockAndCentre(10);
  PaintOnce(false);
  // Voxel centres (x, y) within 3.2 of the tip in the turned frame: 40 per
  // layer instead of the square's 36, six layers.
  EXPECT_EQ(FinestMaskVoxelsOf(7), 240);
  ConfigManager::ResetVariable("ROIBrushType");
}

TEST_F(RoiToolGLTest, TheDeleteModeWarnsOnceAndALockRefusedWhileABlockSavesSaysWhy) {
  std::vector<std::string> texts;
  app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&texts));
  LockAndCentre(10);
  ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
  // The radial item under the thumb, chosen by a touchpad click.
  const auto choose = [&](const glm::vec2& thumb) {
    rig_->SetStick(true, thumb);
    rig_->Press(true, NQ::OpenVR::kAxis0Button);
    Frame();
    rig_->Unpress(true, NQ::OpenVR::kAxis0Button);
    Frame();
  };
  const glm::vec2 downLeft(-0.3f, -0.9f), upRight(0.3f, 0.9f);
  const std::string warning = "This mode deletes entire masks; this cannot be undone.";
  choose(downLeft);
  ASSERT_EQ(project_->GetROIManager()->GetMaskEditMode(), RoiToolLogic::kDeleteMode);
  choose(upRight);
  ASSERT_EQ(project_->GetROIManager()->GetMaskEditMode(), RoiToolLogic::kPaintMode);
  choose(downLeft);
  ASSERT_EQ(project_->GetROIManager()->GetMaskEditMode(), RoiToolLogic::kDeleteMode);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), warning), 1) << "once per tool";

  logic_->SetRoiLocked(false);
  project_->GetOctree()->SetIsSavingMaskBlock(true);
  texts.clear();
  logic_->SetRoiLocked(true);
  EXPECT_TRUE(project_->GetROIManager()->GetIsResizingMaskOctree()) << "stays unlocked";
  EXPECT_EQ(texts, std::vector<std::string>{"Saving mask blocks; please wait and try again soon."});
  project_->GetOctree()->SetIsSavingMaskBlock(false);
}

// Every id from 1 to 65,535 fits in a root block of 65,536 voxels: a
// 128 x 128 x 16 volume's root is 64 x 64 x 16. With one id missing from
// it, a new mask takes that id; with none missing, the tool says so and
// the current mask stays.
TEST_F(RoiToolGLTest, ANewMaskTakesTheIdTheRootLacksAndWithEveryIdTakenSaysSoAndKeepsTheMask) {
  project_ = new VoxelProject(app_.GetCore());
  project_->Init();
  project_->OpenProjectFile(ConvertSampleProject(folder_.Path(), "allids", {128, 128, 16}).c_str(), false, false);
  app_.GetCore()->SetProject(project_);
  OctreeDriver& driver = *project_->GetOctree();
  const glm::ivec3 root = driver.GetMaskFile().GetPaddedBlockSize();
  ASSERT_EQ(root, glm::ivec3(64, 64, 16));
  // The root's voxels hold the ids 1 to 65,535 once each (and one 0),
  // less `missing`.
  const auto storeRoot = [&](uint16_t missing) {
    Raster raster = Raster::ConstructEmpty(Raster::R16, root);
    auto* const voxels = reinterpret_cast<uint16_t*>(raster.GetData());
    for (size_t voxel = 0; voxel < 65536; ++voxel) voxels[voxel] = static_cast<uint16_t>(voxel);
    voxels[missing] = 0;
    ProjectIO::MaskFile& file = driver.GetMaskFile();
    if (!file.HasRecord(0, 0)) file.AppendBlock(0, 0);
    ASSERT_TRUE(file.WriteBlock(0, 0, raster));
    driver.LoadMaskBlocks({0});
  };
  std::vector<std::string> texts;
  app_.GetCore()->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&texts));
  ROIManager& roi = *project_->GetROIManager();
  project_->SetMaskID(3, false);
  storeRoot(40000);
  logic_->NewMask();
  EXPECT_EQ(roi.GetMaskID(), 40000);
  EXPECT_TRUE(texts.empty());
  storeRoot(0);
  logic_->NewMask();
  EXPECT_EQ(roi.GetMaskID(), 40000);
  EXPECT_EQ(texts, std::vector<std::string>{"No unused masks found."});
}

}  // namespace
