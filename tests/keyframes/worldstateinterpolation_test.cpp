// The world state between two key frames: which items move, how, and which
// stay those of the key frame the segment starts from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "keyframes/keyinterpolation.h"
#include "keyframes/keytransform.h"
#include "keyframes/worldstateinterpolation.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

using BlendRecord = StateSync::GlobalStateRecord;
using StateSync::WorldState;

// Absolute bound for results that pass through trigonometry, matrix products or a weighted sum.
// Many values that must be carried over untouched are compared with EXPECT_EQ instead.
constexpr float kWorldBlendTolerance = 1e-4f;

// Key frames in these tests begin here, so a field that a test does not set is alike on both sides
// and cannot disturb the result.
WorldState ResetBlendState() {
  WorldState state;
  state.ResetToDefaults();
  return state;
}

void SetBlendCutPlane(WorldState& state, int index, const glm::vec4& plane) {
  // The planes lie one after another as 16-byte vec4 values, so index 3 starts 48 bytes after
  // Cutplanes. The index is not checked here, and BlendCutPlaneOf has to use the same arithmetic.
  state.SetField(BlendRecord::Cutplanes + index * sizeof(glm::vec4), plane);
}

glm::vec4 BlendCutPlaneOf(const WorldState& state, int index) {
  return state.GetField<glm::vec4>(BlendRecord::Cutplanes + index * sizeof(glm::vec4));
}

void ExpectNearBlendVec4(const glm::vec4& actual, const glm::vec4& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], kWorldBlendTolerance) << i;
}

std::string UniformSectionText(const WorldState& state, int section) {
  std::string text;
  state.GetStateBuffer().ReadSection(section, text);
  return text;
}

// Checks on parsed members do not depend on the member order or spacing of the written text.
Json::Value ParsedUniformJson(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(WorldStateInterpolationTest, CutPlanesTurnAlongTheArcBetweenTheirNormals) {
  WorldState p1 = ResetBlendState();
  WorldState p2 = ResetBlendState();
  // Each plane index covers one case: 0 turns by 90 degrees, 1 has an all-zero end, 2 has an
  // all-zero start, and 3 has the same normal on both sides.
  SetBlendCutPlane(p1, 0, glm::vec4(0, 0, 1, 5));
  SetBlendCutPlane(p2, 0, glm::vec4(0, 1, 0, 5));
  SetBlendCutPlane(p1, 1, glm::vec4(1, 0, 0, 2));
  SetBlendCutPlane(p2, 1, glm::vec4(0.0f));
  SetBlendCutPlane(p1, 2, glm::vec4(0.0f));
  SetBlendCutPlane(p2, 2, glm::vec4(0, 1, 0, 9));
  SetBlendCutPlane(p1, 3, glm::vec4(0, 0, -1, 1));
  SetBlendCutPlane(p2, 3, glm::vec4(0, 0, -1, 3));
  // The arguments are start time, start state, end time, end state and the time asked for, then
  // the outer neighbours. With two key frames the ends serve as their own neighbours.
  const WorldState half = InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2);
  // Halfway the normal has turned 45 degrees. The offset is 5 x cos 45 = 3.5355, not the 5 that
  // both planes hold; it equals the dot product of that normal with (0, 2.5, 2.5), the midpoint of
  // the two normals times 5.
  ExpectNearBlendVec4(BlendCutPlaneOf(half, 0), glm::vec4(0.0f, 0.70710677f, 0.70710677f, 3.5355339f));
  // If either side is all zero there is no arc to follow, and the start's plane is kept: plane 1
  // stays in place and plane 2 stays zero.
  EXPECT_EQ(BlendCutPlaneOf(half, 1), glm::vec4(1, 0, 0, 2));
  EXPECT_EQ(BlendCutPlaneOf(half, 2), glm::vec4(0.0f));
  // A normal of (0, 0, -1) has no turning axis: it keeps its side.
  const glm::vec4 down = BlendCutPlaneOf(half, 3);
  EXPECT_EQ(glm::vec3(down), glm::vec3(0, 0, -1));
  // The offsets 1 and 3 differ, but the test fixes no value for the blend; it just rules out NaN,
  // which normalising a zero turning axis would give.
  EXPECT_FALSE(std::isnan(down.w));
}

