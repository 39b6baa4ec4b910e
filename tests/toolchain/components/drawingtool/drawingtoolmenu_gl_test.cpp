// The drawing tool's menu and cursor in a running application: both radios
// filled from the manager, the brush radio following the radial menu's
// Swap Brush, the colour radio of one hand following a choice in the other
// hand's menu, the plane cursor textured with the hand's brush, and the
// stroke in progress drawn where the tip went.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/aheadview.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

// Every test starts from an application running one drawing tool, with its menu handler cached and
// one frame already run. Tests change brush state in three ways: on the manager, through a menu
// action, or through the logic's SwapBrush. They then run a frame or an update and read the result
// back from the radios, the radial item or the renderer. State is kept per hand, so most calls
// pass the tool's GetIsRight flag.
class DrawingToolMenuGLTest : public testing_support::AnnotationToolApplication {
 protected:
  void SetUp() override {
    StartWith("DrawingTool");
    // A handler of another type casts to null. The assertion then ends SetUp, and gtest skips the
    // test body, so tests may use handler_ without a check.
    handler_ = dynamic_cast<DrawingToolMenuHandler*>(tool_->GetMenuHandler());
    ASSERT_NE(handler_, nullptr);
    // The swap item's first icon is read without a further frame, so this one has to fill it.
    rig_->Frame(0.02f);
  }
  DrawingManager& Manager() const { return *project_->GetDrawingManager(); }
  // Yields null both for a null child and for a child that is not a RadioButton, so callers assert
  // before they dereference.
  static RadioButton* Radio(GUIElement& menu, const char* name) {
    return dynamic_cast<RadioButton*>(menu.FindChild(name));
  }
  // The icon radial item 0 ("Up") shows; null when none.
  NQ::TexturePtr SwapItemIcon() const {
    const GUIElement* const root = tool_->GetComponent<RadialMenuComponent>()->GetMenuRoot();
    // The null test sits in the loop condition, so a tool whose menu has no root falls through to
    // the null return.
    for (size_t index = 0; root != nullptr && index < root->GetChildCount(); ++index) {
      GUIElement* const item = root->GetChild(index);
      // The item is matched by name, not by position. Its icon is the first texture of its first
      // child, so an "Up" item without children is passed over.
      if (item->GetName() != "Up" || item->GetChildCount() == 0) continue;
      const auto& material = item->GetChild(0)->GetRenderProxy().GetMaterial();
      if (material != nullptr && !material->GetTextures().empty()) return material->GetTextures()[0];
    }
    return nullptr;
  }

  DrawingToolMenuHandler* handler_ = nullptr;
};

TEST_F(DrawingToolMenuGLTest, TheRadiosStartFromTheManagerAndTheBrushRadioFollowsSwapBrush) {
  const bool hand = tool_->GetIsRight();
  // Set before the menu is loaded, so a selected index of 4 shows that LoadMenu took the value
  // from the manager.
  Manager().SetBrushColorIndex(4, hand);
  std::unique_ptr<GUIElement> menu = handler_->LoadMenu();
  ASSERT_TRUE(menu);
  RadioButton* const colours = Radio(*menu, "count_color_radio_button");
  RadioButton* const brush = Radio(*menu, "brush_radio_button");
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(colours->GetCount(), 7);
  EXPECT_EQ(colours->GetSelectedIndex(), 4);
  EXPECT_EQ(brush->GetCount(), 2);
  EXPECT_EQ(brush->GetSelectedIndex(), DrawingToolLogic::kCubeBrush) << "the manager's default";

  // Both choices come before a single frame, so the radio has to settle on the later one.
  Act("select_brush_type", "0");
  Act("select_brush_type", "1");
  rig_->Frame(0.02f);
  EXPECT_EQ(brush->GetSelectedIndex(), DrawingToolLogic::kCubeBrush);
  // This goes round the menu: nothing here touches the radio, so only the next frame's update can
  // move it to the other brush.
  tool_->GetComponent<DrawingToolLogic>()->SwapBrush();
  rig_->Frame(0.02f);
  EXPECT_EQ(brush->GetSelectedIndex(), DrawingToolLogic::kPlaneBrush) << "Plane again at the next update";
  // The test owns the menu while the handler keeps following its radios, so the handler has to let
  // go before the unique_ptr destroys them.
  handler_->ForgetMenu(menu.get());
}

