/*
 * Keeps one state per Core in a map whose entries stay in place when others are added, so a
 * returned reference outlives the lock that guarded the lookup.
 */
#include "toolchain/components/transformationtool/transformationsharedstate.h"

#include <map>
#include <mutex>

TransformationSharedState& TransformationSharedState::Of(const Core* core) {
  static std::mutex guard;
  static std::map<const Core*, TransformationSharedState> states;
  const std::lock_guard<std::mutex> lock(guard);
  return states[core];
}

void TransformationSharedState::Reset() { *this = TransformationSharedState{}; }

void TransformationSharedState::StartNewPointSet() {
  registrationPairs.assign(1, PointPair{});
  secondPointPending = false;
}
