// Scroll windows built in code: a 200 x 100 pixel viewport (x -2..2,
// y -1..1, 0.02 layout units per pixel and per point) holding a window over
// x -1..1 and y 0..1 (centre (0, 0.5), half extent 0.5 along the vertical
// axis). Layouts advance the window's clock; cursor events drive it.
#include "nqframework/nqgui/guiscrollwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guiscrollwindownodrag.h"
#include "support/guitree.h"

namespace {

// Times in these tests are counted in layouts of this length: 5 frames are about 0.083 s and 600
// frames are 10 s.
constexpr float kFrame = 1.0f / 60.0f;
// The viewport is 2 units high over 100 pixels, hence 0.02. It must agree with the viewport that
// the fixture lays out, or lengths given in points no longer match the expected offsets.
constexpr float kUnitsPerPoint = 0.02f;

class ScrollWindowTest : public testing_support::GUITreeTest {
 protected:
  // The tree owns the window and the returned pointer is borrowed. The four numbers are left
  // inset, width, top inset and height: -2 + 1 = -1 for the left edge and 1 - 0 = 1 for the top.
  template <class T = ScrollWindow>
  T* Add(float internalPoints) {
    T* window = testing_support::AddPlaced(*root_, std::make_unique<T>(), {1.0f, 2.0f, 0.0f, 1.0f});
    // The length is given in points while offsets are in layout units, so 1000 points are 20 units
    // of content.
    window->SetInternalLength(internalPoints);
    return window;
  }
  // The `true` makes the step count only for a window under the cursor, so a test has to move the
  // cursor over the window before it turns the wheel.
  void Wheel(float delta, int cursor = 0) { Scroll(delta, true, cursor); }
};

TEST_F(ScrollWindowTest, ContentShorterThanTheWindowNeverScrolls) {
  ScrollWindow* window = Add(10.0f);  // 0.2 units, shorter than 1
  Register();
  // The setter may be given an offset that the content can't have. The next layout has to bring it
  // back to 0, as 0.2 units of content fit into a window of 1.
  window->SetScrollOffset(0.5f);
  Layout(kFrame);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 0.0f);
  Move(0.0f, 0.5f);
  Wheel(-1.0f);
  Layout(kFrame);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 0.0f);
}

// One wheel step moves the content by 0.15, and a negative delta scrolls forwards. A delta of 2
// from 0 asks for -0.3 and is stopped at -0.2.
TEST_F(ScrollWindowTest, WheelStepsAreClampedIgnoredBeyondTheEndsAndSpringBack) {
  ScrollWindow* window = Add(1000.0f);  // 20 units
  Register();
  Move(0.0f, 0.5f);
  Wheel(2.0f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), -0.2f) << "-0.3 clamped";
  EXPECT_TRUE(window->IsDragging()) << "the wheel holds the content";
  Wheel(1.0f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), -0.2f) << "no further out at the start";
  // Four frames last 0.067 s and would still be inside the hold of 0.075 s; five last 0.083 s and
  // end it.
  Layout(kFrame, 5);
  EXPECT_FALSE(window->IsDragging()) << "the hold lasts 0.075 s";
  Layout(kFrame, 300);
  // The spring throws the list back in; inside the range only damping acts.
  const float rest = window->GetScrollOffset();
  EXPECT_GE(rest, 0.0f);
  EXPECT_LT(rest, 0.2f);
  EXPECT_NEAR(window->GetVelocity(), 0.0f, 1e-4f);
  // No layout runs between the two steps, so the window's clock stands still. A speed taken from
  // distance over elapsed time must stay finite and within 15 even then.
  for (float delta : {-1.0f, -1.0f}) Wheel(delta);
  EXPECT_NEAR(window->GetScrollOffset(), rest + 0.3f, 1e-5f);
  EXPECT_LE(std::fabs(window->GetVelocity()), 15.0f);
  EXPECT_TRUE(std::isfinite(window->GetVelocity())) << "two steps in one frame";

  // Ten frames, about 0.17 s, let the hold of the last steps run out before the offset is set by
  // hand.
  Layout(kFrame, 10);
  // Steps forwards stop counting at 20 - 0.7 x 0.5 = 19.65, and 19.7 already lies beyond that.
  window->SetScrollOffset(19.7f);
  Wheel(-1.0f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 19.7f) << "past the end less 0.7 of the half extent";
  Move(1.5f, 0.5f);
  window->SetScrollOffset(5.0f);
  Wheel(-1.0f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 5.0f) << "a cursor outside the window";
}

