// The HUD's panel over a GUI tree: elements found by name at any depth,
// label texts, anchors the HUD sets whether or not the file gave them, and
// the root's size in points after a layout.
#include "scene/guihudpanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqguiloader.h"

namespace {

// Quad-less elements: no GL context needed.
constexpr const char* kDocument = R"(<gui><body name="HUD">
  <element name="HudTextPanel">
    <position left.pt="0" top.pt="0" width.pt="10" height.pt="10"/>
    <element name="HudText" class="Label" text="old"/>
  </element>
  <element name="ProgressBar"/>
</body></gui>)";

class GUIHUDPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<GUIElement> root = GUILoader::GetInstance().ParseDocument(kDocument);
    ASSERT_NE(root, nullptr);
    m_panel = std::make_unique<GUIHUDPanel>(std::move(root));
  }
  // 400 x 200 pixels at 2 points per pixel.
  void Layout() {
    HUDPanel::LayoutContext context;
    context.aspect = 2.0f;
    context.width = 400;
    context.height = 200;
    context.pointsPerPixel = glm::vec2(2.0f);
    m_panel->Layout(0.016f, context);
  }
  int AnchorCount(const std::string& name, int kind) const {
    int count = 0;
    for (const GUIAnchor& anchor : m_panel->FindElement(name)->GetAnchors()) count += anchor.kind == kind;
    return count;
  }

  std::unique_ptr<GUIHUDPanel> m_panel;
};

TEST_F(GUIHUDPanelTest, NamesAreFoundAtAnyDepthAndUnknownOnesAreHarmless) {
  EXPECT_TRUE(m_panel->HasElement("HudText"));
  EXPECT_TRUE(m_panel->IsVisible("HudText"));
  m_panel->SetVisible("HudTextPanel", false);
  EXPECT_FALSE(m_panel->IsVisible("HudTextPanel"));
  EXPECT_FALSE(m_panel->HasElement("bar1"));
  EXPECT_FALSE(m_panel->IsVisible("bar1"));
  m_panel->SetVisible("bar1", true);
  m_panel->SetText("bar1", "x", true);
  m_panel->SetAnchor("bar1", HUDPanel::Height, HUDPanel::Points, 5.0f);
  EXPECT_FALSE(m_panel->HasElement("bar1"));
}

TEST_F(GUIHUDPanelTest, TextsGoToLabelsOnly) {
  m_panel->SetText("HudText", "Saved", false);
  EXPECT_EQ(static_cast<Label*>(m_panel->FindElement("HudText"))->GetText(), "Saved");
  m_panel->SetText("ProgressBar", "ignored", true);
  EXPECT_EQ(dynamic_cast<Label*>(m_panel->FindElement("ProgressBar")), nullptr);
}

TEST_F(GUIHUDPanelTest, AnchorsAreChangedInPlaceOrAddedAndPlaceTheElement) {
  Layout();
  // 400 x 200 pixels at 2 points each; a layout unit is 100 pixels.
  EXPECT_EQ(m_panel->GetSizeInPoints(), glm::vec2(800.0f, 400.0f));
  m_panel->SetAnchor("HudTextPanel", HUDPanel::Left, HUDPanel::Points, 200.0f);
  m_panel->SetAnchor("HudTextPanel", HUDPanel::Width, HUDPanel::Points, 400.0f);
  m_panel->SetAnchor("ProgressBar", HUDPanel::Width, HUDPanel::Relative, 50.0f);
  m_panel->SetAnchor("ProgressBar", HUDPanel::Width, HUDPanel::Relative, 25.0f);
  EXPECT_EQ(AnchorCount("HudTextPanel", HUDPanel::Left), 1);
  EXPECT_EQ(AnchorCount("ProgressBar", HUDPanel::Width), 1);
  Layout();
  const GUIElement* text = m_panel->FindElement("HudTextPanel");
  // 200 points from the left edge (x = -2) is 100 pixels, one unit in.
  EXPECT_FLOAT_EQ(text->GetCenter().x - text->GetHalfSize().x, -1.0f);
  EXPECT_FLOAT_EQ(2.0f * text->GetHalfSize().x, 2.0f);
  EXPECT_FLOAT_EQ(2.0f * m_panel->FindElement("ProgressBar")->GetHalfSize().x, 1.0f);
}

}  // namespace
