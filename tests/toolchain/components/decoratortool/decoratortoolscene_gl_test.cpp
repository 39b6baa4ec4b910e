// The decorator's arrow preview as the geometry programs draw it: a
// translucent arrow in the scene's colour from the anchored start to the
// tip, and nothing beside it.
#include "toolchain/components/decoratortool/decoratortoolscene.h"

#include <gtest/gtest.h>

#include <memory>

#include <glm/vec3.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/geometrypicture.h"
#include "support/headsetrig.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// The fixture runs a headset rig with the decorator tool, moves the right hand until its tip
// reaches chosen points, and reads pixels of the preview drawn between them. The picture is
// prepared before the rig starts, and scene_ is a raw pointer taken from the equipped tool_.
// PutTipAt carries the hand's position from call to call in hand_.
class DecoratorPreviewGLTest : public testing_support::GeometryPictureTest {
 protected:
  void SetUp() override {
    PreparePicture(128, 0.05f);
    testing_support::UseArchiveResourceFolders();
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC");
    testing_support::StartHeadsetWithProject(*rig_, 1.0f);
    tool_ = rig_->GetToolchain().EquipTool("DecoratorTool");
    ASSERT_TRUE(tool_);
    scene_ = dynamic_cast<DecoratorToolScene*>(tool_->GetScene());
    ASSERT_NE(scene_, nullptr);
    rig_->Frame(0.02f);
  }
  void TearDown() override {
    tool_.reset();
    rig_.reset();
    // These managers are singletons that outlive the fixture, so a root path left in them would
    // carry over into later tests.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  // Poses the right hand so that its tip lands on `tip` (room space).
  glm::vec3 PutTipAt(const glm::vec3& tip) {
    // The tip sits at an offset from the hand, so the hand moves by what the tip still lacks: a
    // tip at x 0.3 wanted at -0.12 shifts hand_ by -0.42. The tip is measured again after the
    // frame, so callers work with the point reached.
    const glm::vec3 now = scene_->GetControllerTipPosition(rig_->GetToolchain().GetRightController());
    hand_ += tip - now;
    rig_->PoseHand(true, hand_);
    rig_->Frame(0.0f);
    return scene_->GetControllerTipPosition(rig_->GetToolchain().GetRightController());
  }

  std::unique_ptr<testing_support::HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  DecoratorToolScene* scene_ = nullptr;
  // The first shift lands on its target only if this equals the hand's position at that moment.
  glm::vec3 hand_{0.3f, 0.0f, 1.1f};
};

TEST_F(DecoratorPreviewGLTest, TheArrowPreviewIsDrawnTranslucentInTheColourBetweenStartAndTip) {
  const glm::vec3 start = PutTipAt(glm::vec3(-0.12f, 0.5f, 0.0f));
  scene_->SetArrowAnchor();
  scene_->SetAnchorScale(1.0f);
  const glm::vec3 tip = PutTipAt(glm::vec3(0.12f, 0.5f, 0.0f));
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Drops geometry left from the earlier frames, so the picture shows what this one Update adds.
  renderer.Clear(false);
  scene_->Update(0.0f);
  DrawPicture(renderer, glm::mat4(1.0f));
  // With x running from -0.12 to 0.12, this samples near -0.04, and the shaft check below near
  // 0.05.
  const Pixel head = PixelAt(start + (tip - start) * 0.33f);
  EXPECT_GT(head[0], 40) << "red, translucent";
  EXPECT_LT(head[0], 250);
  EXPECT_LT(head[1], 20);
  EXPECT_FALSE(IsBlack(PixelAt(start + (tip - start) * 0.7f))) << "the shaft";
  EXPECT_TRUE(IsBlack(PixelAt(start + glm::vec3(0.0f, 0.0f, 0.1f)))) << "nothing above the arrow";
}

}  // namespace