TEST(WorldStateInterpolationTest, TransferFunctionListsBlendWhatBothHaveAndTakeTheRestFromTheLonger) {
  WorldState p1 = ResetBlendState();
  WorldState p2 = ResetBlendState();
  const std::vector<StateRecords::TransferFunctionColor> three = {
      {0.0f, glm::vec3(0.0f)}, {0.5f, glm::vec3(1.0f)}, {1.0f, glm::vec3(0.2f, 0.4f, 0.6f)}};
  // Entries pair up by index, not by position: the third entry at 1.0 blends with the third one
  // here at 0.8. The blended positions are 0.1, 0.6 and 0.9, followed by this list's own 0.9 and
  // 1.0.
  const std::vector<StateRecords::TransferFunctionColor> five = {{0.2f, glm::vec3(1.0f)},
                                                                 {0.7f, glm::vec3(0.0f)},
                                                                 {0.8f, glm::vec3(0.6f, 0.4f, 0.2f)},
                                                                 {0.9f, glm::vec3(0.1f, 0.2f, 0.3f)},
                                                                 {1.0f, glm::vec3(0.3f, 0.2f, 0.1f)}};
  p1.GetStateBuffer().SetTransferFunctionColors(StateBuffer::TransferFunctionColors, three);
  p2.GetStateBuffer().SetTransferFunctionColors(StateBuffer::TransferFunctionColors, five);
  // Here the start has the longer list, so the leftover entry has to come from the other side than
  // it does for the colours.
  p1.GetStateBuffer().SetTransferFunctionOpacity(StateBuffer::TransferFunctionOpacity, {{0.0f, 1.0f}, {1.0f, 0.0f}});
  p2.GetStateBuffer().SetTransferFunctionOpacity(StateBuffer::TransferFunctionOpacity, {{0.5f, 0.5f}});
  const WorldState half = InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2);
  std::vector<StateRecords::TransferFunctionColor> colours;
  half.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionColors, colours);
  // ASSERT stops the test on a wrong size, before the lines below index past the end.
  ASSERT_EQ(colours.size(), 5u);
  EXPECT_NEAR(colours[0].first, 0.1f, kWorldBlendTolerance);
  EXPECT_NEAR(colours[0].second.x, 0.5f, kWorldBlendTolerance);
  EXPECT_NEAR(colours[2].first, 0.9f, kWorldBlendTolerance);
  EXPECT_NEAR(colours[2].second.x, 0.4f, kWorldBlendTolerance);
  EXPECT_EQ(colours[3], five[3]);
  EXPECT_EQ(colours[4], five[4]);
  std::vector<StateRecords::TransferFunctionOpacity> opacity;
  half.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionOpacity, opacity);
  ASSERT_EQ(opacity.size(), 2u);
  // Position (0 + 0.5) / 2 and opacity (1 + 0.5) / 2; the start's second entry has no partner and
  // is copied.
  EXPECT_NEAR(opacity[0].first, 0.25f, kWorldBlendTolerance);
  EXPECT_NEAR(opacity[0].second, 0.75f, kWorldBlendTolerance);
  EXPECT_EQ(opacity[1], (StateRecords::TransferFunctionOpacity{1.0f, 0.0f}));
}

