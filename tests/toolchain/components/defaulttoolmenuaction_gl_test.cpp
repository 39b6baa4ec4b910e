// The menu action's button callouts in a running application: a line from
// the button to a label point beside it, towards the viewer and above it,
// with the label's billboard there.
#include "toolchain/components/defaulttoolmenuaction.h"

#include <gtest/gtest.h>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "support/applicationgltest.h"
#include "support/glmexpect.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

class MenuActionCalloutTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    if (HasFatalFailure()) return;
    tool_ = app_.GetToolchain()->GetToolSelector()->GetTool("transformTool");
    ASSERT_NE(tool_, nullptr);
    action_ = tool_->GetComponent<DefaultToolMenuAction>();
    ASSERT_NE(action_, nullptr);
    renderer_ = app_.GetCore()->GetGeometryRenderer();
    renderer_->Clear(false);
  }

  std::shared_ptr<Tool> tool_;
  DefaultToolMenuAction* action_ = nullptr;
  GeometryRenderer* renderer_ = nullptr;
};

TEST_F(MenuActionCalloutTest, ACalloutJoinsTheButtonToItsLabelBesideItTowardsTheViewerAndAbove) {
  // The tracking space turned a quarter about z and moved: the controller
  // at tracking (1, 0, 0) is at world (2, 3, 0), turned with the space.
  NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  world.SetRotation(1.5707964f);
  world.SetPosition(glm::vec3(2.0f, 2.0f, 0.0f));
  // The head at tracking (1, 1, 0): world (1, 3, 0), straight along -x.
  world.SetHeadPosition(glm::vec3(1.0f, 1.0f, 0.0f));
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
  controller->SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::ivec4 colour(80, 90, 100, 255);
  action_->DrawButtonCallout(controller, glm::vec3(0.1f, 0.0f, 0.2f), "Trigger button", {350, 70}, colour);

  const std::vector<GeometryVertex>& vertices = renderer_->GetVertices();
  ASSERT_EQ(vertices.size(), 3u);
  // The offset turns with the space: (0.1, 0, 0.2) is world (0, 0.1, 0.2).
  const glm::vec3 anchor(2.0f, 3.1f, 0.2f);
  // Towards the head (-1, 0, 0); beside it (0, -1, 0); plus 0.05 up.
  const glm::vec3 label = anchor + glm::vec3(-0.05f, -0.07f, 0.05f);
  testing_support::ExpectNear(vertices[0].position, anchor);
  testing_support::ExpectNear(vertices[1].position, label);
  EXPECT_FLOAT_EQ(vertices[0].size, 0.003f);
  EXPECT_EQ(vertices[0].color, ToGeometryColor(colour));
  EXPECT_EQ(vertices[1].color, ToGeometryColor(colour));
  EXPECT_EQ(vertices[2].color, ToGeometryColor(glm::ivec4(255)));
  EXPECT_EQ(renderer_->GetIndices(GeometryRenderer::GlowLines).size(), 2u);
  EXPECT_EQ(renderer_->GetIndices(GeometryRenderer::GlowPoints).size(), 2u);
  // The billboard sits at the label point, untinted, with the label's texture.
  testing_support::ExpectNear(vertices[2].position, label);
  EXPECT_FLOAT_EQ(vertices[2].size, 0.0005f);
  const std::vector<TexturedPrimitive>& billboards = renderer_->GetTextured(GeometryRenderer::Billboards);
  ASSERT_EQ(billboards.size(), 1u);
  EXPECT_EQ(billboards[0].vertex, 2u);
  ASSERT_NE(billboards[0].texture, nullptr);
  EXPECT_EQ(billboards[0].pixels, glm::ivec4(350, 70, 175, 35));
}

}  // namespace
