// GUI trees without drawing: layout through the tree, the tree operations
// and cloning.
#include "nqframework/nqgui/guielement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqgui/guiactorregistry.h"

namespace {

// Spans x -2..2 and y -1..1, as the aspect is 2. At 200 x 100 pixels a pixel is 0.02 units both
// ways, and 15 points are 15 / 0.75 = 20 pixels.
GUIViewport Viewport() {
  GUIViewport viewport;
  viewport.aspect = 2.0f;
  viewport.widthPx = 200;
  viewport.heightPx = 100;
  viewport.pointsPerPixelX = 0.75f;
  viewport.pointsPerPixelY = 0.75f;
  return viewport;
}

std::unique_ptr<GUIElement> Named(const std::string& name) {
  auto element = std::make_unique<GUIElement>();
  element->SetName(name);
  return element;
}

// root (fills the viewport) > panel (right half, 10 % inset) > item.
class GUIElementTest : public testing::Test {
 protected:
  // Percentages refer to the parent's size: 50 % of the root's width 4 puts the panel's left edge
  // at x 0, and 10 % puts the right edge at 1.6 and the top at 0.8. The item then covers x
  // 0.1..0.5 and y 0.7..0.5.
  void SetUp() override {
    root_ = Named("root");
    for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorRight, kAnchorBottom}) root_->AddAnchor(kind, kUnitAbsolute, 0);
    auto panel = Named("panel");
    // Added first, so it is the panel's anchor 0, which the anchor test looks up by index.
    panel->AddAnchor(kAnchorLeft, kUnitPercent, 50);
    panel->AddAnchor(kAnchorRight, kUnitPercent, 10);
    panel->AddAnchor(kAnchorTop, kUnitPercent, 10);
    panel->AddAnchor(kAnchorBottom, kUnitPercent, 10);
    auto item = Named("item");
    item->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.1f);
    item->AddAnchor(kAnchorWidth, kUnitPoints, 15);  // 20 pixels, 0.4 units
    item->AddAnchor(kAnchorTop, kUnitAbsolute, 0.1f);
    item->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.2f);
    // Taken before the moves below empty the local pointers. The elements themselves stay where
    // they are, so the raw pointers hold as long as the elements live.
    panel_ = panel.get();
    item_ = item.get();
    panel->AddChild(std::move(item));
    root_->AddChild(std::move(panel));
  }

  // Owns the whole tree; panel_ and item_ merely point into it.
  std::unique_ptr<GUIElement> root_;
  GUIElement* panel_ = nullptr;
  GUIElement* item_ = nullptr;
};

TEST_F(GUIElementTest, LayoutPlacesEachElementInsideItsParent) {
  // The second argument is elapsed time and adds up over layouts: 0.5 here and 0.25 further down
  // give 0.75.
  root_->Layout(Viewport(), 0.5f, true);
  EXPECT_TRUE(root_->IsRoot());
  EXPECT_FALSE(panel_->IsRoot());
  EXPECT_EQ(root_->GetHalfSize(), glm::vec2(2.0f, 1.0f));
  EXPECT_EQ(root_->GetUnitsPerPixel(), glm::vec2(0.02f, 0.02f));
  // Panel: x 0..1.6, y 0.8..-0.8.
  EXPECT_NEAR(panel_->GetCenter().x, 0.8f, 1e-6f);
  EXPECT_NEAR(panel_->GetCenter().y, 0.0f, 1e-6f);
  EXPECT_NEAR(panel_->GetHalfSize().x, 0.8f, 1e-6f);
  EXPECT_NEAR(panel_->GetHalfSize().y, 0.8f, 1e-6f);
  // Half of the 1.6 wide panel is 0.8 units, at 0.02 units per pixel 40 pixels.
  EXPECT_NEAR(panel_->GetHalfSizePixels().x, 40.0f, 1e-4f);
  // Item: x 0.1..0.5, y 0.7..0.5.
  EXPECT_NEAR(item_->GetCenter().x, 0.3f, 1e-6f);
  EXPECT_NEAR(item_->GetCenter().y, 0.6f, 1e-6f);
  EXPECT_NEAR(item_->GetHalfSize().x, 0.2f, 1e-6f);
  // Left edge from the viewport's left, bottom edge from its top.
  EXPECT_NEAR(item_->GetCornerFromTopLeft().x, 2.1f, 1e-6f);
  EXPECT_NEAR(item_->GetCornerFromTopLeft().y, 0.5f, 1e-6f);
  EXPECT_EQ(item_->GetPointsPerPixel(), glm::vec2(0.75f, 0.75f));
  // Every element clips against the viewport, inherited from the root.
  EXPECT_EQ(item_->GetClipRect().left, -2.0f);
  EXPECT_EQ(item_->GetClipRect().bottom, -1.0f);
  EXPECT_FLOAT_EQ(item_->GetTime(), 0.5f);
  root_->Layout(Viewport(), 0.25f, true);
  EXPECT_FLOAT_EQ(item_->GetTime(), 0.75f);
  EXPECT_FLOAT_EQ(item_->GetRenderProxy().GetTime(), 0.75f);

  // Without children only the element itself moves.
  panel_->AddAnchor(kAnchorLeft, kUnitPercent, 0);
  // The panel now has two left anchors and the later one counts: from -2 to 1.6 the centre is
  // -0.2. The item keeps its old centre because the last argument leaves children out.
  panel_->Layout(Viewport(), 0.0f, false);
  EXPECT_NEAR(panel_->GetCenter().x, -0.2f, 1e-6f);
  EXPECT_NEAR(item_->GetCenter().x, 0.3f, 1e-6f);
}

