#include "toolchain/components/transformationtool/transformationsharedstate.h"

TransformationSharedState& TransformationSharedState::Get() {
  static TransformationSharedState state;
  return state;
}

void TransformationSharedState::Reset() { *this = TransformationSharedState{}; }

void TransformationSharedState::StartNewPointSet() {
  registrationPairs.assign(1, PointPair{});
  secondPointPending = false;
}
