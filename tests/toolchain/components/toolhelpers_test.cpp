// The shared tool helpers: the touchpad dial and dial pair driven by a
// scripted controller (steps, wrap, brakes, settling, inertia, the pair's
// switch and model pose, a null controller, a rounding past 1) and the
// three-axis cross.
#include "toolchain/components/toolhelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqscene/nqscenenode.h"

namespace {

// A hand whose pad position the test sets and whose pulses it counts.
class DialTestController : public NQ::VR::FakeController {
 public:
  // Three zeroed entries are made up front, so Finger can write entry 0 at any time and a hand no
  // test has moved rests at the centre.
  DialTestController() : FakeController("dial", 1) { GetAxes().assign(3, glm::vec2(0.0f)); }
  // Pulses are recorded in milliseconds in the order they arrive, so the size of the list is the
  // number of step changes felt; the second argument is ignored.
  void SetHapticPulse(float milliseconds, int32_t) override { pulses.push_back(milliseconds); }
  void Finger(const glm::vec2& position) { GetAxes()[0] = position; }
  std::vector<float> pulses;
};

constexpr float kDialFrame = 0.02f;
// One step is 2π / 8, about 0.785 rad. The 8 has to agree with the step count in EightStepDial,
// because the tests write angles as multiples of this: 2.5 steps is the middle of step 2.
constexpr float kDialStep = glm::two_pi<float>() / 8.0f;

TouchpadDial EightStepDial(bool wrap, bool inertia) {
  TouchpadDial dial;
  dial.steps = 8;
  dial.wrap = wrap;
  dial.inertia = inertia;
  return dial;
}

TEST(TouchpadDialTest, StepsWrapOrStopAtTheEndsWithOnePulsePerChange) {
  struct Case {
    bool wrap;
    float startAngle;
    int startStep;
    float turn;
    int step;
    size_t pulses;
  };
  // The finger turns by `turn` radians of dial in one update (0.4 of the
  // finger's own turn).
  for (const Case& c : {Case{true, 7.5f * kDialStep, 7, 0.7f * kDialStep, 0, 1},
                        Case{false, 7.5f * kDialStep, 7, 0.7f * kDialStep, 7, 0},
                        Case{false, 0.5f * kDialStep, 0, -0.7f * kDialStep, 0, 0},
                        Case{true, 0.5f * kDialStep, 0, -0.7f * kDialStep, 7, 1}}) {
    auto controller = std::make_shared<DialTestController>();
    TouchpadDial dial = EightStepDial(c.wrap, false);
    // Angle and step are set to agree, so the one change the pulse count can see is the one this
    // turn causes.
    dial.angle = c.startAngle;
    dial.currentStep = c.startStep;
    int callbacks = 0;
    dial.stepCallback = [&callbacks] { ++callbacks; };
    // An earlier touch along +x is faked, so that this first update already has a direction to
    // measure the turn from.
    dial.touching = true;
    dial.lastDirection = glm::vec2(1.0f, 0.0f);
    // 0.7 of a step is 0.55 rad of dial and so 1.37 rad of finger, which stays below the quarter
    // turn (1.57) where the cross product of two directions peaks.
    const float fingerTurn = c.turn / 0.4f;
    controller->Finger(glm::vec2(std::cos(fingerTurn), std::sin(fingerTurn)));
    UpdateTouchpadDial(dial, controller, kDialFrame);
    EXPECT_TRUE(dial.moved);
    EXPECT_EQ(dial.currentStep, c.step) << "wrap " << c.wrap << " turn " << c.turn;
    EXPECT_EQ(controller->pulses.size(), c.pulses) << "wrap " << c.wrap << " turn " << c.turn;
    EXPECT_EQ(callbacks, static_cast<int>(c.pulses));
    for (float pulse : controller->pulses) EXPECT_FLOAT_EQ(pulse, 0.5f);
  }
}

TEST(TouchpadDialTest, AFingerNearTheCentreNeverTurnsAndBrakes) {
  auto controller = std::make_shared<DialTestController>();
  TouchpadDial dial = EightStepDial(true, true);
  dial.angle = 2.5f * kDialStep;
  dial.currentStep = 2;
  dial.velocity = 1.0f;
  dial.touching = true;
  // The finger touches, but at 0.2 from the centre, where its direction is not used.
  controller->Finger(glm::vec2(0.2f, 0.0f));
  UpdateTouchpadDial(dial, controller, kDialFrame);
  EXPECT_FALSE(dial.moved);
  EXPECT_FLOAT_EQ(dial.delta, 0.0f);
  // Braked by 0.9, then inertia (x 0.99) moves the angle by dt x velocity.
  EXPECT_NEAR(dial.velocity, 1.0f * 0.9f * 0.99f, 1e-6f);
  // The expected angle uses the velocity after both factors, 0.891, so damping has to come before
  // the move. The dial advances by 0.018 rad and stays well inside step 2, hence no pulse.
  EXPECT_NEAR(dial.angle, 2.5f * kDialStep + kDialFrame * dial.velocity, 1e-5f);
  EXPECT_TRUE(controller->pulses.empty());
}

// The first dial must ignore its velocity of 5, which would carry it out of step 3 within a few
// frames, and creep from 3.1 to the middle at 3.5. The second keeps its velocity and moves through
// the steps.
TEST(TouchpadDialTest, ReleasedWithoutInertiaItSettlesMidStepAndWithInertiaItCoastsAndPulses) {
  auto controller = std::make_shared<DialTestController>();
  TouchpadDial still = EightStepDial(true, false);
  still.angle = 3.1f * kDialStep;
  still.currentStep = 3;
  still.velocity = 5.0f;
  for (int frame = 0; frame < 200; ++frame) UpdateTouchpadDial(still, controller, kDialFrame);
  EXPECT_NEAR(still.angle / kDialStep, 3.5f, 0.06f);
  EXPECT_EQ(still.currentStep, 3);
  EXPECT_TRUE(controller->pulses.empty());

  TouchpadDial coasting = EightStepDial(true, true);
  coasting.angle = 0.5f * kDialStep;
  coasting.velocity = 10.0f;
  UpdateTouchpadDial(coasting, controller, kDialFrame);
  // An untouched dial loses only the inertia factor, 10 x 0.99, and is not braked by 0.9 as a
  // touched one is.
  EXPECT_NEAR(coasting.velocity, 9.9f, 1e-5f);
  for (int frame = 0; frame < 20; ++frame) UpdateTouchpadDial(coasting, controller, kDialFrame);
  EXPECT_GE(coasting.currentStep, 3) << "about 4 rad in 21 frames";
  // The dial starts in step 0 and does not complete a turn in these frames, so its step number
  // equals the steps passed. The first dial left the shared controller's list empty.
  EXPECT_EQ(controller->pulses.size(), static_cast<size_t>(coasting.currentStep));
}

TEST(TouchpadDialTest, APairSwitchesTheTurnedDialOnTheSixteenthUpdateAfterTheRequest) {
  auto controller = std::make_shared<DialTestController>();
  TouchpadDialPair dials;
  dials.steps[0] = dials.steps[1] = 8;
  dials.requestedIndex = 1;
  for (int update = 1; update <= 16; ++update) {
    UpdateTouchpadDials(dials, controller, kDialFrame);
    EXPECT_EQ(dials.activeIndex, update < 16 ? 0 : 1) << "update " << update;
  }
  dials.touching = true;
  dials.lastDirection = glm::vec2(1.0f, 0.0f);
  // Both angles are read after the switch, so whatever the sixteen updates did to them does not
  // count.
  const float resting = dials.angle[0];
  const float turned = dials.angle[1];
  controller->Finger(glm::vec2(std::cos(0.5f), std::sin(0.5f)));
  UpdateTouchpadDials(dials, controller, kDialFrame);
  EXPECT_FLOAT_EQ(dials.angle[0], resting) << "the other dial stays";
  EXPECT_NEAR(dials.angle[1], turned + 0.4f * 0.5f, 1e-5f) << "the finger turns the requested dial";
}

// Ten frames from velocity 20 cover about 3.8 rad, several steps, yet the step stays 0: without a
// controller the angle moves on but the step is not followed.
TEST(TouchpadDialTest, ANullControllerIntegratesWithoutPulseOrCallback) {
  TouchpadDial dial = EightStepDial(true, true);
  dial.velocity = 20.0f;
  int callbacks = 0;
  dial.stepCallback = [&callbacks] { ++callbacks; };
  for (int frame = 0; frame < 10; ++frame) UpdateTouchpadDial(dial, nullptr, kDialFrame);
  EXPECT_GT(dial.angle, kDialStep);
  EXPECT_EQ(dial.currentStep, 0);
  EXPECT_EQ(callbacks, 0);
}

TEST(TouchpadDialTest, ACrossProductRoundedPastOneStillTurnsTheDial) {
  auto controller = std::make_shared<DialTestController>();
  TouchpadDial dial = EightStepDial(true, false);
  dial.touching = true;
  // Slightly longer than a unit vector: d.y x last.x comes out above 1.
  dial.lastDirection = glm::vec2(1.0000001f, 0.0f);
  controller->Finger(glm::vec2(0.0f, 1.0f));
  UpdateTouchpadDial(dial, controller, kDialFrame);
  EXPECT_FALSE(std::isnan(dial.angle));
  EXPECT_NEAR(dial.delta, 0.4f * glm::half_pi<float>(), 1e-5f);
  // A NaN would stay in the angle through later additions, so a second quarter turn shows that the
  // first left usable values behind.
  controller->Finger(glm::vec2(-1.0f, 0.0f));
  UpdateTouchpadDial(dial, controller, kDialFrame);
  EXPECT_FALSE(std::isnan(dial.angle)) << "the dial keeps working";
}

TEST(TouchpadDialTest, APairTurnsThePadByTheActiveDialAndFlipsPadAndArrowTogether) {
  NQ::SceneNode model("controller", false);
  auto* trackpad = new NQ::SceneNode("trackpad", &model);
  auto* arrow = new NQ::SceneNode("arrow", &model);
  model.AddChild(trackpad);
  model.AddChild(arrow);
  TouchpadDialPair dials;
  dials.angle[0] = 0.3f;
  dials.angle[1] = 0.7f;
  dials.flipAngle = glm::pi<float>();
  for (int active : {0, 1}) {
    dials.activeIndex = active;
    PoseDialPairModel(dials, trackpad, arrow);
    // The second dial turns the pad the other way, so its 0.7 is expected as -0.7.
    const float turn = active == 0 ? 0.3f : -0.7f;
    const glm::mat4 flip = glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(1, 0, 0));
    // The turn about the pad's own z is applied first and the flip about x second; swapping the
    // factors would turn the pad about the unflipped axis. The arrow takes the flip alone.
    const glm::mat4 expected = flip * glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0, 0, 1));
    for (int column = 0; column < 4; ++column) {
      EXPECT_LT(glm::distance(trackpad->m_localTransforms[0][column], expected[column]), 1e-5f) << active;
      EXPECT_LT(glm::distance(arrow->m_localTransforms[0][column], flip[column]), 1e-5f) << active;
    }
  }
  PoseDialPairModel(dials, nullptr, nullptr);  // a model without the parts
}

TEST(AddCrossTest, ThreeSegmentsOfHalfLengthAlongEachAxisReachTheSyncAsLines) {
  GeometryRenderer renderer(0);
  UserGeometrySync sync;
  const glm::vec3 centre(1.0f, 2.0f, 3.0f);
  AddCross(renderer, sync, centre, 0.01f, 0.001f, glm::ivec4(255, 0, 0, 255));
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // Three axes with two ends make six vertices, stored per axis with the positive end first, which
  // is what the index 2 * axis + end relies on.
  ASSERT_EQ(vertices.size(), 6u);
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 offset(0.0f);
    offset[axis] = 0.01f;
    for (int end = 0; end < 2; ++end) {
      const glm::vec3 expected = end == 0 ? centre + offset : centre - offset;
      const glm::vec3 got(vertices[2 * axis + end].position);
      EXPECT_NEAR(glm::distance(got, expected), 0.0f, 1e-6f) << "axis " << axis << " end " << end;
    }
  }
  EXPECT_NE(sync.GetText().find('l'), std::string::npos);
}

}  // namespace