TEST_F(GUIElementTest, AnElementWithoutAnchorsHasNoSizeAndAHiddenOneIsStillLaidOut) {
  auto lone = Named("lone");
  GUIElement* raw = lone.get();
  panel_->AddChild(std::move(lone));
  panel_->SetVisible(false);
  root_->Layout(Viewport(), 0.0f, true);
  EXPECT_EQ(raw->GetHalfSize(), glm::vec2(0.0f));
  // The centre stays at the origin although the parent's centre is at x 0.8: without anchors
  // nothing ties the element to its parent.
  EXPECT_EQ(raw->GetCenter(), glm::vec2(0.0f));
  // The item sits in the hidden panel and still gets its usual place.
  EXPECT_NEAR(item_->GetCenter().x, 0.3f, 1e-6f);
}

TEST_F(GUIElementTest, TheActorActsOnTheLaidOutSize) {
  // If the actor saw a highlight, the half width would be 0.206 instead of 0.2.
  item_->SetNameAndActor("item", GUIActorRegistry::GetInstance().Create("HighlightGrowButton"));
  // Only widgets hover; a selected state alone leaves a grow actor idle.
  item_->SetSelected(true);
  root_->Layout(Viewport(), 0.0f, true);
  EXPECT_NEAR(item_->GetHalfSize().x, 0.2f, 1e-6f);
  item_->SetNameAndActor("item", nullptr);
  // Passing null does not leave the element without an actor, so GetActor still returns one.
  ASSERT_NE(item_->GetActor(), nullptr);
}

TEST_F(GUIElementTest, FindAndRemoveWalkTheTreeButNeverRemoveTheCaller) {
  // A search by name includes the element it starts from, in contrast to the removals below.
  EXPECT_EQ(root_->FindChild("root"), root_.get());
  EXPECT_EQ(root_->FindChild("item"), item_);
  EXPECT_EQ(root_->GetElement("nothing"), nullptr);
  // A removal hands the element over to the caller, and the root belongs to the fixture's own
  // pointer, not to the tree.
  EXPECT_EQ(root_->RemoveChildByName("root"), nullptr);
  EXPECT_EQ(root_->RemoveChild(root_.get()), nullptr);

  // Found two levels down, so a removal reaches beyond direct children.
  std::unique_ptr<GUIElement> removed = root_->RemoveChildByName("item");
  EXPECT_EQ(removed.get(), item_);
  EXPECT_EQ(panel_->GetChildCount(), 0u);
  // Put back so that removing the panel next can show its subtree going along.
  panel_->AddChild(std::move(removed));
  removed = root_->RemoveChild(panel_);
  EXPECT_EQ(removed.get(), panel_);
  EXPECT_EQ(root_->GetChildCount(), 0u);
  EXPECT_EQ(removed->FindChild("item"), item_) << "the subtree goes with it";
}

