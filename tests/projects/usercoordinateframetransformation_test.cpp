// Placing a project in the room: the frame's composition, fitting, mirror
// mode, round trips and the bounding-box drawing.
#include "projects/usercoordinateframetransformation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"

namespace {

constexpr float kEps = 1e-5f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using testing_support::ExpectNear;

// Adds a matrix overload beside the imported one. Indices are column first, as glm stores them,
// and a NaN element fails too, because no distance to it is within the tolerance.
void ExpectNear(const glm::mat4& actual, const glm::mat4& expected) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], kEps) << "[" << c << "][" << r << "]";
}

// Scale, rotation and translation all differ from the identity, so a part that is dropped or
// applied in the wrong order shows up in the comparison.
glm::mat4 Placement() {
  return glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -1.0f, 2.0f)) *
         glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f))) *
         glm::scale(glm::mat4(1.0f), glm::vec3(0.25f));
}

TEST(UserCoordinateFrameTransformationTest, ANewFrameIsTheIdentityWithFitScaleOneHalf) {
  UserCoordinateFrameTransformation frame;
  ExpectNear(frame.GetTransform(), glm::mat4(1.0f));
  ExpectNear(frame.GetCorrectedTransform(), glm::mat4(1.0f));
  EXPECT_FLOAT_EQ(frame.GetFitScale(), 0.5f);
}

TEST(UserCoordinateFrameTransformationTest, ResetFitsTheLargestExtentAndCentresTheProject) {
  UserCoordinateFrameTransformation frame;
  frame.SetBoundingBox({glm::vec3(-50.0f, -20.0f, -10.0f), glm::vec3(50.0f, 20.0f, 10.0f)});
  frame.Reset();
  // The box measures 100 x 40 x 20, and its largest extent is brought to 1 m: 1 / 100 = 0.01.
  EXPECT_FLOAT_EQ(frame.GetScale(), 0.01f);
  ExpectNear(frame.GetPosition(), glm::vec3(0.0f, 0.25f, 1.4f));
  ExpectNear(frame.GetPivot(), glm::vec3(0.0f));
  ExpectNear(frame.LocalToWorld(glm::vec3(50.0f, 0.0f, 0.0f)), glm::vec3(0.5f, 0.25f, 1.4f));

  // Off-centre bounds still land their centre at the default place.
  frame.SetBoundingBox({glm::vec3(0.0f), glm::vec3(200.0f, 100.0f, 100.0f)});
  frame.Reset();
  ExpectNear(frame.LocalToWorld(glm::vec3(100.0f, 50.0f, 50.0f)), glm::vec3(0.0f, 0.25f, 1.4f));

  // A box of a single point has no extent to divide by, and Reset must still arrive at a finite
  // scale.
  frame.SetBoundingBox({glm::vec3(3.0f), glm::vec3(3.0f)});
  frame.Reset();
  EXPECT_FLOAT_EQ(frame.GetScale(), 0.01f);
}

TEST(UserCoordinateFrameTransformationTest, MirrorModePlacesTheProjectAtTheSeatPivotAndResetsOnlyOnAChange) {
  UserCoordinateFrameTransformation frame;
  frame.SetBoundingBox({glm::vec3(-50.0f, -20.0f, -10.0f), glm::vec3(50.0f, 20.0f, 10.0f)});
  EXPECT_TRUE(frame.SetMirrorMode(true));
  ExpectNear(frame.GetPivot(), glm::vec3(0.0f, 0.3f, 1.4f));
  ExpectNear(frame.GetPosition(), glm::vec3(0.0f, 0.3f, 1.4f));
  ExpectNear(frame.LocalToWorld(glm::vec3(0.0f)), glm::vec3(0.0f, 0.3f, 1.4f));
  EXPECT_FLOAT_EQ(frame.GetScale(), 0.01f);

  frame.SetScale(2.0f);
  // Setting the mode it already has must not reset the frame, or the scale of 2 chosen by hand in
  // between would be lost. The return value tells the caller whether anything changed.
  EXPECT_FALSE(frame.SetMirrorMode(true));
  EXPECT_FLOAT_EQ(frame.GetScale(), 2.0f);
  EXPECT_TRUE(frame.SetMirrorMode(false));
  ExpectNear(frame.GetPivot(), glm::vec3(0.0f));
  ExpectNear(frame.GetPosition(), glm::vec3(0.0f, 0.25f, 1.4f));
}