// The content comes to rest on the nearest multiple of 3.3: 5.0 / 3.3 is 1.52 and goes to 2, 8.0 /
// 3.3 is 2.42 and also goes to 2, while 1.0 falls back to 0. With 200 units of content, none of
// the starts comes near the far end.
TEST_F(ScrollWindowTest, AReleasedListSettlesOnAMultipleOfTheItemSpacing) {
  struct Case {
    float start;
    float settled;
  };
  const float spacing = 165.0f * kUnitsPerPoint;  // 3.3 units
  const Case cases[] = {{5.0f, 2.0f * spacing}, {1.0f, 0.0f}, {8.0f, 2.0f * spacing}, {11.0f, 3.0f * spacing}};
  ScrollWindow* window = Add(10000.0f);
  window->SetItemSpacing(165.0f);
  Register();
  for (const Case& c : cases) {
    window->SetScrollOffset(c.start);
    Layout(kFrame, 600);
    EXPECT_NEAR(window->GetScrollOffset(), c.settled, 1e-3f) << c.start;
  }
}

TEST_F(ScrollWindowTest, WithoutSpacingAFlickCoastsAndDampsOut) {
  ScrollWindow* window = Add(1000.0f);
  Register();
  window->SetScrollOffset(5.0f);
  Move(0.0f, 0.5f);
  Button(true);
  // A layout precedes each move so that the window's clock advances between them. The last move
  // covers 0.1 in one frame, which is the speed of 6 units per second expected below.
  for (float y : {0.52f, 0.6f, 0.7f}) {
    Layout(kFrame);
    Move(0.0f, y);
  }
  EXPECT_NEAR(window->GetScrollOffset(), 5.0f + 0.18f, 1e-5f) << "the first 0.02 is below the threshold";
  EXPECT_NEAR(window->GetVelocity(), 0.1f / kFrame, 1e-2f);
  Button(false);
  Layout(kFrame);
  const float first = window->GetScrollOffset();
  EXPECT_GT(first, 5.18f) << "momentum";
  Layout(kFrame, 600);
  EXPECT_NEAR(window->GetVelocity(), 0.0f, 1e-3f);
  // 6 units/s losing 5 h of itself each frame: 6 (1 - 5 h) / (5 h) h.
  EXPECT_NEAR(window->GetScrollOffset(), 5.18f + 6.0f * 11.0f / 60.0f, 1e-3f);
}

TEST_F(ScrollWindowTest, APressOnAChildActsUnlessADragPassesTheThreshold) {
  ScrollWindow* window = Add(1000.0f);
  // The fixture's Button() function hides the class of the same name, so the class has to be
  // written as ::Button here.
  auto child = std::make_unique<::Button>();
  ::Button* button = child.get();
  button->SetAction("open");
  // With these insets and the height of 0.5 the child covers x -1..1 and y 0.5..1 while the offset
  // is 0, so a cursor at y 0.8 is over both the child and the window.
  for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorRight}) button->AddAnchor(kind, kUnitAbsolute, 0.0f);
  button->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.5f);
  window->AddChild(std::move(child));
  Register();
  Move(0.0f, 0.8f);
  Button(true);
  Layout(kFrame);
  // A move of 0.01 stays under the drag threshold: the content keeps still and the release reaches
  // the child as a click.
  Move(0.0f, 0.81f);
  Button(false);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 0.0f);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_EQ(recorder_.actions[0].action, "open");
  EXPECT_TRUE(button->IsActive());

  recorder_.Clear();
  Button(true);
  Layout(kFrame);
  // From 0.81 to 0.9 is 0.09, past the threshold. The window now deactivates its children, so the
  // release can't also click the button that the drag started on.
  Move(0.0f, 0.9f);
  EXPECT_FALSE(button->IsActive()) << "paused while the drag scrolls";
  Button(false);
  EXPECT_TRUE(recorder_.actions.empty());
  Layout(kFrame);
  EXPECT_TRUE(button->IsActive()) << "the first physics step resumes the children";
}