TEST(WorldStateInterpolationTest, ShaderUniformsBlendAsTextAndAMissingMemberBlendsTowardsZero) {
  WorldState p1 = ResetBlendState();
  WorldState p2 = ResetBlendState();
  p1.GetStateBuffer().SetString(StateBuffer::ShaderUniforms,
                                R"({"gamma": "1", "tint": "0 0 1", "fade": 4, "name": "hot", "far": "1 2 3 4 5"})");
  // The trailing comment must not stop the parse: the gamma of 3 is needed for the blended 2
  // below.
  p2.GetStateBuffer().SetString(StateBuffer::ShaderUniforms, R"({"gamma": "3", "tint": "1 0 1"} // last look)");
  p1.GetStateBuffer().SetString(StateBuffer::AttachedShaderUniforms, R"({"gamma": "1"})");
  p2.GetStateBuffer().SetString(StateBuffer::AttachedShaderUniforms, R"({"gamma": "5"})");
  const WorldState half = InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2);
  const std::string text = UniformSectionText(half, StateBuffer::ShaderUniforms);
  // The section is written as a single line, although one source text carries a // comment, which
  // would need a line break to end it.
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  const Json::Value uniforms = ParsedUniformJson(text);
  EXPECT_EQ(uniforms["gamma"].asString(), "2");
  EXPECT_EQ(uniforms["tint"].asString(), "0.5 0 1");
  // The end has no fade, so the number 4 blends towards 0 and gives 2, written as a string.
  EXPECT_EQ(uniforms["fade"].asString(), "2");
  // Text that is not a number counts as 0, and a value of five numbers comes out as an empty
  // string.
  EXPECT_EQ(uniforms["name"].asString(), "0");
  EXPECT_EQ(uniforms["far"].asString(), "");
  // Without an attached project its uniforms stay those of the start.
  EXPECT_EQ(UniformSectionText(half, StateBuffer::AttachedShaderUniforms), R"({"gamma": "1"})");
  // Naming an attached project in the start key frame is enough to switch the blend on: (1 + 5) /
  // 2 = 3.
  p1.GetStateBuffer().SetString(StateBuffer::AttachedProject, "second.vqg");
  const WorldState attached = InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2);
  EXPECT_EQ(ParsedUniformJson(UniformSectionText(attached, StateBuffer::AttachedShaderUniforms))["gamma"].asString(), "3");

  const auto only = std::make_shared<Json::Value>(ParsedUniformJson(R"({"gamma": "3"})"));
  // When one side is null the other is returned as it is. The comparison is of shared pointers, so
  // a blended or copied object would fail.
  EXPECT_EQ(InterpolateShaderUniforms(0, nullptr, 10, only, 5), only);
  EXPECT_EQ(InterpolateShaderUniforms(0, only, 10, nullptr, 5), only);
  // Uniforms nested deeper than the parser goes read as none.
  p2.GetStateBuffer().SetString(StateBuffer::ShaderUniforms, std::string(100000, '[') + std::string(100000, ']'));
  const WorldState deep = InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2);
  // A side without any uniforms leaves the other side's values alone. That differs from a single
  // missing member: blending towards zero would have given 0.5 here. The call also has to return
  // normally, as an exception would fail the test.
  EXPECT_EQ(ParsedUniformJson(UniformSectionText(deep, StateBuffer::ShaderUniforms))["gamma"].asString(), "1");
}

// P2 spins the project twice about +Z through (1, 0, 0).
WorldState SpinningKeyFrame() {
  // The project transform is left at its reset value, so each test sets its own before blending.
  WorldState state = ResetBlendState();
  state.SetField(BlendRecord::RotationCount, int32_t{2});
  state.SetField(BlendRecord::RotationDirection, glm::vec3(0, 0, 1));
  state.SetField(BlendRecord::RotationPoint, glm::vec3(1, 0, 0));
  return state;
}

TEST(WorldStateInterpolationTest, RotationKeyFrameSpinsAboutItsAxisThroughItsPointAndEndsOnItsTransform) {
  WorldState p1 = ResetBlendState();
  // Both sides need a placed transform here, because the marker of an unplaced project passes
  // through a blend unchanged and would show no spin.
  p1.SetField(BlendRecord::ProjectTransformation, glm::mat4(1.0f));
  WorldState p2 = SpinningKeyFrame();
  p2.SetField(BlendRecord::ProjectTransformation, glm::mat4(1.0f));
  const auto projectOf = [](const WorldState& state) { return state.GetField<glm::mat4>(BlendRecord::ProjectTransformation); };
  // u = 0.25: the spin has come 2 x 2 pi x 0.15625 of its way.
  const glm::mat4 quarter = projectOf(InterpolateWorldState(0, p1, 1000, p2, 250, p1, p2));
  // This is 0.625 pi, or 112.5 degrees. The point (2, 0, 0) lies one unit from the axis and lands
  // near (0.617, 0.924, 0).
  const float angle = 2.0f * 2.0f * glm::pi<float>() * 0.15625f;
  // A point on the axis must not move; a spin about the origin would carry it away.
  ExpectNearBlendVec4(quarter * glm::vec4(1, 0, 0, 1), glm::vec4(1, 0, 0, 1));
  ExpectNearBlendVec4(quarter * glm::vec4(2, 0, 0, 1), glm::vec4(1 + std::cos(angle), std::sin(angle), 0, 1));
  // u = 0.5: one full turn on top of the interpolated (identity) transform.
  const glm::mat4 half = projectOf(InterpolateWorldState(0, p1, 1000, p2, 500, p1, p2));
  ExpectNearBlendVec4(half * glm::vec4(2, 3, 4, 1), glm::vec4(2, 3, 4, 1));
  // This is the last tick before the end. With e = 0.00001 to go, the ease lacks 3e^2 - 2e^3,
  // about 3e-10, of the two turns, so the spin closes on the end's transform without a visible
  // jump.
  const glm::mat4 nearEnd = projectOf(InterpolateWorldState(0, p1, 100000, p2, 99999, p1, p2));
  ExpectNearBlendVec4(nearEnd * glm::vec4(2, 3, 4, 1), glm::vec4(2, 3, 4, 1));
  // Without a count nothing spins.
  WorldState still = SpinningKeyFrame();
  // Direction and point stay set, so the count alone has to switch the spin off.
  still.SetField(BlendRecord::RotationCount, int32_t{0});
  still.SetField(BlendRecord::ProjectTransformation, glm::mat4(1.0f));
  ExpectNearBlendVec4(projectOf(InterpolateWorldState(0, p1, 1000, still, 250, p1, still)) * glm::vec4(2, 0, 0, 1),
                 glm::vec4(2, 0, 0, 1));
}

