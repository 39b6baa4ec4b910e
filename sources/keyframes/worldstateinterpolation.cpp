/*
 * Computes the scene state at a time between two key frames. InterpolateWorldState starts from a
 * detached copy of the earlier state and overwrites the items that move, so an item that a helper
 * leaves alone keeps the earlier value. Placements are split into position, rotation and scale,
 * blended and composed again, either along the spline or with the eased weight. Shader uniforms go
 * from JSON text to numbers and back. The input states are only read.
 */
#include "keyframes/worldstateinterpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/json.h>

#include "keyframes/keyinterpolation.h"
#include "keyframes/keytransform.h"
#include "keyframes/worldstatecopy.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqparameterreader.h"
#include "statesync/globalstaterecord.h"

namespace {

using BlendedRecord = StateSync::GlobalStateRecord;
using StateSync::WorldState;

// 2 pi (3 u^2 - 2 u^3): the spin of one full turn, eased in and out.
constexpr float kSpinSquareFactor = 18.849556f;
// At u = 0.5 the two terms are 4.712 and 1.571, which leaves pi, half a turn; at u = 1 they leave
// 2 pi.
constexpr float kSpinCubeFactor = 12.566371f;
constexpr int kBlendedCutPlaneCount = 10;

// The times of one evaluation, with the share u of the span that has passed and its eased weight
// w. For start 1000, end 3000 and t 1500, u is 0.25 and w is 3 * 0.0625 - 2 * 0.015625 = 0.15625.
struct InterpolationSpan {
  int32_t start;
  int32_t end;
  int32_t t;
  float u;
  float w;
};

// A slot that holds no placement in either key (a project never placed, a
// mesh set nobody shared) keeps the earlier key's value as it is: blended
// through its decomposition it would become a placement (the identity, or
// not a number) that moves the project. The outer keys stand in for
// neighbours that hold none.
glm::mat4 SplineTransform(size_t offset, const WorldState& p0, const WorldState& p1, const WorldState& p2,
                          const WorldState& p3, const InterpolationSpan& span) {
  const glm::mat4 m1 = p1.GetField<glm::mat4>(offset);
  const glm::mat4 m2 = p2.GetField<glm::mat4>(offset);
  if (!IsPlacement(m1) || !IsPlacement(m2)) return m1;
  const glm::mat4 m0 = p0.GetField<glm::mat4>(offset);
  const glm::mat4 m3 = p3.GetField<glm::mat4>(offset);
  return ComposeTransform(InterpolateKeyTransform(DecomposeTransform(IsPlacement(m0) ? m0 : m1), DecomposeTransform(m1),
                                                  DecomposeTransform(m2), DecomposeTransform(IsPlacement(m3) ? m3 : m2),
                                                  span.start, span.end, span.t));
}

// The rotation key frame's turns about its axis through its point.
glm::mat4 RotationKeyFrameSpin(const WorldState& target, float u) {
  const int32_t count = target.GetField<int32_t>(BlendedRecord::RotationCount);
  glm::mat4 spin(1.0f);
  // The axis is used only for a positive count, because glm::rotate normalises it and a zero axis
  // would give not a number. Without turns the two translations below cancel.
  if (count > 0) {
    const float angle = (kSpinSquareFactor * u * u - kSpinCubeFactor * u * u * u) * static_cast<float>(count);
    spin = glm::rotate(glm::mat4(1.0f), angle, target.GetField<glm::vec3>(BlendedRecord::RotationDirection));
  }
  const glm::vec3 point = target.GetField<glm::vec3>(BlendedRecord::RotationPoint);
  // Read from the right: the point moves to the origin, the turn happens there, and the point
  // moves back, so it stays fixed.
  return TranslationMatrix(point) * spin * TranslationMatrix(-point);
}

void CopyRotationKeyFrameFields(const WorldState& source, WorldState& result) {
  result.SetField(BlendedRecord::RotationCount, source.GetField<int32_t>(BlendedRecord::RotationCount));
  result.SetField(BlendedRecord::RotationDirection, source.GetField<glm::vec3>(BlendedRecord::RotationDirection));
  result.SetField(BlendedRecord::RotationPoint, source.GetField<glm::vec3>(BlendedRecord::RotationPoint));
}

// As SplineTransform: a slot without a placement keeps the earlier key's.
void BlendMeshTransform(size_t offset, const WorldState& p1, const WorldState& p2, float w, WorldState& result) {
  const glm::mat4 m1 = p1.GetField<glm::mat4>(offset);
  const glm::mat4 m2 = p2.GetField<glm::mat4>(offset);
  if (!IsPlacement(m1) || !IsPlacement(m2)) {
    result.SetField(offset, m1);
    return;
  }
  result.SetField(offset, ComposeTransform(SmoothStepKeyTransformByWeight(DecomposeTransform(m1),
                                                                          DecomposeTransform(m2), w)));
}

// The pose of a plane: its point nearest the origin and the rotation that
// takes +Z to its normal.
KeyTransform CutPlanePose(const glm::vec4& plane) {
  const glm::vec3 normal(plane);
  KeyTransform pose;
  // This is the nearest point for a normal of length 1: plane (0, 0, 1, 2) gives (0, 0, 2).
  pose.position = plane.w * normal;
  // For +Z the axis below would be zero and could not be normalised; the default rotation already
  // fits.
  if (normal != glm::vec3(0.0f, 0.0f, 1.0f)) {
    // The axis is the cross product of +Z and the normal. Normal (1, 0, 0) gives 90 degrees about
    // +Y, which carries +Z to +X.
    pose.rotation = glm::angleAxis(std::acos(normal.z), glm::normalize(glm::vec3(-normal.y, normal.x, 0.0f)));
  }
  return pose;
}

glm::vec4 BlendCutPlane(const glm::vec4& plane1, const glm::vec4& plane2, float w) {
  // An all-zero plane has no normal to turn from or to, so one that is zero in the earlier key
  // stays zero for the whole span.
  if (plane1 == glm::vec4(0.0f) || plane2 == glm::vec4(0.0f)) return plane1;
  const KeyTransform blended = SmoothStepKeyTransformByWeight(CutPlanePose(plane1), CutPlanePose(plane2), w);
  glm::vec3 normal = blended.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  // A normal of (0, 0, -1) has no defined axis: keep its side of the Z axis.
  if (std::isnan(blended.rotation.x)) normal = glm::vec3(0.0f, 0.0f, (plane1.z > 0.0f) - (plane1.z < 0.0f));
  // The distance follows from the blended point. Planes (0, 0, 1, 2) and (1, 0, 0, 2) at w = 0.5
  // give the point (1, 0, 1), the normal (0.707, 0, 0.707) and the distance 1.414.
  return glm::vec4(normal, glm::dot(normal, blended.position));
}

void BlendCutPlanes(const WorldState& p1, const WorldState& p2, float w, WorldState& result) {
  for (int i = 0; i < kBlendedCutPlaneCount; ++i) {
    const size_t offset = BlendedRecord::Cutplanes + i * sizeof(glm::vec4);
    result.SetField(offset, BlendCutPlane(p1.GetField<glm::vec4>(offset), p2.GetField<glm::vec4>(offset), w));
  }
}

void BlendRegionOfInterest(const WorldState& p1, const WorldState& p2, const InterpolationSpan& span,
                           WorldState& result) {
  using Corners = std::array<glm::vec3, 2>;
  const auto corners1 = p1.GetField<Corners>(BlendedRecord::ROI);
  const auto corners2 = p2.GetField<Corners>(BlendedRecord::ROI);
  const auto isZero = [](const Corners& c) { return c[0] == glm::vec3(0.0f) && c[1] == glm::vec3(0.0f); };
  // The result already holds p1's region from the copy, so returning here keeps it.
  if (isZero(corners1) || isZero(corners2)) return;
  const Corners blended = {SmoothStepVec3(corners1[0], corners2[0], span.start, span.end, span.t),
                           SmoothStepVec3(corners1[1], corners2[1], span.start, span.end, span.t)};
  result.SetField(BlendedRecord::ROI, blended);
}

// Blends the points both lists have; the rest come from the longer list.
template <typename Point, typename BlendPoint>
std::vector<Point> BlendPointLists(const std::vector<Point>& list1, const std::vector<Point>& list2,
                                   BlendPoint blend) {
  // The result has the longer list's length from the start of the span: 3 points against 5 give 3
  // blended points, then points 4 and 5 of the second list unblended.
  const std::vector<Point>& longer = list1.size() >= list2.size() ? list1 : list2;
  std::vector<Point> result = longer;
  const size_t shared = std::min(list1.size(), list2.size());
  for (size_t i = 0; i < shared; ++i) result[i] = blend(list1[i], list2[i]);
  return result;
}

void BlendTransferFunction(const WorldState& p1, const WorldState& p2, float w, WorldState& result) {
  std::vector<StateRecords::TransferFunctionColor> colours1, colours2;
  p1.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionColors, colours1);
  p2.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionColors, colours2);
  result.GetStateBuffer().SetTransferFunctionColors(
      StateBuffer::TransferFunctionColors,
      BlendPointLists(colours1, colours2, [w](const auto& a, const auto& b) {
        return StateRecords::TransferFunctionColor((1.0f - w) * a.first + w * b.first,
                                                   a.second + w * (b.second - a.second));
      }));
  std::vector<StateRecords::TransferFunctionOpacity> opacity1, opacity2;
  p1.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionOpacity, opacity1);
  p2.GetStateBuffer().ReadSection(StateBuffer::TransferFunctionOpacity, opacity2);
  result.GetStateBuffer().SetTransferFunctionOpacity(
      StateBuffer::TransferFunctionOpacity, BlendPointLists(opacity1, opacity2, [w](const auto& a, const auto& b) {
        return StateRecords::TransferFunctionOpacity((1.0f - w) * a.first + w * b.first,
                                                     (1.0f - w) * a.second + w * b.second);
      }));
}

