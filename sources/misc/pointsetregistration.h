#pragma once
// The closed-form similarity fit of corresponding point pairs: the
// uniform scale, rotation and translation that carry the first point of
// every pair best (in the least-squares sense) onto its second point.
//
// The scale is the ratio of the two sets' root-mean-square distances from
// their centroids; the rotation is the unit quaternion of largest
// eigenvalue of the sets' symmetric 4 x 4 cross-covariance form (a proper
// rotation always, so a mirrored pair list is answered with the best
// turn, never a reflection); the translation carries the first centroid
// onto the second. Result = translate(cb) × R × scale(s) × translate(−ca).
//
// Refused (nullopt): fewer than three pairs, all first or all second
// points equal, or sets that are all on one line (the cross-covariance's
// second singular value below 1e-6 of its first), since a turn about that
// line is then free.
//
// Pure function; any thread. Computed in double precision.
#include <optional>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

using PointPair = std::pair<glm::vec3, glm::vec3>;

std::optional<glm::mat4> RegisterPointSets(const std::vector<PointPair>& pairs);