TEST(WorldStateInterpolationTest, AtTheStartEverythingIsTheFirstKeyFramesAndJustAfterTheRotationFieldsSwitch) {
  WorldState p1 = ResetBlendState();
  WorldState p2 = SpinningKeyFrame();
  const glm::mat4 head1 = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  const glm::mat4 head2 = glm::translate(glm::mat4(1.0f), glm::vec3(-4, 0, 8));
  p1.SetField(BlendRecord::HeadTransform, head1);
  p2.SetField(BlendRecord::HeadTransform, head2);
  p1.SetField(BlendRecord::ProjectTransformation, ScaleMatrix(glm::vec3(2.0f)));
  p2.SetField(BlendRecord::ProjectTransformation, TranslationMatrix(glm::vec3(0, 0, 5)));
  p1.SetField(BlendRecord::SurfaceGlobalOpacity, 0.2f);
  p2.SetField(BlendRecord::SurfaceGlobalOpacity, 1.0f);
  p1.SetField(BlendRecord::ShaderVariant, int32_t{3});
  p2.SetField(BlendRecord::ShaderVariant, int32_t{7});
  // The segment starts at 1000, not 0, so a blend that forgot to subtract the start time would
  // show. At the start itself even the rotation count is the first key frame's 0, although the end
  // holds 2.
  const WorldState start = InterpolateWorldState(1000, p1, 2000, p2, 1000, p1, p2);
  EXPECT_EQ(glm::vec3(start.GetField<glm::mat4>(BlendRecord::HeadTransform)[3]), glm::vec3(1, 2, 3));
  const glm::mat4 project = start.GetField<glm::mat4>(BlendRecord::ProjectTransformation);
  // The start scales by 2 and has no offset; the end's scale of 1 or its z offset of 5 would show
  // up in these two elements.
  EXPECT_NEAR(project[0][0], 2.0f, kWorldBlendTolerance);
  EXPECT_NEAR(project[3][2], 0.0f, kWorldBlendTolerance);
  EXPECT_FLOAT_EQ(start.GetField<float>(BlendRecord::SurfaceGlobalOpacity), 0.2f);
  EXPECT_EQ(start.GetField<int32_t>(BlendRecord::RotationCount), 0);
  EXPECT_TRUE(start.GetIsRemoteState());

  // One tick in, the rotation fields come whole from the end key frame, since they describe the
  // spin on the way to it. The shader variant is not blended and stays the start's 3 throughout.
  const WorldState after = InterpolateWorldState(1000, p1, 2000, p2, 1001, p1, p2);
  EXPECT_EQ(after.GetField<int32_t>(BlendRecord::RotationCount), 2);
  EXPECT_EQ(after.GetField<glm::vec3>(BlendRecord::RotationPoint), glm::vec3(1, 0, 0));
  EXPECT_EQ(after.GetField<int32_t>(BlendRecord::ShaderVariant), 3);
  const WorldState middle = InterpolateWorldState(1000, p1, 2000, p2, 1500, p1, p2);
  // Halfway from 0.2 to 1.0 is 0.6.
  EXPECT_NEAR(middle.GetField<float>(BlendRecord::SurfaceGlobalOpacity), 0.6f, kWorldBlendTolerance);
  const glm::vec3 headMiddle(middle.GetField<glm::mat4>(BlendRecord::HeadTransform)[3]);
  // The head's position follows the spline, with each end doubled as its own neighbour. Exact
  // equality holds because the same function gets the same points.
  EXPECT_EQ(headMiddle, CatmullRomVec3(glm::vec3(1, 2, 3), glm::vec3(1, 2, 3), glm::vec3(-4, 0, 8),
                                       glm::vec3(-4, 0, 8), 0.5f));
  // The result is a state of its own: changing it leaves the key frame.
  WorldState changed = InterpolateWorldState(1000, p1, 2000, p2, 1500, p1, p2);
  changed.SetField(BlendRecord::ShaderVariant, int32_t{11});
  EXPECT_EQ(p1.GetField<int32_t>(BlendRecord::ShaderVariant), 3);
}