std::shared_ptr<Json::Value> ParseUniforms(const std::string& text) {
  auto value = std::make_shared<Json::Value>();
  std::string errors;
  // Empty and unparsable text both count as absent, so InterpolateShaderUniforms passes the other
  // key's uniforms through without blending.
  if (text.empty() || !CommentedJson::Parse(text, *value, errors)) return nullptr;
  return value;
}

void BlendUniformSection(int section, const WorldState& p1, const WorldState& p2, const InterpolationSpan& span,
                         WorldState& result) {
  std::string text1, text2;
  p1.GetStateBuffer().ReadSection(section, text1);
  p2.GetStateBuffer().ReadSection(section, text2);
  const auto blended = InterpolateShaderUniforms(span.start, ParseUniforms(text1), span.end, ParseUniforms(text2),
                                                 span.t);
  // Neither key has uniforms, so the section keeps what was copied from p1.
  if (blended == nullptr) return;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  result.GetStateBuffer().SetString(section, Json::writeString(writer, *blended));
}

std::string UniformText(const Json::Value& value) {
  // Objects and arrays have no string form and asString would throw for them; they and null give
  // the empty text.
  return value.isConvertibleTo(Json::stringValue) && !value.isNull() ? value.asString() : std::string();
}

std::vector<float> UniformNumbers(const std::string& text, int count) {
  const NQ::ParameterReader reader(text);
  glm::vec4 numbers(0.0f);
  switch (count) {
    case 1: reader.ParseFloat(numbers.x); break;
    case 2: { glm::vec2 v; reader.ParseVec2(v); numbers = glm::vec4(v, 0.0f, 0.0f); break; }
    case 3: { glm::vec3 v; reader.ParseVec3(v); numbers = glm::vec4(v, 0.0f); break; }
    default: reader.ParseVec4(numbers); break;
  }
  // The caller keeps count between 1 and 4, so the copied range ends inside the vec4; a count of 3
  // returns x, y and z.
  return std::vector<float>(&numbers.x, &numbers.x + count);
}

