// The controller button labels in a running application: the icon square
// on its button, the two-line action label rendered once per hand into a
// texture of the two colours, the state that rendering puts back, and
// which labels and icons a hand shows (none during a key-frame capture).
#include "toolchain/controllerlabel.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqtextengine/textengine.h"
#include "support/applicationgltest.h"
#include "support/glcallspy.h"
#include "support/glmexpect.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

class ControllerLabelGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function. Without this check the
    // lines below would use an application that may not have started.
    if (HasFatalFailure()) return;
    labels_ = app_.GetToolchain()->GetControllerLabel();
    ASSERT_NE(labels_, nullptr);
    tool_ = app_.GetToolchain()->GetToolSelector()->GetTool("transformTool");
    ASSERT_NE(tool_, nullptr);
    renderer_ = app_.GetCore()->GetGeometryRenderer();
    // Drops geometry queued during startup, so that the counts in the tests cover only what the
    // labels draw.
    renderer_->Clear(false);
    hand_ = std::make_shared<NQ::VR::FakeController>("right", 1);
    hand_->SetIsRightHand(true);
  }
  std::vector<glm::vec3> Positions() const {
    std::vector<glm::vec3> positions;
    for (const GeometryVertex& vertex : renderer_->GetVertices()) positions.push_back(vertex.position);
    return positions;
  }

  ControllerLabel* labels_ = nullptr;
  std::shared_ptr<Tool> tool_;
  GeometryRenderer* renderer_ = nullptr;
  std::shared_ptr<NQ::VR::FakeController> hand_;
};

TEST_F(ControllerLabelGLTest, AnIconIsATwelveMillimetreSquareTiltedOnItsButtonOffset) {
  // The desktop back end has no controller kind: icons use the "oculus" offsets.
  const glm::vec4* offset = labels_->GetConstants().FindConstant("oculus_r_menu_ref_offset");
  ASSERT_NE(offset, nullptr);
  labels_->DrawButtonIcon(hand_, *tool_, "menu");
  const std::vector<glm::vec3> corners = Positions();
  // Three corners describe the square: lower left, lower right and upper left.
  ASSERT_EQ(corners.size(), 3u);
  const float x = offset->x;
  const float y = offset->y;
  const float z = offset->z;
  const NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  // The half side is 0.006 m. Tilted by 50 degrees it splits into 0.006 * cos 50 = 0.0038567 in y
  // and 0.006 * sin 50 = 0.0045963 in z. The extra 0.0001 shifts the whole square along +y and -z.
  testing_support::ExpectNear(corners[0], world.TransformPoint(glm::vec3(x - 0.006f, y - 0.0038567258f + 0.0001f, z - 0.004596267f - 0.0001f)));
  testing_support::ExpectNear(corners[1], world.TransformPoint(glm::vec3(x + 0.006f, y - 0.0038567258f + 0.0001f, z - 0.004596267f - 0.0001f)));
  testing_support::ExpectNear(corners[2], world.TransformPoint(glm::vec3(x - 0.006f, y + 0.0038567258f + 0.0001f, z + 0.004596267f - 0.0001f)));
  // Each plane adds three entries, so a size of 3 in the other tests likewise means a single icon.
  EXPECT_EQ(renderer_->GetAlphaPlanes().size(), 3u) << "one plane, three corners";
}

