// Sliders, scrubbing sliders and seek bars built in code, laid out in a
// 200 x 100 pixel viewport (x -2..2, y -1..1) and driven by cursor events.
// The slider spans x -1..1 and y 0..0.5 (centre (0, 0.25), width 2,
// height 0.5); its thumb is 0.2 wide, so it travels 1.8.
#include "nqframework/nqgui/guislider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "nqframework/nqgui/guiscrubbingslider.h"
#include "nqframework/nqgui/guiseekbar.h"
#include "support/guitree.h"

namespace {

using testing_support::MakeThumb;

// This is the default height for Move(), so that most tests only need to name an x.
constexpr float kCentreY = 0.25f;
constexpr float kHeight = 0.5f;

class SliderTest : public testing_support::GUITreeTest {
 protected:
  // The slider's left edge is -2 + 1 = -1, so cursorX in the comments below is x + 1. Seek bars
  // are added without a thumb. The tree owns the slider; the pointer is borrowed.
  template <class T>
  T* Add(bool withThumb = true) {
    T* slider = testing_support::AddPlaced(*root_, std::make_unique<T>(), {1.0f, 2.0f, 0.5f, kHeight});
    slider->SetAction("brightness");
    slider->SetArgument("3");
    // ThumbOffset() reads child 0, so the thumb has to be the first child added.
    if (withThumb) slider->AddChild(MakeThumb());
    return slider;
  }
  // This hides the base function to supply the default y and passes everything on.
  void Move(float x, float y = kCentreY, int cursor = 0) { GUITreeTest::Move(x, y, cursor); }
  // The thumb's offset from the slider's left edge.
  static float ThumbOffset(GUIElement& slider) { return slider.GetChild(0)->GetAnchors()[0].value; }
};

// An increment of -1 selects a hundredth of the range, 10 / 100 = 0.1. The last row starts above
// the maximum, at 12, and a step up brings the value down to 10 because the result is clamped.
TEST_F(SliderTest, StepsAreTheIncrementOrAHundredthOfTheRangeAndStopAtTheEnds) {
  struct Case {
    float increment;
    float start;
    bool up;
    float expected;
  };
  const Case cases[] = {
      {-1.0f, 0.0f, true, 0.1f},  {0.5f, 0.0f, true, 0.5f},   {0.5f, 9.8f, true, 10.0f},
      {-1.0f, 5.0f, false, 4.9f}, {0.5f, 0.2f, false, 0.0f}, {3.0f, 12.0f, true, 10.0f},
  };
  Slider* slider = Add<Slider>();
  slider->SetRange(0.0f, 10.0f);
  Register();
  for (const Case& c : cases) {
    slider->SetIncrement(c.increment);
    slider->SetValue(c.start);
    c.up ? slider->Increment() : slider->Decrement();
    EXPECT_FLOAT_EQ(slider->GetValue(), c.expected) << c.increment << " from " << c.start;
  }
  EXPECT_TRUE(recorder_.actions.empty()) << "steps from code send nothing";
}

// The thumb is centred under the cursor: 1.95 less half the thumb's width is 1.85, limited to the
// travel of 1.8, which is the full value of 10.
TEST_F(SliderTest, PressAndReleaseWithoutAMoveReportTheClampedPlaceInProgressThenFinal) {
  Slider* slider = Add<Slider>();
  slider->SetRange(0.0f, 10.0f);
  Register();
  Move(0.95f);  // cursorX 1.95: beyond the thumb's travel (0.1..1.9)
  ASSERT_EQ(recorder_.hovers.size(), 1u);
  EXPECT_TRUE(recorder_.hovers[0].hovered);
  EXPECT_EQ(recorder_.hovers[0].text, "brightness");
  EXPECT_FLOAT_EQ(recorder_.hovers[0].value, 10.0f);

  Button(true);
  EXPECT_TRUE(slider->IsDragging());
  EXPECT_TRUE(recorder_.actions.empty()) << "a slider waits for the next move";
  // A release during a drag first handles the cursor's last place as one more drag step and then
  // sends the final action. That is why two actions with the same value arrive although nothing
  // moved after the press.
  Button(false);
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  EXPECT_FALSE(recorder_.actions[1].inProgress);
  for (const auto& action : recorder_.actions) {
    EXPECT_EQ(action.action, "brightness");
    EXPECT_EQ(action.argument, "3");
    EXPECT_FLOAT_EQ(action.value, 10.0f);
    EXPECT_FALSE(action.state);
  }
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_FLOAT_EQ(ThumbOffset(*slider), 1.8f);
}

TEST_F(SliderTest, ADragFollowsTheCursorOutsideTheSliderAndTheThumbFollowsTheValue) {
  Slider* slider = Add<Slider>();
  slider->SetRange(-1.0f, 1.0f);
  Register();
  Move(0.0f);
  Button(true);
  // The offset 0.8 is 0.8 / 1.8 = 0.444 of the travel, so the value is -1 + 0.444 x 2 = -0.111.
  // Only x counts during a drag.
  Move(-0.1f, 3.0f);  // far above, still dragging: cursorX 0.9, offset 0.8
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  EXPECT_NEAR(slider->GetValue(), -1.0f + 0.8f / 1.8f * 2.0f, 1e-5f);
  EXPECT_NEAR(ThumbOffset(*slider), 0.8f, 1e-6f);
  Button(false, 1);  // another cursor that hovers nothing
  EXPECT_TRUE(slider->IsDragging());

  // Setting the value moves the thumb even while a drag is on: (0.5 + 1) / 2 = 0.75 of the travel
  // is 1.35. The anchor is what changes; the thumb's centre follows at the next layout.
  slider->SetValue(0.5f);
  Layout();
  EXPECT_NEAR(ThumbOffset(*slider), 0.75f * 1.8f, 1e-5f);
  EXPECT_NEAR(slider->GetChild(0)->GetCenter().x, -1.0f + 0.75f * 1.8f + 0.1f, 1e-5f);
  // The setter takes values outside the range, here (3 + 1) / 2 = 2 times the travel. Callers that
  // need a value within the range must clamp it themselves.
  slider->SetValue(3.0f);
  EXPECT_FLOAT_EQ(slider->GetValue(), 3.0f) << "not clamped";
  EXPECT_NEAR(ThumbOffset(*slider), 2.0f * 1.8f, 1e-5f) << "outside its travel";
}

// Unlike a button, a slider reports each move above it, because the value under the cursor
// changes. Leaving is reported once: the second move outside adds nothing.
TEST_F(SliderTest, LeavingSendsOneHoverOffAndInactiveSlidersIgnoreMoves) {
  Slider* slider = Add<Slider>();
  slider->SetRange(0.0f, 1.0f);
  Register();
  Move(0.0f);
  Move(0.1f);
  EXPECT_EQ(recorder_.hovers.size(), 2u) << "every move over the slider";
  Move(0.0f, -0.5f);
  Move(0.0f, -0.6f);
  ASSERT_EQ(recorder_.hovers.size(), 3u);
  EXPECT_FALSE(recorder_.hovers[2].hovered);
  slider->SetActive(false);
  Move(0.0f);
  EXPECT_EQ(recorder_.hovers.size(), 3u);
  EXPECT_FALSE(slider->IsHovered(0));
}

TEST_F(SliderTest, ScrollStepsReportFinalValuesAndRespectOnlyWhenHovered) {
  Slider* slider = Add<Slider>();
  slider->SetRange(0.0f, 10.0f);
  slider->SetIncrement(2.0f);
  Register();
  // The second argument limits the step to hovered widgets, and no cursor has moved yet. With
  // false, as below, the hover doesn't matter.
  Scroll(1.0f, true);
  EXPECT_TRUE(recorder_.actions.empty()) << "not hovered";
  Scroll(1.0f, false, 1);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_FLOAT_EQ(slider->GetValue(), 2.0f);
  EXPECT_FALSE(recorder_.actions[0].inProgress);
  EXPECT_EQ(recorder_.actions[0].cursor, 1);
  // Only a delta above 0 steps up, so 0 counts as a step down: 2 - 2 = 0.
  Scroll(0.0f, false);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f) << "a delta of 0 steps down";
  Scroll(-1.0f, false);
  EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
  slider->SetActive(false);
  Scroll(1.0f, false);
  EXPECT_FLOAT_EQ(slider->GetValue(), 2.0f) << "scrolls work while inactive";
}

