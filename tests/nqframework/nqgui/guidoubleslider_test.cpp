// Double and multi sliders built in code, in the geometry of the slider
// tests: the slider spans x -1..1 and y 0..0.5 in a 200 x 100 pixel
// viewport (x -2..2); thumbs and anchors are 0.2 wide and travel 1.8.
#include "nqframework/nqgui/guidoubleslider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nqframework/nqgui/guidoublescrubbingslider.h"
#include "nqframework/nqgui/guimultiscrubbingslider.h"
#include "support/guitree.h"

namespace {

using testing_support::MakeThumb;

// Halfway up the slider's height of 0.5, so that moves along the track stay on it vertically.
constexpr float kTrackCentreY = 0.25f;

// A thumb's first anchor holds its left edge, measured from the slider's left edge. Value v in
// 0..100 sits at v / 100 * 1.8, and the thumb's centre is 0.1 further right.
float Offset(const GUIElement& thumb) { return thumb.GetAnchors()[0].value; }

// Adds sliders to the GUI tree of the base fixture and measures the cursor from the slider's left
// edge, the same origin as the thumb offsets, so the two can be compared directly.
class DoubleSliderTest : public testing_support::GUITreeTest {
 protected:
  template <class T>
  T* Add() {
    // The tree takes over the slider; the returned pointer is for access and must not be deleted.
    T* slider = testing_support::AddPlaced(*root_, std::make_unique<T>(), {1.0f, 2.0f, 0.5f, 0.5f});
    slider->SetAction("window");
    slider->SetArgument("w");
    slider->SetRange(0.0f, 100.0f);
    return slider;
  }
  // The first child acts as the lower thumb and the second as the upper one, so GetChild(0) and
  // GetChild(1) in the tests depend on this order.
  DoubleSlider* AddDouble(float lower, float upper) {
    DoubleSlider* slider = Add<DoubleSlider>();
    slider->AddChild(MakeThumb());
    slider->AddChild(MakeThumb());
    slider->SetLowerValue(lower);
    slider->SetUpperValue(upper);
    return slider;
  }
  // `cursorX` from the slider's left edge.
  void MoveTo(float cursorX, float y = kTrackCentreY, int cursor = 0) { Move(cursorX - 1.0f, y, cursor); }
  void Scroll(float delta) { GUITreeTest::Scroll(delta, true); }
};

TEST_F(DoubleSliderTest, ScrollsStepTheThumbOnTheCursorsSideAndNeverPastTheOther) {
  // One scroll from the values 10 and 50. A step of -1 means unset, in which case the thumb moves
  // by 1.
  struct Case {
    float cursorX;
    float delta;
    float minIncrement;
    float minDecrement;
    float maxDecrement;
    float lower;
    float upper;
  };
  const Case cases[] = {
      {0.9f, 1.0f, -1.0f, -1.0f, -1.0f, 11.0f, 50.0f},   // left 47.5 %: lower up by 1
      {0.9f, -1.0f, -1.0f, -1.0f, -1.0f, 9.0f, 50.0f},   // and down
      {0.9f, 1.0f, 45.0f, -1.0f, -1.0f, 50.0f, 50.0f},   // held at the upper value
      {0.9f, -1.0f, -1.0f, 4.0f, -1.0f, 6.0f, 50.0f},    // its own decrement
      {0.9f, -1.0f, -1.0f, 20.0f, -1.0f, 0.0f, 50.0f},   // held at min
      {1.0f, 1.0f, -1.0f, -1.0f, -1.0f, 10.0f, 50.0f},   // the middle band moves nothing
      {1.1f, -1.0f, -1.0f, -1.0f, 45.0f, 10.0f, 10.0f},  // upper held at the lower value
      {1.1f, 1.0f, 3.0f, -1.0f, -1.0f, 10.0f, 53.0f},    // upper falls back to minIncrement
  };
  // The side is decided by the middle of the slider, not by the nearest thumb: at 0.9 the cursor
  // is closer to the upper thumb's centre at 1.0 than to the lower one's at 0.28, and still the
  // lower value steps.
  DoubleSlider* slider = AddDouble(10.0f, 50.0f);
  Register();
  for (const Case& c : cases) {
    // One slider serves all cases, so both values and the steps are set anew to keep a case from
    // inheriting the last result.
    slider->SetLowerValue(10.0f);
    slider->SetUpperValue(50.0f);
    slider->SetMinIncrement(c.minIncrement);
    slider->SetMinDecrement(c.minDecrement);
    slider->SetMaxDecrement(c.maxDecrement);
    MoveTo(c.cursorX);
    // Cleared after the move, so that the count below covers the scroll alone.
    recorder_.Clear();
    Scroll(c.delta);
    EXPECT_FLOAT_EQ(slider->GetMinValue(), c.lower) << c.cursorX << " " << c.delta;
    EXPECT_FLOAT_EQ(slider->GetMaxValue(), c.upper) << c.cursorX << " " << c.delta;
    // Exactly one action even in the middle band, where neither value changes: the scroll is still
    // reported, with the old values.
    ASSERT_EQ(recorder_.actions.size(), 1u);
    EXPECT_FALSE(recorder_.actions[0].inProgress);
    EXPECT_FLOAT_EQ(recorder_.actions[0].value, c.lower);
    EXPECT_FLOAT_EQ(recorder_.actions[0].value2, c.upper);
    EXPECT_EQ(recorder_.actions[0].argument, "w");
  }
}

TEST_F(DoubleSliderTest, ADragBetweenTheThumbsMovesBothUntilTheUpperReachesTheEnd) {
  DoubleSlider* slider = AddDouble(20.0f, 60.0f);
  Register();
  GUIElement& lower = *slider->GetChild(0);
  GUIElement& upper = *slider->GetChild(1);
  ASSERT_NEAR(Offset(lower), 0.36f, 1e-6f);
  ASSERT_NEAR(Offset(upper), 1.08f, 1e-6f);
  // The thumbs cover 0.36..0.56 and 1.08..1.28, so 0.8 lies in the gap and the press takes hold of
  // both.
  MoveTo(0.8f);
  Button(true);
  MoveTo(1.3f);
  EXPECT_NEAR(Offset(lower), 0.86f, 1e-5f);
  EXPECT_NEAR(Offset(upper), 1.58f, 1e-5f);
  // A full unit from the press would put the upper thumb at 2.08. It is held at 1.8, and the lower
  // one stops with it at 1.8 - 0.72 = 1.08, so the distance of 40 between the values survives.
  MoveTo(1.8f);
  EXPECT_NEAR(Offset(upper), 1.8f, 1e-5f) << "stops at the end";
  EXPECT_NEAR(Offset(lower), 1.08f, 1e-5f);
  EXPECT_NEAR(slider->GetMinValue(), 60.0f, 1e-3f);
  EXPECT_NEAR(slider->GetMaxValue(), 100.0f, 1e-3f);

  // Drops the actions of the drag itself; the release then adds two, one still in progress and the
  // final one.
  recorder_.Clear();
  Button(false);
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  EXPECT_FALSE(recorder_.actions[1].inProgress);
  EXPECT_FALSE(slider->IsDragging());
  recorder_.Clear();
  MoveTo(1.9f);
  EXPECT_TRUE(recorder_.actions.empty()) << "every drag ended";
}

TEST_F(DoubleSliderTest, AThumbDragMayPassTheOtherThumb) {
  DoubleSlider* slider = AddDouble(20.0f, 60.0f);
  Register();
  MoveTo(0.46f);  // on the lower thumb (0.36..0.56)
  Button(true);
  MoveTo(1.5f);
  // Pressed at its centre, the thumb stays centred on the cursor: 1.5 - 0.1 = 1.4, or about 77.8.
  // That is above the upper value of 60, and the two neither swap nor push each other.
  EXPECT_NEAR(slider->GetMinValue(), 1.4f / 1.8f * 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(slider->GetMaxValue(), 60.0f);
  MoveTo(1.5f, 5.0f);
  EXPECT_TRUE(slider->IsHovered(0)) << "a drag keeps the slider hovered";
}

TEST_F(DoubleSliderTest, AScrubbingDoubleSliderSlowsItsThumbAndRestoresItsAspect) {
  auto* slider = Add<DoubleScrubbingSlider>();
  slider->AddChild(MakeThumb());
  slider->AddChild(MakeThumb());
  // Puts the upper thumb at 1.8..2.0, out of the way, so the press at 0.1 can fall on the lower
  // thumb alone.
  slider->SetUpperValue(100.0f);
  Register();
  MoveTo(0.1f);  // on the lower thumb at 0
  Button(true);
  MoveTo(1.1f, kTrackCentreY - 10.0f);  // 20 heights below: a tenth of 1.0
  EXPECT_NEAR(Offset(*slider->GetChild(0)), 0.1f, 1e-5f);
  // The fifth anchor is the thumb's aspect, which shrinks to the same tenth as the speed while
  // scrubbing and returns to 1 on release.
  EXPECT_NEAR(slider->GetChild(0)->GetAnchors()[4].value, 0.1f, 1e-6f);
  Button(false);
  EXPECT_FLOAT_EQ(slider->GetChild(0)->GetAnchors()[4].value, 1.0f);
}

TEST_F(DoubleSliderTest, ThumbStepsClampToTheRangeOnly) {
  DoubleSlider* slider = AddDouble(40.0f, 50.0f);
  slider->SetMinIncrement(30.0f);
  // 40 + 30 = 70, beyond the upper value of 50. Unlike a scroll, a direct step does not stop at
  // the other thumb.
  slider->IncrementMin();
  EXPECT_FLOAT_EQ(slider->GetMinValue(), 70.0f) << "past the upper thumb";
  slider->IncrementMin();
  EXPECT_FLOAT_EQ(slider->GetMinValue(), 100.0f);
  // The upper value drops by 1, not by 30: its decrement is unset and does not borrow the lower
  // thumb's increment.
  slider->DecrementMax();
  EXPECT_FLOAT_EQ(slider->GetMaxValue(), 49.0f);
}

class MultiSliderTest : public DoubleSliderTest {
 protected:
  template <class T>
  T* AddMulti(std::initializer_list<float> values) {
    T* slider = Add<T>();
    // An anchor's index is its place in the list; the hover checks and the reported argument use
    // that index.
    for (float value : values) slider->AddAnchor(MakeThumb(), value);
    return slider;
  }
};

TEST_F(MultiSliderTest, TheScrubbingSliderDragsTheNearestAnchorAndNamesIt) {
  auto* slider = AddMulti<MultiScrubbingSlider>({0.0f, 25.0f, 50.0f, 75.0f, 100.0f});
  Register();
  MoveTo(1.4f);  // centres 0.1, 0.55, 1.0, 1.45, 1.9
  EXPECT_TRUE(slider->IsAnchorHovered(3, 0));
  Button(true);
  // Press and release without a move still change the value, because the press centres the anchor
  // under the cursor: 1.4 - 0.1 = 1.3, or about 72.2 instead of 75.
  Button(false);
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  const auto& final = recorder_.actions[1];
  EXPECT_FALSE(final.inProgress);
  // The anchor's index replaces the slider's own argument "w", and the second value stays 0 as one
  // anchor is reported at a time.
  EXPECT_EQ(final.argument, "3");
  EXPECT_NEAR(final.value, 1.3f / 1.8f * 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(final.value2, 0.0f);
  EXPECT_FLOAT_EQ(slider->GetAnchorValue(2), 50.0f);
}

TEST_F(MultiSliderTest, ThePlainSliderPicksBetweenItsFirstTwoAnchorsAndReportsBoth) {
  auto* slider = AddMulti<MultiSlider>({10.0f, 20.0f, 90.0f});
  Register();
  // The centres are 0.28, 0.46 and 1.72. Of the first two, anchor 1 is the closer.
  MoveTo(1.7f);  // nearest to anchor 2, which the plain slider never picks
  EXPECT_TRUE(slider->IsAnchorHovered(1, 0));
  EXPECT_FALSE(slider->IsAnchorHovered(2, 0));
  Button(true);
  MoveTo(1.0f);
  // The press alone reported nothing; this action comes from the move, which brought anchor 1 to
  // 1.0 - 0.1 = 0.9, the value 50.
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_NEAR(recorder_.actions[0].value2, 0.9f / 1.8f * 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(recorder_.actions[0].value, 10.0f);
  Button(false, 0);
  ASSERT_EQ(recorder_.actions.size(), 3u);
  EXPECT_FALSE(recorder_.actions[2].inProgress);
  EXPECT_EQ(recorder_.actions[2].argument, "w");
}

TEST_F(MultiSliderTest, FewerThanTwoAnchorsAreGuardedAndRemovingKeepsTheChild) {
  auto* slider = AddMulti<MultiSlider>({30.0f});
  Register();
  MoveTo(0.5f);
  Button(true);
  Button(false);
  // Asserted because back() on an empty vector is undefined.
  ASSERT_FALSE(recorder_.actions.empty());
  // With no second anchor to read, the second value is reported as 0.
  EXPECT_FLOAT_EQ(recorder_.actions.back().value2, 0.0f);
  slider->RemoveAnchor(0);
  // No such index: the call has no effect.
  slider->RemoveAnchor(5);
  EXPECT_EQ(slider->GetAnchorCount(), 0);
  // Removing an anchor ends its role in the slider, but its thumb remains a child element.
  EXPECT_EQ(slider->GetChildCount(), 1u);
  recorder_.Clear();
  MoveTo(0.5f);
  Button(true);
  Button(false);
  EXPECT_TRUE(recorder_.actions.empty()) << "a slider without anchors is never hovered";
}

}  // namespace
