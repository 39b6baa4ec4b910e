/*
 * Turns a cut plane, a project's box and a controller pose into the points, planes, frames and
 * label texts that the tool draws or applies. An outline starts as the plane's crossings with the
 * box edges, falls back to four box corners when there are none, and is then merged, sorted into a
 * ring and merged again. The other functions each stand alone and keep no state, so callers may
 * use them in any order.
 */
#include "toolchain/components/cutplanetool/cutplanegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "toolchain/toolconstants.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kBladeSide = 0.15f;
constexpr float kBladeBack = 0.07f;
constexpr float kBladeLength = 0.15f;
constexpr float kPatchGap = 0.02f;

// The sign tells the side: positive lies towards the normal. The value is a true distance only for
// a unit normal.
float EvaluatePlane(const glm::vec4& plane, const glm::vec3& point) { return glm::dot(glm::vec3(plane), point) + plane.w; }

// Compares exactly and only between neighbours, so equal points that lie apart survive until a
// sort brings them together.
void MergeConsecutiveDuplicates(std::vector<glm::vec3>& points) {
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

// The first point stays first: against itself every point would compare
// equal, which is no ordering std::sort can rely on.
void SortAboutFirstPoint(std::vector<glm::vec3>& points, const glm::vec3& normal) {
  if (points.empty()) return;
  const glm::vec3 origin = points.front();
  // With u ahead of v when their cross product points against the normal, the ring runs clockwise
  // as seen from the normal's tip: about the origin with normal (0, 0, 1), (0, 1, 0) comes before
  // (1, 0, 0).
  std::sort(points.begin() + 1, points.end(), [&origin, &normal](const glm::vec3& u, const glm::vec3& v) {
    return !(glm::dot(glm::cross(u - origin, v - origin), normal) >= 0.0f);
  });
}

std::vector<glm::vec3> CornersAsOutline(const std::array<glm::vec3, 4>& corners) {
  return std::vector<glm::vec3>(corners.begin(), corners.end());
}

}  // namespace

// The strict comparison keeps the earlier axis on a tie: (0.3, -0.8, 0.8) gives 1, which
// SnapToAxis turns into (0, -1, 0).
int DominantAxisIndex(const glm::vec3& v) {
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(v[i]) > std::fabs(v[axis])) axis = i;
  return axis;
}

glm::vec3 SnapToAxis(const glm::vec3& v) {
  const int axis = DominantAxisIndex(v);
  glm::vec3 snapped(0.0f);
  snapped[axis] = v[axis] > 0.0f ? 1.0f : -1.0f;
  return snapped;
}

std::vector<glm::vec3> IntersectPlaneWithBox(const glm::vec4& plane, const glm::vec3& minimum,
                                             const glm::vec3& maximum) {
  std::vector<glm::vec3> points;
  for (int axis = 0; axis < 3; ++axis) {
    // The edge's start varies over the other two axes, the lower one first.
    const int first = axis == 0 ? 1 : 0;
    const int second = axis == 2 ? 1 : 2;
    const float length = maximum[axis] - minimum[axis];
    // The plane's value changes by this much from one end of the edge to the other. Zero means a
    // parallel edge or a flat box, and skipping it avoids the division below; an all-zero plane
    // therefore yields no points.
    const float along = plane[axis] * length;
    if (along == 0.0f) continue;
    for (int corner = 0; corner < 4; ++corner) {
      glm::vec3 start = minimum;
      start[first] = (corner & 1) != 0 ? maximum[first] : minimum[first];
      start[second] = (corner & 2) != 0 ? maximum[second] : minimum[second];
      // For the plane (1, 0, 0, -0.5) and a box from 0 to 2 in x, the start evaluates to -0.5 and
      // the edge to 2, so t is 0.25 and the crossing lies at x = 0.5.
      const float t = -EvaluatePlane(plane, start) / along;
      if (t <= 0.0f || t > 1.0f) continue;
      glm::vec3 point = start;
      point[axis] += t * length;
      points.push_back(point);
    }
  }
  return points;
}

