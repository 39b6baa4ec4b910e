// The DVID slice and multivariate data tools on a headset without a main
// project: the slice tool is not dimmed, its trigger release is not
// consumed and requests nothing, while the scatterplot tool is dimmed.
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"

#include <gtest/gtest.h>

#include <memory>

#include "core.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// Builds the rig in SetUp rather than as a plain member, so each test gets its own Core and
// toolchain.
class SliceToolWithoutProjectTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC");
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // Both tools' answers depend on there being no project. A fatal failure here makes gtest skip
    // the test body.
    ASSERT_EQ(rig_->GetCore().GetProject(), nullptr);
  }
  // The three loaders are singletons that outlive the fixture, so a root path left set would carry
  // over into later tests of the same binary.
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }

  std::unique_ptr<testing_support::HeadsetRig> rig_;
};

TEST_F(SliceToolWithoutProjectTest, TheSliceToolIsAvailableButIdleAndTheScatterplotToolIsDimmed) {
  const std::shared_ptr<Tool> slice = rig_->GetToolchain().EquipTool("DVIDSliceTool");
  ASSERT_TRUE(slice);
  auto* const logic = slice->GetComponent<DVIDSliceToolLogic>();
  ASSERT_NE(logic, nullptr);
  EXPECT_FALSE(logic->IsUnavailable());
  const NQ::VR::IControllerPtr hand = rig_->GetToolchain().GetRightController();
  // Without a project the press is still consumed (true), while the release of the same trigger is
  // not (false). The update between them gives the logic one frame with the trigger held.
  EXPECT_TRUE(logic->OnButtonPress(hand, nullptr, NQ::VR::IController::Trigger));
  logic->Update(0.02f);
  EXPECT_FALSE(logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Trigger));
  EXPECT_FALSE(logic->OnButtonUnpress(hand, nullptr, NQ::VR::IController::Touchpad));

  // The slice variable still holds the first tool, so equipping another one does not destroy it
  // here.
  const std::shared_ptr<Tool> plots = rig_->GetToolchain().EquipTool("MultivariateDataTool");
  ASSERT_TRUE(plots);
  auto* const plotLogic = plots->GetComponent<MultivariateDataToolLogic>();
  ASSERT_NE(plotLogic, nullptr);
  EXPECT_TRUE(plotLogic->IsUnavailable());
  // The result false means that the dimmed tool leaves the touchpad press unconsumed.
  EXPECT_FALSE(plotLogic->OnButtonPress(hand, nullptr, NQ::VR::IController::Touchpad));
}

}  // namespace