// The bar is absolute: the cursor's share of the window's height, measured from the top and
// limited to the window, becomes the same share of the 20 units. Once released, the spring settles
// the content at 20 - 0.2 = 19.8.
TEST_F(ScrollWindowTest, TheBarMapsItsLengthToTheContentAndTheSpringPullsBackToTheMargin) {
  ScrollWindow* window = Add(1000.0f);
  window->SetItemSpacing(10.0f);  // 0.2 units: the end margin is 0.35 - 0.15
  Register();
  Move(0.95f, 0.5f);
  EXPECT_TRUE(window->IsHovered(0)) << "over the bar";
  Button(true);
  EXPECT_TRUE(window->IsBarDragging());
  Move(0.95f, -0.5f);  // below the window: the drag goes on
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 20.0f);
  Button(false);
  EXPECT_FALSE(window->IsBarDragging());
  Layout(kFrame, 600);
  EXPECT_NEAR(window->GetScrollOffset(), 19.8f, 1e-3f);
}

// At offset 1 the child's centre is 1.0 - 0.25 + 1.0 = 1.75, above the window. Its clip rectangle
// must stay that of the window, y 0..1, and not travel with the content.
TEST_F(ScrollWindowTest, ChildrenAreLaidOutInTheScrolledContentAndClippedToTheView) {
  ScrollWindow* window = Add(200.0f);  // 4 units
  auto item = std::make_unique<GUIElement>();
  GUIElement* raw = item.get();
  for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorRight}) raw->AddAnchor(kind, kUnitAbsolute, 0.0f);
  raw->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.5f);
  window->AddChild(std::move(item));
  Register();
  window->SetFrozen(true);
  window->SetScrollOffset(1.0f);
  Layout();  // no time: the physics does not move it
  EXPECT_NEAR(raw->GetCenter().y, 1.0f - 0.25f + 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(raw->GetClipRect().top, 1.0f);
  EXPECT_FLOAT_EQ(raw->GetClipRect().bottom, 0.0f);
  window->UnregisterListeners();
  Move(0.0f, 0.5f);
  // The move before this line reached no listener. Hover is set by moves, so the cursor has to
  // move again after registering before a press can start a drag.
  window->RegisterListeners(&manager_, kMask);
  Move(0.0f, 0.5f);
  Button(true);
  EXPECT_TRUE(window->IsDragging()) << "unregistering unfreezes";
}

TEST_F(ScrollWindowTest, AHorizontalWindowScrollsLeftwardsAndAClonedWindowIsStatic) {
  ScrollWindow* window = Add(1000.0f);
  // The axis is set before Register(), so the first layout already treats the window as
  // horizontal.
  window->SetHorizontal();
  auto item = std::make_unique<GUIElement>();
  GUIElement* raw = item.get();
  for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorBottom}) raw->AddAnchor(kind, kUnitAbsolute, 0.0f);
  raw->AddAnchor(kAnchorWidth, kUnitAbsolute, 0.5f);
  window->AddChild(std::move(item));
  Register();
  Move(0.0f, 0.5f);
  Button(true);
  Layout(kFrame);
  // One move that passes the threshold at once counts in full, so 0.5 of cursor travel gives an
  // offset of 0.5. The child's centre goes from -0.75 to -1.25.
  Move(-0.5f, 0.5f);  // leftwards: the content follows to the left
  EXPECT_NEAR(window->GetScrollOffset(), 0.5f, 1e-5f);
  Layout();
  EXPECT_NEAR(raw->GetCenter().x, -1.0f + 0.25f - 0.5f, 1e-5f);
  EXPECT_EQ(dynamic_cast<ScrollWindow*>(window->Clone().get()), nullptr);
}

// A press on the content and a move of 0.4 must leave the offset at 0, while one wheel step still
// adds 0.15. On the bar, y 0.25 is 0.75 of the way down from the top at 1, which gives 15 of 20
// units.
TEST_F(ScrollWindowTest, TheNoDragWindowScrollsByBarAndWheelOnly) {
  auto* window = Add<ScrollWindowNoDrag>(1000.0f);
  Register();
  Move(0.0f, 0.5f);
  Button(true);
  Layout(kFrame);
  Move(0.0f, 0.9f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 0.0f);
  Button(false);
  Wheel(-1.0f);
  EXPECT_FLOAT_EQ(window->GetScrollOffset(), 0.15f);
  Move(0.95f, 0.5f);
  Button(true);
  Move(0.95f, 0.25f);
  EXPECT_NEAR(window->GetScrollOffset(), 0.75f * 20.0f, 1e-4f);
}

}  // namespace
