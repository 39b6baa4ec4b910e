// The ROI tool in a running application on Mesa under Xvfb: the tablet
// readout's swatch in the current mask's colour, and the six-item menu
// that the touchpad opens.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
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
    // The tip at the project's origin, 0.0125 m per voxel.
    ITransformation& transformation = *project_->GetTransformation();
    transformation.SetScale(kRoiGlScale);
    transformation.SetPosition(logic_->GetControllerTipPosition(tool_->GetController()));
  }
  void TearDown() override {
    rig_.reset();
    app_.Free();
  }
  void Frame() {
    rig_->Frame(0.02f);
    app_.Update(0.02f);
    app_.DrawAll();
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

glm::ivec3 HexColour(const std::string& hex) {
  const unsigned long value = std::stoul(hex.substr(0, 6), nullptr, 16);
  return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF)};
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

}  // namespace