TEST(WorldStateInterpolationTest, RegionOfInterestEasesUnlessEitherSideIsAllZero) {
  using Corners = std::array<glm::vec3, 2>;
  WorldState p1 = ResetBlendState();
  WorldState p2 = ResetBlendState();
  p1.SetField(BlendRecord::ROI, Corners{glm::vec3(0.0f), glm::vec3(1.0f)});
  p2.SetField(BlendRecord::ROI, Corners{glm::vec3(4.0f), glm::vec3(5.0f)});
  // At a quarter of the time the weight is 0.15625, so each corner moves 4 x 0.15625 = 0.625: the
  // first to 0.625 and the second to 1.625.
  const Corners eased = InterpolateWorldState(0, p1, 1000, p2, 250, p1, p2).GetField<Corners>(BlendRecord::ROI);
  EXPECT_NEAR(eased[0].x, 4.0f * 0.15625f, kWorldBlendTolerance);
  EXPECT_NEAR(eased[1].z, 1.0f + 4.0f * 0.15625f, kWorldBlendTolerance);
  // An all-zero region is not a target to ease towards. Treated as one, it would pull the second
  // corner to 0.84375 instead of leaving it at 1.
  p2.SetField(BlendRecord::ROI, Corners{glm::vec3(0.0f), glm::vec3(0.0f)});
  const Corners kept = InterpolateWorldState(0, p1, 1000, p2, 250, p1, p2).GetField<Corners>(BlendRecord::ROI);
  EXPECT_EQ(kept[1], glm::vec3(1.0f));
}

}  // namespace

// Key frames of a scene nobody placed anything in: the world state's
// unfilled transform slots (the unplaced project's marker, the all-zero
// mesh and head slots) come out of every blend as they went in, never as
// the identity or a matrix that is not a number, which would move or hide
// the project; a placed transform between equal keys stays where it is.
TEST(WorldStateInterpolationTest, UnfilledTransformSlotsPassThroughAndEqualKeysHold) {
  // Going through mat3 puts 0.02 on the three scale elements and leaves the last diagonal element
  // at 1. A mat4 built straight from 0.02 would scale w as well.
  const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, 1.2f)) *
                           glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 0, 1)) * glm::mat4(glm::mat3(0.02f));
  // One slot to test: the label printed on failure, the byte offset of the slot, and the matrix
  // that must come back.
  struct Case {
    const char* what;
    size_t offset;
    glm::mat4 value;
  };
  // An all-zero matrix has scale 0, so taking its rotation out by dividing would give NaN. The two
  // placed cases show that ordinary transforms still survive being taken apart and rebuilt.
  const Case cases[] = {
      {"unplaced project", BlendRecord::ProjectTransformation, BlendRecord::DefaultProjectTransformation()},
      {"unplaced attached project", BlendRecord::AttachedProjectTransformation,
       BlendRecord::DefaultProjectTransformation()},
      {"unshared mesh set", BlendRecord::MeshTransformation, glm::mat4(0.0f)},
      {"unshared attached mesh set", BlendRecord::AttachedMeshTransformation, glm::mat4(0.0f)},
      {"unshared head", BlendRecord::HeadTransform, glm::mat4(0.0f)},
      {"placed project", BlendRecord::ProjectTransformation, placed},
      {"placed head", BlendRecord::HeadTransform, placed},
  };
  for (const Case& c : cases) {
    // A fresh state for each case keeps the other slots at their reset values.
    WorldState key = ResetBlendState();
    key.SetField(c.offset, c.value);
    for (int32_t t : {0, 250, 500, 999}) {
      // The same state serves as start, end and both neighbours, so any difference in the result
      // comes from the blend itself.
      const WorldState blended = InterpolateWorldState(0, key, 1000, key, t, key, key);
      const glm::mat4 result = blended.GetField<glm::mat4>(c.offset);
      for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
          // NaN fails this check too, since no comparison with NaN holds.
          EXPECT_NEAR(result[column][row], c.value[column][row], 1e-5f) << c.what << " at " << t;
        }
      }
    }
  }
}
