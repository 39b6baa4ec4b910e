/*
 * Answers frame lookups by binary search in the ordered point map and links the trace type to the
 * record serialiser. The three lookups start from upper_bound, the first point after the frame,
 * and differ in how they step back from it.
 */
#include "foundation/pointtracemanager/pointtrace.h"

#include "foundation/countingpointmanager/countingcolors.h"

namespace {

const PointTrace::Lookup kNoTracePosition{false, glm::vec3(0.0f)};

}  // namespace

int32_t PointTrace::ColorIdByName(const std::string& name) {
  const auto& names = CountingColors::GetNameToIdMap();
  const auto found = names.find(name);
  return found == names.end() ? -1 : found->second;
}

PointTrace::Lookup PointTrace::PositionAtFrame(const PointMap& points, key_type frame) {
  if (points.empty()) return kNoTracePosition;
  const auto hi = points.upper_bound(frame);
  if (hi == points.begin()) return {true, hi->second};
  if (hi == points.end()) return {true, points.rbegin()->second};
  const auto lo = std::prev(hi);
  if (lo->first == frame) return {true, lo->second};
  // Here lo < frame < hi, so the unsigned differences cannot wrap and the divisor is not zero.
  // Frame 13 between 10 and 20 gives t = 0.3.
  const float t = static_cast<float>(frame - lo->first) / static_cast<float>(hi->first - lo->first);
  return {false, (hi->second - lo->second) * t + lo->second};
}

PointTrace::Lookup PointTrace::PositionLowerBoundAtFrame(const PointMap& points, key_type frame) {
  if (points.empty()) return kNoTracePosition;
  auto last = points.upper_bound(frame);
  if (last == points.begin()) return {true, last->second};
  --last;
  // With points at 10 and 20, frame 25 returns 20 here; frame 20 fails the test and steps back to
  // 10, and frame 10 has nothing before it.
  if (last->first < frame) return {true, last->second};
  if (last == points.begin()) return kNoTracePosition;
  return {true, std::prev(last)->second};
}

// Unlike the other two lookups this one does not clamp: at or past the last point there is no
// answer, which covers an empty map too.
PointTrace::Lookup PointTrace::PositionUpperBoundAtFrame(const PointMap& points, key_type frame) {
  const auto next = points.upper_bound(frame);
  return next == points.end() ? kNoTracePosition : Lookup{true, next->second};
}

namespace NQSerialisation {

void WriteTrace(Serialiser& s, const PointTrace& trace) { WriteFields(s, trace); }

void ReadTrace(Serialiser& s, PointTrace& trace) { ReadFields(s, trace); }

}  // namespace NQSerialisation

void Serialise(const NQ::FileHandle& handle, const PointTrace& trace) {
  NQSerialisation::SerialiseWith(handle, trace, NQSerialisation::WriteTrace);
}

void Deserialise(const NQ::FileHandle& handle, PointTrace& trace) {
  NQSerialisation::DeserialiseWith(handle, trace, NQSerialisation::ReadTrace);
}