TEST_F(GUIElementTest, ForEachChildMayDetachChildren) {
  panel_->AddChild(Named("second"));
  panel_->AddChild(Named("third"));
  std::vector<std::unique_ptr<GUIElement>> detached;
  std::vector<std::string> seen;
  // Detaches the child being visited. A plain index loop over the live list would skip one: once
  // "item" is gone, "second" moves to index 0 and index 1 is already "third".
  panel_->ForEachChild([&](GUIElement* child) {
    seen.push_back(child->GetName());
    // Keeps the detached elements alive until the end of the test.
    detached.push_back(panel_->RemoveChild(child));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"item", "second", "third"}));
  EXPECT_EQ(panel_->GetChildCount(), 0u);
  std::string name;
  root_->CallForChild(0, [&](GUIElement* child) { name = child->GetName(); });
  EXPECT_EQ(name, "panel");
}

TEST_F(GUIElementTest, ACloneIsIndependentOfItsSource) {
  item_->SetNameAndActor("item", GUIActorRegistry::GetInstance().Create("SlidingButton"));
  std::unique_ptr<GUIElement> copy = root_->Clone();
  GUIElement* copiedItem = copy->FindChild("item");
  ASSERT_NE(copiedItem, nullptr);
  EXPECT_NE(copiedItem, item_);
  // The actor is duplicated too, so changing it in the copy cannot affect the source.
  EXPECT_NE(copiedItem->GetActor(), item_->GetActor());
  EXPECT_EQ(copiedItem->GetAnchors().size(), 4u);
  EXPECT_FALSE(copiedItem->IsRoot());
  copy->FindChild("panel")->DeleteChildren();
  EXPECT_EQ(panel_->GetChildCount(), 1u);
  // Destroys the copy before the source is laid out again, which would go wrong if the two shared
  // any element.
  copy.reset();
  root_->Layout(Viewport(), 0.0f, true);
  EXPECT_NEAR(item_->GetCenter().x, 0.3f, 1e-6f);
}

TEST_F(GUIElementTest, AnchorsChangeInPlaceAndCollapsingHidesAllButOne) {
  panel_->SetAnchor(kAnchorLeft, kUnitAbsolute, 1.0f);
  // SetAnchor changes an existing anchor of that kind and does not add a missing one, so the count
  // stays at 4.
  panel_->SetAnchor(kAnchorCentreTop, kUnitAbsolute, 1.0f);  // none: nothing happens
  ASSERT_EQ(panel_->GetAnchors().size(), 4u);
  EXPECT_EQ(panel_->GetAnchors()[0].unit, kUnitAbsolute);
  EXPECT_EQ(panel_->GetAnchors()[0].value, 1.0f);

  panel_->AddChild(Named("title"));
  // Everything but the named child is hidden and the panel's own colour turns to zero; the colour
  // passed in takes effect on expanding.
  panel_->SetCollapsed("title", true, glm::vec4(1.0f));
  EXPECT_FALSE(item_->IsVisible());
  EXPECT_TRUE(panel_->FindChild("title")->IsVisible());
  EXPECT_EQ(panel_->GetRenderProxy().GetColor(), glm::vec4(0.0f));
  panel_->SetCollapsed("title", false, glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_TRUE(item_->IsVisible());
  EXPECT_EQ(panel_->GetRenderProxy().GetColor(), glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));

  // Corners are given as left, top and right, bottom. The children get the new rectangle at once,
  // without a layout.
  panel_->SetClipRect({-1.0f, 1.0f}, {1.0f, -1.0f});
  EXPECT_EQ(item_->GetClipRect().left, -1.0f);
  panel_->ClearAnchors();
  EXPECT_TRUE(panel_->GetAnchors().empty());
}

TEST_F(GUIElementTest, TheTransformScalesRotatesAndMoves) {
  root_->Layout(Viewport(), 0.0f, true);
  // The pair is the cosine and sine of the angle.
  item_->SetRotation({0.0f, 1.0f});  // a quarter turn
  // The rotation is set after the layout, so the matrix has to be rebuilt here.
  item_->UpdateTransform();
  const glm::mat3& m = item_->GetTransform();
  // The middle of the right edge in the element's own -1..1 space. It is scaled by the half width
  // 0.2 first and then turned upwards, ending 0.2 above the centre; turning first would scale it
  // by the half height 0.1.
  const glm::vec3 corner = m * glm::vec3(1.0f, 0.0f, 1.0f);
  EXPECT_NEAR(corner.x, 0.3f, 1e-6f);
  EXPECT_NEAR(corner.y, 0.6f + 0.2f, 1e-6f);
}

}  // namespace
