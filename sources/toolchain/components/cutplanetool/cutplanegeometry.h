#pragma once
// The cut-plane tool's geometry, free of GL and of the engine's objects so
// that it can be checked on its own: axis snapping, where a cut plane
// crosses a project's bounds, the dashes of its outline, the slab's two
// planes, the blade's triangle, the raw-data patch's frame and the slice
// number under a snapped blade.
//
// Cut planes are vec4 (a, b, c, d) in the project frame: x lies on the
// plane when (a, b, c)·x + d = 0; (0, 0, 0, 0) is an empty slot.
// Thread: any; nothing here keeps state.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// The unit vector along the axis of v's largest absolute component (an
// earlier axis wins a tie), positive when that component is above 0 and
// negative otherwise, so zero gives (-1, 0, 0).
glm::vec3 SnapToAxis(const glm::vec3& v);
// The index of the axis SnapToAxis chooses.
int DominantAxisIndex(const glm::vec3& v);

// The points where the plane crosses the twelve edges of the box, edge by
// edge (the four x edges at (min.y, min.z), (max.y, min.z), (min.y, max.z),
// (max.y, max.z), then the y edges, then the z edges, alike). An edge the
// plane runs along is skipped; a crossing counts for 0 < t <= 1 along the
// edge from its min end, so a corner on the plane appears once for each
// edge that ends there.
std::vector<glm::vec3> IntersectPlaneWithBox(const glm::vec4& plane, const glm::vec3& minimum,
                                             const glm::vec3& maximum);
// The four box corners nearest the plane (ties in no defined order).
std::array<glm::vec3, 4> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& minimum,
                                           const glm::vec3& maximum);
// The closed outline the plane draws on the box: its crossings; for a
// non-empty plane that misses the box, the face of the four corners
// nearest it when snapping is on, or, with snapping off and d < 0, the
// corners nearest its axis-snapped twin; consecutive duplicates merged,
// then ordered by angle about the first point and merged again. Empty
// when nothing is to be drawn.
std::vector<glm::vec3> PlaneOutlinePoints(const glm::vec4& plane, const glm::vec3& minimum, const glm::vec3& maximum,
                                          bool snapNormal);

// The dashes of a segment of `length`: [s, min(s + dash, length)] for
// s = 0, 2 dash, 4 dash, ... while s < length; none passes the end. A
// dash that is not above 0 gives one dash over the whole segment.
std::vector<std::pair<float, float>> SplitIntoDashes(float length, float dash);

// A world normal carried into the project frame of `model` (project to
// world): the inverse transpose of its linear part, normalised.
glm::vec3 ProjectNormalOfWorldNormal(const glm::mat4& model, const glm::vec3& worldNormal);
// The plane with normal n through q: (n, -n·q).
glm::vec4 PlaneThroughPoint(const glm::vec3& normal, const glm::vec3& point);
// A slab keeps what lies between the blade's plane through `nearPoint`
// and the parallel plane through `farPoint`: near (n, -n·near) and far
// (-n, n·far).
struct CutPlaneSlab {
  glm::vec4 nearPlane{0.0f};
  glm::vec4 farPlane{0.0f};
};
CutPlaneSlab MakeCutPlaneSlab(const glm::vec3& normal, const glm::vec3& nearPoint, const glm::vec3& farPoint);

// The blade: a triangle hung beside the controller at p with orientation
// m (a point at offset v is p + m·(v, 1)), tilted by `angleDegrees` about
// the controller's x axis; to the left of a right-hand controller and to
// the right of a left-hand one.
struct BladeTriangle {
  glm::vec3 base{0.0f};
  glm::vec3 tip1{0.0f};
  glm::vec3 tip2{0.0f};
};
BladeTriangle ComputeBladeTriangle(float angleDegrees, const glm::mat4& orientation, const glm::vec3& position,
                                   bool rightHand);
// The controller orientation tilted about its x axis by the angle offset.
glm::mat4 TiltedBladeOrientation(const glm::mat4& orientation, float angleDegrees);
// The offset from the controller tip, in the tilted controller frame, of
// the raw-data patch's centre for a patch of size m: beside the tip (left
// for the right hand, right for the left) and 0.02 + m/2 forward.
glm::vec3 PatchCentreOffset(bool rightHand, float patchSize);
// The patch frame of a snapped blade: identity, turned so that the patch's
// normal (local y) follows the snapped project axis.
glm::mat4 SnappedPatchFrame(const glm::vec3& snappedAxis);

// The slice under a point at `coordinate` (project units) along an axis:
// coordinate / voxel size + dims / 2 (integer half), rounded half away
// from zero and held to 0 ... dims.
int SliceNumberAt(float coordinate, float voxelSize, int dims);
// "YZ Slice 12", "XZ Slice 12" or "XY Slice 12" for axis 0, 1 or 2.
std::string SliceLabelText(int axis, int slice);

// The slab dial's move between two frames of a dial of `steps` wrapping
// steps: +1 for a forward step (including the wrap from the last step to
// 0), -1 for a backward one (including the wrap from 0 to the last), 0
// when it did not move.
int CutPlaneDialDirection(int current, int previous, int steps);
// The slab widths a project allows, in project units: from its smallest
// voxel side to 0.2 times its diagonal.
struct SlabWidthRange {
  float lowest = 0.0f;
  float highest = 0.0f;
};
SlabWidthRange SlabWidthRangeOf(const glm::vec3& dimensions, const glm::vec3& voxelSize);
// "%.2f %s" of the width and the voxel unit, the unit's UTF-8 "μm" written
// as the GUI font's single-byte micro sign and "m".
std::string SlabWidthText(float width, const std::string& unit);