std::string BlendUniformText(const std::string& a, const std::string& b, float w) {
  // The first text sets how many numbers there are, and the second is read with the same count. "0
  // 10" towards "1 20" with w = 0.5 gives "0.5 15".
  const int count = NQ::ParameterReader(a).CountValues();
  if (count < 1 || count > 4) return std::string();
  const std::vector<float> from = UniformNumbers(a, count);
  const std::vector<float> to = UniformNumbers(b, count);
  std::ostringstream text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text << ' ';
    text << (1.0f - w) * from[i] + w * to[i];
  }
  return text.str();
}

}  // namespace

StateSync::WorldState InterpolateWorldState(int32_t start, const WorldState& p1, int32_t end, const WorldState& p2,
                                            int32_t t, const WorldState& p0, const WorldState& p3) {
  // Equal times would divide by zero here, hence the need for start < end. The differences are
  // taken as integers, before the conversion to float can round large times.
  InterpolationSpan span{start, end, t, static_cast<float>(t - start) / static_cast<float>(end - start), 0.0f};
  span.w = SmoothStepWeight(span.u);
  // The copy has to be detached: the SetField calls below would otherwise write into a record
  // shared with p1's key frame.
  WorldState result = DetachedWorldStateCopy(p1);
  result.SetField(BlendedRecord::HeadTransform, SplineTransform(BlendedRecord::HeadTransform, p1, p1, p2, p3, span));
  // The spin stands to the right of the placement, so it acts first, in the project's own
  // coordinates.
  result.SetField(BlendedRecord::ProjectTransformation,
                  SplineTransform(BlendedRecord::ProjectTransformation, p0, p1, p2, p3, span) * RotationKeyFrameSpin(p2, span.u));
  // At its own time the earlier key reports its own count, which is what a lookup such as
  // IsRotationKeyFrame reads.
  CopyRotationKeyFrameFields(t == start ? p1 : p2, result);
  result.SetField(BlendedRecord::AttachedProjectTransformation,
                  SplineTransform(BlendedRecord::AttachedProjectTransformation, p0, p1, p2, p3, span));
  BlendMeshTransform(BlendedRecord::MeshTransformation, p1, p2, span.w, result);
  BlendMeshTransform(BlendedRecord::AttachedMeshTransformation, p1, p2, span.w, result);
  BlendCutPlanes(p1, p2, span.w, result);
  BlendRegionOfInterest(p1, p2, span, result);
  result.SetField(BlendedRecord::SurfaceGlobalOpacity, (1.0f - span.w) * p1.GetField<float>(BlendedRecord::SurfaceGlobalOpacity) +
                                               span.w * p2.GetField<float>(BlendedRecord::SurfaceGlobalOpacity));
  BlendTransferFunction(p1, p2, span.w, result);
  BlendUniformSection(StateBuffer::ShaderUniforms, p1, p2, span, result);
  std::string attachedProject;
  result.GetStateBuffer().ReadSection(StateBuffer::AttachedProject, attachedProject);
  // The name comes from the copy of p1, so a project attached only in p2 does not start this
  // blend.
  if (!attachedProject.empty()) BlendUniformSection(StateBuffer::AttachedShaderUniforms, p1, p2, span, result);
  result.SetIsRemoteState(true);
  return result;
}

std::shared_ptr<Json::Value> InterpolateShaderUniforms(int32_t start, const std::shared_ptr<Json::Value>& j1,
                                                       int32_t end, const std::shared_ptr<Json::Value>& j2,
                                                       int32_t t) {
  // An absent side gives back the other side's own pointer and not a copy, so the caller then
  // shares that value; two absent sides give null.
  if (j1 == nullptr) return j2;
  if (j2 == nullptr) return j1;
  const float w = SmoothStepWeightAt(start, end, t);
  auto result = std::make_shared<Json::Value>(*j1);
  // Member names can only be listed for an object; another kind of value comes back as a plain
  // copy of j1.
  if (!result->isObject()) return result;
  for (const std::string& name : j1->getMemberNames()) {
    // A name missing from j2 gives empty text, which blends towards 0: "4" at w = 0.25 becomes
    // "3". Names found only in j2 are not added.
    const std::string other = j2->isObject() && j2->isMember(name) ? UniformText((*j2)[name]) : std::string();
    (*result)[name] = BlendUniformText(UniformText((*j1)[name]), other, w);
  }
  return result;
}