TEST_F(ControllerLabelGLTest, AnActionLabelRendersOnceIntoTheTwoColoursAndPutsTheStateBack) {
  TextEngine& text = TextEngine::GetInstance();
  // The text engine is a singleton, so a screen size or DPI left over from label rendering would
  // affect text drawn elsewhere. Known values are set here to be compared afterwards.
  text.SetScreenSize(glm::ivec2(640, 480));
  text.SetDPI(96, 96);
  // An origin other than 0, 0 makes a viewport left over from drawing into the texture easy to
  // tell from the restored one.
  glViewport(3, 4, 200, 100);
  // Read rather than assumed to be 0, since the application may have its own framebuffer bound at
  // this point.
  GLint framebufferBefore = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferBefore);
  {
    // The spy lives only in this block, so texture names generated by the checks further down are
    // not counted.
    testing_support::GLCallSpy spy;
    // "face_str0": ("Press", "Switch Tool").
    labels_->DrawActionLabel(hand_, *tool_, "_face", 0, 0);
    // The same label in a second frame has to come from the cache and must not generate another
    // texture.
    labels_->DrawActionLabel(hand_, *tool_, "_face", 0, 0);
    EXPECT_EQ(spy.NamesGenerated(), 1) << "one texture for two frames";
  }
  EXPECT_EQ(labels_->GetCacheSize(true), 1u);
  EXPECT_EQ(labels_->GetCacheSize(false), 0u);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 200, 100}));
  // Starts at -1, so a query that wrote nothing could not pass as a match.
  GLint framebufferAfter = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAfter);
  EXPECT_EQ(framebufferAfter, framebufferBefore);
  EXPECT_EQ(text.GetScreenSize(), glm::ivec2(640, 480));
  EXPECT_EQ(text.GetDPI(), glm::ivec2(96, 96));

  const auto& rounded = renderer_->GetTextured(GeometryRenderer::RoundedPlanes);
  // Both calls draw their plane although only the first renders the texture: 2 * 3 = 6 entries.
  // Entries 0 and 3 are the first corners of the two planes.
  ASSERT_EQ(rounded.size(), 6u) << "two planes of three corners";
  ASSERT_EQ(rounded[0].texture, rounded[3].texture);
  EXPECT_EQ(rounded[0].pixels.x, ControllerLabel::kLabelWidth);
  EXPECT_EQ(rounded[0].pixels.y, ControllerLabel::kLabelHeight);
  std::vector<uint8_t> pixels(ControllerLabel::kLabelWidth * ControllerLabel::kLabelHeight * 4);
  // glGetTexImage reads the texture bound to the active unit, so the label's texture has to be
  // bound first.
  rounded[0].texture->Bind(0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  rounded[0].texture->Unbind();
  // Rows from the bottom: the action's colour above the middle, the
  // description's below it, each somewhere in its half.
  const auto halfHas = [&pixels](bool upper, uint8_t r, uint8_t g, uint8_t b) {
    const int half = ControllerLabel::kLabelHeight / 2;
    // glGetTexImage returns the bottom row first, so the upper half runs from the middle row to
    // the last and the lower half from row 0 up to the middle.
    for (int row = upper ? half : 0; row < (upper ? ControllerLabel::kLabelHeight : half); ++row)
      for (int column = 0; column < ControllerLabel::kLabelWidth; ++column) {
        const uint8_t* p = &pixels[(row * ControllerLabel::kLabelWidth + column) * 4];
        // The match is exact and ignores alpha. Pixels blended at the edge of a letter do not
        // count, but one fully covered pixel is enough.
        if (p[0] == r && p[1] == g && p[2] == b) return true;
      }
    return false;
  };
  EXPECT_TRUE(halfHas(true, 0xE1, 0xE0, 0xE0)) << "the action";
  EXPECT_TRUE(halfHas(false, 0xC1, 0xC3, 0xC7)) << "the description";
  // Finding both colours would not show that the lines keep apart; this rules out the description
  // reaching into the action's half.
  EXPECT_FALSE(halfHas(true, 0xC1, 0xC3, 0xC7));
}

TEST_F(ControllerLabelGLTest, WithLabelsOffOnlyTheIconsShowAndAToolSwitchEmptiesOnlyThatHandsCache) {
  ConfigManager::SetBoolVariable("showButtonLabels", false);
  labels_->Update(hand_, *tool_);
  EXPECT_EQ(renderer_->GetAlphaPlanes().size(), 3u) << "the menu icon";
  EXPECT_TRUE(renderer_->GetTextured(GeometryRenderer::Billboards).empty());

  auto left = std::make_shared<NQ::VR::FakeController>("left", 2);
  const std::shared_ptr<Tool> leftTool = app_.GetToolchain()->GetToolSelector()->GetOtherHandTool("transformTool");
  ASSERT_NE(leftTool, nullptr);
  // Drawn directly, so each hand has a label to cache even though showButtonLabels is off and
  // Update draws none.
  labels_->DrawActionLabel(hand_, *tool_, "_face", 0, 0);
  labels_->DrawActionLabel(left, *leftTool, "_face", 0, 0);
  // Gives the left hand a current tool, so that the next Update, with the cutplane, is a change of
  // tool for that hand.
  labels_->Update(left, *leftTool);
  EXPECT_EQ(labels_->GetCacheSize(true), 1u);
  const std::shared_ptr<Tool> cutplane = app_.GetToolchain()->GetToolSelector()->GetOtherHandTool("CutplaneTool");
  ASSERT_NE(cutplane, nullptr);
  labels_->Update(left, *cutplane);
  EXPECT_EQ(labels_->GetCacheSize(false), 0u) << "the left hand's tool changed";
  // The right hand's label was cached before the left hand switched and has to survive it.
  EXPECT_EQ(labels_->GetCacheSize(true), 1u);

  ConfigManager::SetBoolVariable("showButtonLabels", true);
  // The renderer's lists grow with every Update. Without clearing, the four labels would be added
  // to what was drawn before, and the same goes for the next count.
  renderer_->Clear(false);
  labels_->Update(hand_, *tool_);
  EXPECT_EQ(renderer_->GetTextured(GeometryRenderer::Billboards).size(), 4u) << "menu, grip, trigger, dial";
  ConfigManager::SetBoolVariable("demoMode", true);
  renderer_->Clear(false);
  labels_->Update(hand_, *tool_);
  EXPECT_EQ(renderer_->GetTextured(GeometryRenderer::Billboards).size(), 3u) << "Teleport hides in demo mode";
  // The setting belongs to the configuration and not to the fixture, so it is switched back by
  // hand.
  ConfigManager::SetBoolVariable("demoMode", false);
}