std::array<glm::vec3, 4> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& minimum,
                                           const glm::vec3& maximum) {
  const glm::vec3& a = minimum;
  const glm::vec3& b = maximum;
  std::array<glm::vec3, 8> corners = {glm::vec3(b.x, b.y, b.z), glm::vec3(a.x, b.y, b.z), glm::vec3(b.x, b.y, a.z),
                                      glm::vec3(a.x, b.y, a.z), glm::vec3(a.x, a.y, a.z), glm::vec3(a.x, a.y, b.z),
                                      glm::vec3(b.x, a.y, a.z), glm::vec3(b.x, a.y, b.z)};
  // The normal must not be zero, or the distances below would divide by 0; PlaneOutlinePoints
  // keeps empty slots away.
  const float scale = glm::length(glm::vec3(plane));
  std::sort(corners.begin(), corners.end(), [&plane, scale](const glm::vec3& u, const glm::vec3& v) {
    return std::fabs(EvaluatePlane(plane, u)) / scale < std::fabs(EvaluatePlane(plane, v)) / scale;
  });
  return {corners[0], corners[1], corners[2], corners[3]};
}

std::vector<glm::vec3> PlaneOutlinePoints(const glm::vec4& plane, const glm::vec3& minimum, const glm::vec3& maximum,
                                          bool snapNormal) {
  std::vector<glm::vec3> points = IntersectPlaneWithBox(plane, minimum, maximum);
  if (points.empty() && plane != glm::vec4(0.0f)) {
    if (snapNormal) {
      points = CornersAsOutline(NearestBoxCorners(plane, minimum, maximum));
    } else if (!(plane.w >= 0.0f)) {
      // An axis-aligned normal puts the four corners of a face at equal distance, so a whole face
      // is picked. For a unit box, (0.9, 0.1, 0, -5) becomes (1, 0, 0, -5) and yields the face x =
      // 1.
      const glm::vec4 snapped(SnapToAxis(glm::vec3(plane)), plane.w);
      points = CornersAsOutline(NearestBoxCorners(snapped, minimum, maximum));
    }
  }
  // A corner on the plane is found by edges of different axes, so its copies need not be
  // neighbours yet; the second merge catches those that the sort brings together.
  MergeConsecutiveDuplicates(points);
  SortAboutFirstPoint(points, glm::vec3(plane));
  MergeConsecutiveDuplicates(points);
  return points;
}

std::vector<std::pair<float, float>> SplitIntoDashes(float length, float dash) {
  // A dash of 0 would never advance the loop below. A length of 1 with dash 0.3 gives [0, 0.3] and
  // [0.6, 0.9].
  if (!(dash > 0.0f)) return {{0.0f, length}};
  std::vector<std::pair<float, float>> dashes;
  float start = 0.0f;
  do {
    const float end = std::min(start + dash, length);
    dashes.emplace_back(start, end);
    start = end + dash;
  } while (start < length);
  return dashes;
}

glm::vec3 ProjectNormalOfWorldNormal(const glm::mat4& model, const glm::vec3& worldNormal) {
  // Points go from world to project by the inverse of the model, and normals by the inverse
  // transpose of that, which is simply the transpose of the model; no inversion is needed.
  return glm::normalize(glm::transpose(glm::mat3(model)) * worldNormal);
}

glm::vec4 PlaneThroughPoint(const glm::vec3& normal, const glm::vec3& point) {
  return glm::vec4(normal, -glm::dot(normal, point));
}

CutPlaneSlab MakeCutPlaneSlab(const glm::vec3& normal, const glm::vec3& nearPoint, const glm::vec3& farPoint) {
  // Both planes evaluate to 0 or more between the two points. With normal z, near at 5 and far at
  // 8, z = 6 gives 1 and 2, while z = 9 gives 4 and -1.
  return {PlaneThroughPoint(normal, nearPoint), glm::vec4(-normal, glm::dot(normal, farPoint))};
}

glm::mat4 TiltedBladeOrientation(const glm::mat4& orientation, float angleDegrees) {
  // The tilt stands on the right so that it turns about the controller's own x axis and not that
  // of tracking space.
  return orientation * glm::rotate(glm::mat4(1.0f), angleDegrees * kDegreesToRadians, glm::vec3(1.0f, 0.0f, 0.0f));
}