TEST_F(DrawingToolMenuGLTest, AColourChosenInOneHandsMenuSelectsTheOtherHandsOwnSavedColour) {
  std::shared_ptr<Tool> left = app_.GetToolchain()->EquipToolOtherHand("DrawingTool");
  ASSERT_TRUE(left);
  auto* const leftHandler = dynamic_cast<DrawingToolMenuHandler*>(left->GetMenuHandler());
  ASSERT_NE(leftHandler, nullptr);
  // If both tools were on one hand, the test would compare that hand's colour with itself.
  ASSERT_NE(left->GetIsRight(), tool_->GetIsRight());
  // 5 differs from the 2 chosen below, so the left radio's index tells whose colour it took.
  Manager().SetChosenColorIndex(5, left->GetIsRight());
  std::unique_ptr<GUIElement> leftMenu = leftHandler->LoadMenu();
  ASSERT_TRUE(leftMenu);
  RadioButton* const leftColours = Radio(*leftMenu, "count_color_radio_button");
  ASSERT_NE(leftColours, nullptr);

  Act("select_count_color", "2");
  EXPECT_EQ(Manager().GetBrushColorIndex(tool_->GetIsRight()), 2);
  // Only the left handler is updated, with no full frame, so the change in its radio comes from
  // this call.
  leftHandler->Update(0.02f);
  EXPECT_EQ(leftColours->GetSelectedIndex(), 5) << "its own saved colour, not the other hand's choice";
  leftHandler->ForgetMenu(leftMenu.get());
}

TEST_F(DrawingToolMenuGLTest, ThePlaneCursorCarriesTheHandsBrushTexture) {
  const bool hand = tool_->GetIsRight();
  Manager().SetBrushType(DrawingToolLogic::kPlaneBrush, hand);
  Manager().SetBrushColorIndex(3, hand);
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  // Drops what the fixture's frame left in the renderer, so the three planes and entry 0 come from
  // the single logic update below.
  renderer.Clear(false);
  tool_->GetComponent<DrawingToolLogic>()->Update(0.0f);
  ASSERT_EQ(renderer.GetTextured(GeometryRenderer::Planes).size(), 3u);
  // Without this, two null textures would compare equal in the next check.
  ASSERT_NE(Manager().GetBrushTexture(hand), nullptr);
  EXPECT_EQ(renderer.GetTextured(GeometryRenderer::Planes)[0].texture, Manager().GetBrushTexture(hand));
}

TEST_F(DrawingToolMenuGLTest, TheSwapItemShowsTheHandsBrushFromTheFirstUpdateOn) {
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  // Icons are compared by pointer, so the test relies on the manager returning the same texture
  // object for the same name.
  const NQ::TexturePtr cube = textures.GetTexture("singleVolume.pvr", true);
  const NQ::TexturePtr plane = textures.GetTexture("stopIcon.pvr", true);
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(SwapItemIcon(), cube) << "the manager's default brush is the cube";
  tool_->GetComponent<DrawingToolLogic>()->SwapBrush();
  rig_->Frame(0.02f);
  EXPECT_EQ(SwapItemIcon(), plane);
}

TEST_F(DrawingToolMenuGLTest, TheStrokeInProgressIsDrawnAlongThePathOfTheTip) {
  const auto* const logic = tool_->GetComponent<DrawingToolLogic>();
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  // 41 frames carry the hand from x 0.3 to 0.4 in steps of 0.0025, with the trigger held
  // throughout.
  for (int frame = 0; frame <= 40; ++frame) {
    rig_->PoseHand(true, glm::vec3(0.3f + 0.0025f * frame, 0.0f, 1.1f));
    rig_->Frame(0.01f);
  }
  ASSERT_GT(logic->GetCurrentStroke().size(), 10u);
  // The tip has travelled 0.1 along x, so going back 0.05 from where it is now gives the middle of
  // the stroke.
  const glm::vec3 middle = logic->GetControllerTipPosition(tool_->GetController()) - glm::vec3(0.05f, 0.0f, 0.0f);
  const testing_support::AheadAndAside seen = testing_support::DrawAheadAndAside(
      64, middle - glm::vec3(0.0f, 0.5f, 0.0f), [this](NQ::Camera& camera) { Manager().Draw(camera); });
  EXPECT_FALSE(testing_support::IsClearedPixel(seen.ahead)) << "the stroke half way along";
  // Shows that the lit pixel ahead is the stroke and not a picture filled all over.
  EXPECT_TRUE(testing_support::IsClearedPixel(seen.aside));
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  // The frame after the release turns the stroke in progress into one finished drawing.
  rig_->Frame(0.01f);
  EXPECT_EQ(Manager().GetCurrentUserDrawings().size(), 1u);
}

}  // namespace