TEST(UserCoordinateFrameTransformationTest, PositionAndTransformRoundTrip) {
  UserCoordinateFrameTransformation frame;
  frame.SetPivot(glm::vec3(3.0f, 4.0f, 5.0f));
  frame.SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
  // The position read back is the one set even with a pivot away from the origin, so the pivot's
  // offset has to cancel out between setter and getter.
  ExpectNear(frame.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));

  frame.SetPivot(glm::vec3(0.0f));
  frame.SetTransform(Placement());
  ExpectNear(frame.GetTransform(), Placement());
  EXPECT_NEAR(frame.GetScale(), 0.25f, kEps);

  UserCoordinateFrameTransformation mirrored;
  mirrored.SetMirrorMode(true);
  mirrored.SetTransform(Placement());
  ExpectNear(mirrored.GetTransform(), Placement());
  // SetTransform takes room coordinates. The local transform is what remains once the pivot's
  // translation is taken off, so the two differ as soon as mirror mode moves the pivot.
  ExpectNear(mirrored.GetLocalTransform(), glm::translate(glm::mat4(1.0f), -mirrored.GetPivot()) * Placement());
}

TEST(UserCoordinateFrameTransformationTest, ConversionsIncludeTheScaleCorrectionAndInvertEachOther) {
  UserCoordinateFrameTransformation frame;
  frame.SetTransform(Placement());
  EXPECT_NEAR(frame.WorldLengthToLocal(1.0f), 4.0f, kEps);
  frame.SetScaleCorrection(glm::vec3(1.0f, 2.0f, 4.0f));
  const glm::vec3 local(3.0f, -1.0f, 0.5f);
  const glm::vec3 world = frame.LocalToWorld(local);
  // The correction multiplies the project's own axes before the placement acts: (3, -1, 0.5) times
  // (1, 2, 4) is (3, -2, 2).
  ExpectNear(world, glm::vec3(Placement() * glm::vec4(3.0f, -2.0f, 2.0f, 1.0f)));
  ExpectNear(frame.WorldToLocal(world), local);

  frame.SetPivot(glm::vec3(1.0f, 0.0f, 0.0f));
  frame.SetPivotRotation(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
  // Taking off the pivot leaves (0, 2, 0), and undoing the quarter turn about z brings that to (2,
  // 0, 0). The ray's direction below is turned in the same way but not shifted, so it keeps its
  // length of 3.
  ExpectNear(frame.PointToPivotSpace(glm::vec3(1.0f, 2.0f, 0.0f)), glm::vec3(2.0f, 0.0f, 0.0f));
  const Ray ray = frame.RayToPivotSpace({glm::vec3(1.0f, 2.0f, 0.0f), glm::vec3(0.0f, 3.0f, 0.0f)});
  ExpectNear(ray.first, glm::vec3(2.0f, 0.0f, 0.0f));
  ExpectNear(ray.second, glm::vec3(3.0f, 0.0f, 0.0f));  // not renormalised
}

TEST(UserCoordinateFrameTransformationTest, RotationsAreGivenRelativeToTheRoomAndTurnInProjectAxes) {
  UserCoordinateFrameTransformation frame;
  const glm::mat4 pivotTurn = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
  frame.SetPivotRotation(pivotTurn);
  frame.SetRotation(turn);
  // The turn is wrapped in the pivot's rotation and its inverse, so the angle given is kept while
  // its axis is turned along with the pivot.
  ExpectNear(frame.GetRotation(), pivotTurn * turn * glm::inverse(pivotTurn));
  frame.SetPivotRotation(glm::mat4(1.0f));
  frame.SetRotation(glm::mat4(1.0f));
  frame.Rotate(turn);
  frame.Rotate(turn);
  ExpectNear(frame.GetRotation(), turn * turn);
}

TEST(UserCoordinateFrameTransformationTest, TheBoundingBoxIsDrawnDashedOnlyWhenItsRoomSizeIsSensible) {
  UserCoordinateFrameTransformation frame;
  frame.SetBoundingBox({glm::vec3(-100.0f, 0.0f, 0.0f), glm::vec3(100.0f, 0.0f, 0.0f)});
  GeometryRenderer renderer(10);
  frame.DrawBoundingBox(&renderer, glm::ivec4(255));
  EXPECT_TRUE(renderer.GetVertices().empty());

  frame.SetBoundingBox({glm::vec3(-1.0f), glm::vec3(-1.0f)});
  frame.DrawBoundingBox(&renderer, glm::ivec4(255));
  EXPECT_TRUE(renderer.GetVertices().empty());

  // 2 units a side at scale 0.5: 1 m edges in 0.1 m dashes with 0.1 m gaps.
  frame.SetBoundingBox({glm::vec3(-1.0f), glm::vec3(1.0f)});
  frame.SetScale(0.5f);
  frame.DrawBoundingBox(&renderer, glm::ivec4(1, 2, 3, 4));
  // A dash and its gap take 0.2 m, which gives 5 dashes on a 1 m edge. Twelve edges with two
  // indices per dash make 120.
  const auto& lines = renderer.GetIndices(GeometryRenderer::GlowLines);
  EXPECT_EQ(lines.size(), 12u * 5u * 2u);
  EXPECT_EQ(renderer.GetFirstPendingVertex(), renderer.GetVertices().size());
  const GeometryVertex& first = renderer.GetVertices()[0];
  EXPECT_FLOAT_EQ(first.size, 0.005f);
  EXPECT_EQ(first.position, glm::vec3(-1.0f));  // project coordinates
  // The vertices are in project units, so a dash of 0.1 m at scale 0.5 is 0.2 units long and ends
  // at -0.8.
  ExpectNear(renderer.GetVertices()[1].position, glm::vec3(-0.8f, -1.0f, -1.0f));

  frame.SetBoundingBox({glm::vec3(-100.0f, 0.0f, 0.0f), glm::vec3(100.0f, 0.0f, 0.0f)});
  // The same box of 200 units was left out at scale 1. At 0.01 it is 2 m long in the room and is
  // drawn, so the limit applies to the size in the room and not to the units.
  frame.SetScale(0.01f);
  renderer.Clear(false);
  frame.DrawBoundingBox(&renderer, glm::ivec4(255));
  EXPECT_FALSE(renderer.GetVertices().empty());
}

// A placement with no size or with a value that is not a number (a peer's
// or a recording's matrix) has no decomposition: the frame keeps the
// placement it had, so the project neither vanishes nor turns every
// conversion into NaN, and says why.
TEST(UserCoordinateFrameTransformationTest, APlacementThatCannotBeDecomposedLeavesTheFrameAsItWas) {
  glm::mat4 withNan = Placement();
  withNan[1][2] = kNaN;
  glm::mat4 farAway = Placement();
  farAway[3][0] = kInf;
  struct Case {
    const char* name;
    glm::mat4 placement;
  };
  const Case cases[] = {
      {"the zero matrix", glm::mat4(0.0f)},
      {"no size, only a position", glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                                       glm::scale(glm::mat4(1.0f), glm::vec3(0.0f))},
      {"flat along z", Placement() * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.0f))},
      {"a NaN in the rotation", withNan},
      {"an infinite position", farAway},
      {"an infinite scale", glm::scale(glm::mat4(1.0f), glm::vec3(kInf))},
  };
  for (const Case& c : cases) {
    for (bool local : {false, true}) {
      UserCoordinateFrameTransformation frame;
      // Starting from a placement other than the identity tells a frame that kept its state from
      // one that fell back to its defaults.
      frame.SetTransform(Placement());
      const auto offer = [&] { local ? frame.SetLocalTransform(c.placement) : frame.SetTransform(c.placement); };
      // Capturing begins after the valid placement is set, so whatever is logged belongs to the
      // refused one.
      testing_support::LogCapture log;
      offer();
      SCOPED_TRACE(std::string(c.name) + (local ? ", local" : ""));
      ExpectNear(frame.GetTransform(), Placement());
      EXPECT_TRUE(log.Contains("placement refused")) << log.Text();
      // Offered again each frame, it is reported once.
      const size_t calls = log.Calls().size();
      offer();
      EXPECT_EQ(log.Calls().size(), calls);
    }
  }
}