BladeTriangle ComputeBladeTriangle(float angleDegrees, const glm::mat4& orientation, const glm::vec3& position,
                                   bool rightHand) {
  const float side = rightHand ? -kBladeSide : kBladeSide;
  const glm::mat4 tilt = glm::rotate(glm::mat4(1.0f), angleDegrees * kDegreesToRadians, glm::vec3(1.0f, 0.0f, 0.0f));
  const auto offset = [&orientation](const glm::vec3& v) { return glm::vec3(orientation * glm::vec4(v, 1.0f)); };
  BladeTriangle blade;
  // The tilt is applied to the two edges but not to this offset, so the base stays put when the
  // angle changes. For a right hand at the origin, unturned and untilted, the base is (-0.15, 0,
  // -0.07) and the tips are (-0.15, 0, -0.22) and (0, 0, -0.22).
  blade.base = position + offset(glm::vec3(side, 0.0f, -kBladeBack));
  blade.tip1 = blade.base + offset(glm::vec3(tilt * glm::vec4(0.0f, 0.0f, -kBladeLength, 0.0f)));
  blade.tip2 = blade.base + offset(glm::vec3(tilt * glm::vec4(-side, 0.0f, -kBladeLength, 0.0f)));
  return blade;
}

glm::vec3 PatchCentreOffset(bool rightHand, float patchSize) {
  const float forward = -kPatchGap - patchSize / 2.0f;
  return glm::vec3(rightHand ? forward : patchSize / 2.0f + kPatchGap, 0.0f, forward);
}

glm::mat4 SnappedPatchFrame(const glm::vec3& snappedAxis) {
  glm::mat4 frame(1.0f);
  // The exact comparison holds because SnapToAxis writes exactly 1 or -1. The sign is ignored, so
  // both directions of an axis share one frame, and y keeps the identity.
  if (std::fabs(snappedAxis.z) == 1.0f) {
    frame[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    frame[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
  } else if (std::fabs(snappedAxis.x) == 1.0f) {
    frame[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    frame[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  }
  return frame;
}

int SliceNumberAt(float coordinate, float voxelSize, int dims) {
  // Coordinates count from the project's centre: 2 at voxel size 0.5 with 101 voxels is 4 + 50,
  // slice 54.
  const float slice = std::round(coordinate / voxelSize + static_cast<float>(dims / 2));
  // Written so that NaN also gives 0; the range is checked before the cast, since casting an
  // out-of-range float to int is undefined.
  if (!(slice >= 0.0f)) return 0;
  return slice > static_cast<float>(dims) ? dims : static_cast<int>(slice);
}

std::string SliceLabelText(int axis, int slice) {
  return std::string(ToolConstants::kPlaneNames[static_cast<size_t>(std::clamp(axis, 0, 2))]) + " Slice " + std::to_string(slice);
}

int CutPlaneDialDirection(int current, int previous, int steps) {
  const int last = steps - 1;
  // With 10 steps, 9 to 0 is forward and 0 to 9 backward, although the plain comparison says the
  // reverse. Only the direction is returned, so 3 to 5 is also a single +1.
  const bool wrapForward = previous == last && current == 0;
  const bool wrapBackward = previous == 0 && current == last;
  if (wrapForward || (current > previous && !wrapBackward)) return 1;
  if (wrapBackward || (current < previous && !wrapForward)) return -1;
  return 0;
}

SlabWidthRange SlabWidthRangeOf(const glm::vec3& dimensions, const glm::vec3& voxelSize) {
  return {std::min(voxelSize.x, std::min(voxelSize.y, voxelSize.z)), 0.2f * glm::length(dimensions)};
}

std::string SlabWidthText(float width, const std::string& unit) {
  const std::string shown = unit == "\xCE\xBC" "m" ? std::string("\xB5" "m") : unit;
  char text[96];
  std::snprintf(text, sizeof(text), "%.2f %s", static_cast<double>(width), shown.c_str());
  return text;
}