// With equal ends, every place on the slider maps to the minimum and each value to a thumb offset
// of 0. Dividing by the range's width would give infinity or NaN, which would then spread into
// anchors and events.
TEST_F(SliderTest, ARangeOfNoWidthKeepsEveryValueFinite) {
  Slider* slider = Add<Slider>();
  slider->SetRange(5.0f, 5.0f);
  Register();
  slider->SetValue(7.0f);
  Layout();
  EXPECT_FLOAT_EQ(ThumbOffset(*slider), 0.0f);
  Move(0.5f);
  Button(true);
  Move(0.6f);
  EXPECT_FLOAT_EQ(slider->GetValue(), 5.0f);
  Scroll(1.0f, false);
  EXPECT_FLOAT_EQ(slider->GetValue(), 5.0f);
  for (const auto& hover : recorder_.hovers) EXPECT_TRUE(std::isfinite(hover.value));
}

// The range equals the thumb's travel, which makes values and offsets the same number. Far away,
// moves are relative: 0.5 of cursor travel at a factor of 0.1 adds 0.05 to 0.9, and 0.2 back takes
// off 0.02.
TEST_F(SliderTest, AScrubbingDragFarFromTheSliderMovesAtATenthOfTheCursorsSpeed) {
  ScrubbingSlider* slider = Add<ScrubbingSlider>();
  slider->SetRange(0.0f, 1.8f);  // value = thumb offset
  Register();
  Move(0.0f);  // cursorX 1.0, offset 0.9
  EXPECT_TRUE(recorder_.hovers.empty()) << "a scrubbing slider reports no hovers";
  Button(true);
  Move(0.5f, kCentreY - 20.0f * kHeight);
  EXPECT_NEAR(slider->GetValue(), 0.9f + 0.05f, 1e-5f);
  EXPECT_NEAR(slider->GetChild(0)->GetAnchors()[4].value, 0.1f, 1e-6f) << "constAspect shows the factor";
  Move(0.3f, kCentreY - 20.0f * kHeight);
  EXPECT_NEAR(slider->GetValue(), 0.95f - 0.02f, 1e-5f);
  // The cursor is 0.2 from the centre line, within the half height of 0.25, so the factor is 1 and
  // the place is absolute again: cursorX 0.5 less 0.1 is 0.4, whatever the slow part of the drag
  // had reached.
  Move(-0.5f, kCentreY + 0.2f);  // back within the slider's height
  EXPECT_NEAR(slider->GetValue(), 0.4f, 1e-5f) << "the thumb jumps to the cursor";
  Button(false);
  // Releasing restores the factor shown by the thumb to 1. Anchor 4 is found by its place in the
  // list, so this test depends on the order in which MakeThumb() adds anchors.
  EXPECT_FLOAT_EQ(slider->GetChild(0)->GetAnchors()[4].value, 1.0f);
  ASSERT_FALSE(recorder_.actions.empty());
  EXPECT_FALSE(recorder_.actions.back().inProgress);
  EXPECT_NEAR(recorder_.actions.back().value, 0.4f, 1e-5f);
}

