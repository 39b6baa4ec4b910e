#pragma once
// The shared world state between two key frames of the world-state track.
//
// InterpolateWorldState(start, p1, end, p2, t, p0, p3): p1 is held until
// `start`, p2 reached at `end`, p0 and p3 their outer neighbours (p1 or p2
// when there is none); start < end, start <= t < end. The result is a copy
// of p1, detached from it, with these items moved and its remote-state
// flag set so that the application applies it:
//   - the first head transform along the spline (p1 standing in for p0);
//   - the project and attached project transforms along the spline, the
//     project's with the spin of p2's rotation key frame (count full turns
//     about its direction through its point, eased, ending on p2's own
//     transform); the rotation fields are p1's at start, p2's after;
//   - the mesh transforms, cut planes (turned along the arc between the
//     normals) and the region of interest with the eased blend; a cut plane
//     or region that is all zero on either side stays p1's;
//   - the surface opacity, transfer-function points and shader uniforms
//     blended with the eased weight.
// Everything else is p1's.
//
// InterpolateShaderUniforms: the members of j1 with each value blended
// towards j2's member of the same name as text of one to four numbers
// (a missing member counts as 0, other counts give the empty text); j2
// when j1 is absent and j1 when j2 is.
#include <cstdint>
#include <memory>

#include "statesync/worldstate.h"

namespace Json {
class Value;
}

StateSync::WorldState InterpolateWorldState(int32_t start, const StateSync::WorldState& p1, int32_t end,
                                            const StateSync::WorldState& p2, int32_t t,
                                            const StateSync::WorldState& p0, const StateSync::WorldState& p3);
std::shared_ptr<Json::Value> InterpolateShaderUniforms(int32_t start, const std::shared_ptr<Json::Value>& j1,
                                                       int32_t end, const std::shared_ptr<Json::Value>& j2, int32_t t);
