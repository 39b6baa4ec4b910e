#pragma once
// A user key frame at time 0 of a Core's key frames that holds the world
// state with the room switched off, while the live state has it on: after
// an edit, TookLiveState tells whether the key frame retook the state.
#include <cstdint>

#include "core.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/worldstatetrack.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace testing_support {

class CoveringKeyFrame {
 public:
  explicit CoveringKeyFrame(Core& core)
      : m_track(dynamic_cast<WorldStateTrack&>(*core.GetKeyFrameManager()->GetKeyFrameTrack(1))) {
    StateSync::WorldState& world = *core.GetWorldState();
    core.GetKeyFrameManager()->SetTime(0, false);
    world.SetField<uint8_t>(StateSync::GlobalStateRecord::IsRoomOn, 0);
    m_track.AddKeyFrame(0, 1000, true);
    world.SetField<uint8_t>(StateSync::GlobalStateRecord::IsRoomOn, 1);
  }

  bool TookLiveState() const { return m_track.Evaluate(0).GetField<uint8_t>(StateSync::GlobalStateRecord::IsRoomOn) == 1; }

 private:
  WorldStateTrack& m_track;
};

}  // namespace testing_support