TEST(ScrubFactorTest, SlowsDownWithDistanceBeyondTheEdge) {
  struct Case {
    float offsetY;
    float factor;
  };
  // The factor drops by 0.0625 for each slider height beyond the edge and stops at 0.1. An offset
  // of 7.45 is 7.2 past the edge, 14.4 heights, and 1 - 14.4 x 0.0625 = 0.1 just reaches that
  // floor; 10 would go below it. The sign of the offset doesn't matter.
  const Case cases[] = {{0.0f, 1.0f}, {0.25f, 1.0f}, {-0.5f, 1.0f - 0.5f * 0.0625f}, {10.0f, 0.1f}, {7.45f, 0.1f}};
  for (const Case& c : cases) EXPECT_NEAR(ScrubFactor(c.offsetY, 0.5f), c.factor, 1e-6f) << c.offsetY;
  EXPECT_FLOAT_EQ(ScrubFactor(3.0f, 0.0f), 1.0f) << "a slider of no height";
}

// Without a thumb the cursor's share of the width is the value: (0 + 1) / 2 = 0.5 and (1.5 + 1) /
// 2 = 1.25. Nothing is clamped, and the press itself already sends an action where a slider waits
// for a move.
TEST_F(SliderTest, ASeekBarJumpsToThePressAndRunsPastItsEnds) {
  SeekBar* bar = Add<SeekBar>(false);
  Register();
  EXPECT_FLOAT_EQ(bar->GetIncrement(), 0.001f);
  Move(0.0f);
  ASSERT_EQ(recorder_.hovers.size(), 1u);
  EXPECT_FLOAT_EQ(recorder_.hovers[0].value, 0.5f);
  Button(true);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_FLOAT_EQ(bar->GetValue(), 0.5f);
  Move(1.5f);
  EXPECT_FLOAT_EQ(bar->GetValue(), 1.25f);
  Button(false);
  ASSERT_EQ(recorder_.actions.size(), 4u) << "press, move, release's drag, final";
  EXPECT_FALSE(recorder_.actions.back().inProgress);
  EXPECT_FLOAT_EQ(recorder_.actions.back().value, 1.25f);
}

TEST_F(SliderTest, AClonedSliderKeepsItsSettingsButListensToNothing) {
  Slider* slider = Add<Slider>();
  slider->SetRange(2.0f, 4.0f);
  slider->SetIncrement(0.5f);
  slider->SetValue(3.0f);
  Register();
  std::unique_ptr<GUIElement> copy = slider->Clone();
  auto* cloned = dynamic_cast<Slider*>(copy.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_FLOAT_EQ(cloned->GetValue(), 3.0f);
  EXPECT_FLOAT_EQ(cloned->GetMin(), 2.0f);
  EXPECT_FLOAT_EQ(cloned->GetIncrement(), 0.5f);
  EXPECT_EQ(cloned->GetChildCount(), 1u);
  // Each class has to override Clone(): an inherited one would give back a plain slider and lose
  // the special drag behaviour.
  EXPECT_NE(dynamic_cast<SeekBar*>(Add<SeekBar>(false)->Clone().get()), nullptr);
  EXPECT_NE(dynamic_cast<ScrubbingSlider*>(Add<ScrubbingSlider>()->Clone().get()), nullptr);
}

}  // namespace
