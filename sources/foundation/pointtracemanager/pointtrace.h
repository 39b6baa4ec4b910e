#pragma once
// PointTrace: the path of one tracked object through the time frames of a
// project, one position per frame, named after its colour ("Red" ...
// "Violet"). The frame lookups below answer (exact, position): exact is
// true when the position is a stored point (at the frame or clamped to an
// end of the trace), false when it is interpolated or when there is no
// answer, which is then (0, 0, 0).
//
// The database record: int32 name length, the name's bytes, int32 point
// count, then per point the uint32 frame and three float32, in ascending
// frame order. A repeated frame in a record overwrites the earlier one.
// Stateless; any thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "nqframework/nqrecords/recordarchive.h"

namespace NQ {
class FileHandle;
}  // namespace NQ

struct PointTrace {
  using key_type = uint32_t;
  using PointMap = std::map<key_type, glm::vec3>;
  using Lookup = std::pair<bool, glm::vec3>;

  std::string name;
  PointMap pointMap;

  // The colour id of a trace name (the counting colours' names, "Eraser"
  // 7 included); -1 for any other text.
  static int32_t ColorIdByName(const std::string& name);
  // Before the first frame: the first point; at or after the last: the
  // last point; on a stored frame: that point; between two: the linear
  // interpolation by frame (not exact).
  static Lookup PositionAtFrame(const PointMap& points, key_type frame);
  // The last point strictly before `frame`; the first point when every
  // point lies after it; (false, 0) when `frame` is the first point's.
  static Lookup PositionLowerBoundAtFrame(const PointMap& points, key_type frame);
  // The first point strictly after `frame`.
  static Lookup PositionUpperBoundAtFrame(const PointMap& points, key_type frame);
};

namespace NQSerialisation {
template <class Archive, RecordOf<PointTrace> T>
constexpr void TransferFields(Archive& archive, T& trace) {
  archive(trace.name, trace.pointMap);
}
void WriteTrace(Serialiser& s, const PointTrace& trace);
void ReadTrace(Serialiser& s, PointTrace& trace);
}  // namespace NQSerialisation

// The database record, found by argument-dependent lookup from the
// accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const PointTrace& trace);
void Deserialise(const NQ::FileHandle& handle, PointTrace& trace);