// A video or its preview captured from the key frames shows the scene
// without the controllers' labels and icons; both come back once the
// capture ends.
TEST_F(ControllerLabelGLTest, AKeyFrameCaptureOfAVideoOrItsPreviewHidesLabelsAndIcons) {
  KeyFrameManager& keyFrames = *app_.GetCore()->GetKeyFrameManager();
  ConfigManager::SetBoolVariable("showButtonLabels", true);
  struct Case {
    const char* name;
    bool video;
    bool preview;
  };
  // Each case sets one flag and leaves the other false, so either flag has to be enough to hide
  // everything.
  for (const Case c : {Case{"video", true, false}, Case{"preview", false, true}}) {
    keyFrames.SetIsCapturing(c.video);
    keyFrames.SetIsCapturingPreview(c.preview);
    renderer_->Clear(false);
    labels_->Update(hand_, *tool_);
    EXPECT_TRUE(renderer_->GetTextured(GeometryRenderer::Billboards).empty()) << c.name;
    EXPECT_TRUE(renderer_->GetAlphaPlanes().empty()) << c.name;
  }
  // The last case leaves the preview flag set. Both are cleared to show that labels and icons
  // return with the next Update.
  keyFrames.SetIsCapturing(false);
  keyFrames.SetIsCapturingPreview(false);
  renderer_->Clear(false);
  labels_->Update(hand_, *tool_);
  EXPECT_EQ(renderer_->GetTextured(GeometryRenderer::Billboards).size(), 4u) << "menu, grip, trigger, dial";
  EXPECT_EQ(renderer_->GetAlphaPlanes().size(), 3u) << "the menu icon";
}

TEST_F(ControllerLabelGLTest, AnOpenRadialMenuShowsItsNineItemNamesInsteadOfTheButtonLabelsButKeepsTheIcons) {
  const std::shared_ptr<Tool> counting = app_.GetToolchain()->GetToolSelector()->GetTool("CountingTool");
  ASSERT_NE(counting, nullptr);
  auto* menu = counting->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  // Runs up to and including Center, so all nine items get a name. The count of nine below relies
  // on it, since an item without a label draws nothing.
  for (int item = RadialDirection::Up; item <= RadialDirection::Center; ++item)
    menu->SetItemLabel(item, RadialDirectionName(item));
  VirtualDisplay& display = *app_.GetCore()->GetVirtualDisplay();
  display.SetControllers(hand_, nullptr);
  // hand_ was handed over as the right controller, so the right radial view is the one to open.
  display.SetViewVisible(VirtualDisplay::kRightRadial, true);
  ConfigManager::SetBoolVariable("showButtonLabels", true);
  labels_->Update(hand_, *counting);
  EXPECT_EQ(renderer_->GetTextured(GeometryRenderer::Billboards).size(), 9u) << "the nine items, no button labels";
  EXPECT_TRUE(renderer_->GetIndices(GeometryRenderer::GlowLines).empty()) << "no leader lines";
  EXPECT_EQ(renderer_->GetAlphaPlanes().size(), 3u) << "the menu icon";

  // An empty string takes the label away again, leaving 9 - 1 = 8 names.
  menu->SetItemLabel(RadialDirection::Left, "");
  renderer_->Clear(false);
  labels_->Update(hand_, *counting);
  EXPECT_EQ(renderer_->GetTextured(GeometryRenderer::Billboards).size(), 8u) << "an unlabelled item draws nothing";
  // Closes the view and takes the test's controller out of the display before the fixture is torn
  // down.
  display.SetViewVisible(VirtualDisplay::kRightRadial, false);
  display.SetControllers(nullptr, nullptr);
}

}  // namespace