// What a host script may hand the frame: a scale of 0 or below, a scale or
// a point that is not a number. Each is refused with a logged reason and
// the frame keeps its placement.
TEST(UserCoordinateFrameTransformationTest, AScaleOrPositionThatCannotPlaceTheProjectIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough here, because the lambdas in the table capture nothing
    // and convert to it.
    void (*set)(UserCoordinateFrameTransformation&);
  };
  using Frame = UserCoordinateFrameTransformation;
  const Case cases[] = {
      {"scale 0", [](Frame& f) { f.SetScale(0.0f); }},
      {"scale NaN", [](Frame& f) { f.SetScale(kNaN); }},
      {"scale infinite", [](Frame& f) { f.SetScale(kInf); }},
      {"scale below 0", [](Frame& f) { f.SetScale(-2.0f); }},
      {"correction 0 on y", [](Frame& f) { f.SetScaleCorrection({1.0f, 0.0f, 1.0f}); }},
      {"correction NaN on z", [](Frame& f) { f.SetScaleCorrection({1.0f, 1.0f, kNaN}); }},
      {"correction below 0 on x", [](Frame& f) { f.SetScaleCorrection({-1.0f, 1.0f, 1.0f}); }},
      {"position NaN", [](Frame& f) { f.SetPosition({kNaN, 0.0f, 0.0f}); }},
      {"position infinite", [](Frame& f) { f.SetPosition({0.0f, kInf, 0.0f}); }},
  };
  for (const Case& c : cases) {
    UserCoordinateFrameTransformation frame;
    frame.SetTransform(Placement());
    frame.SetScaleCorrection(glm::vec3(1.0f, 2.0f, 4.0f));
    // The corrected transform holds both the placement and the scale correction, so one comparison
    // covers the scale, correction and position setters alike.
    const glm::mat4 before = frame.GetCorrectedTransform();
    testing_support::LogCapture log;
    c.set(frame);
    ExpectNear(frame.GetCorrectedTransform(), before);
    EXPECT_TRUE(log.Contains("refused")) << c.name << ": " << log.Text();
  }
}

}  // namespace
