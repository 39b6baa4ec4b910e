// Key-frame tracks as the hosts and the key-frame tool reach them: a
// track's operations (placing, moving, deleting, evaluating, drawing, its
// times and its record), the camera key-frame value and whether the
// world-state key frame at a time spins the project; the key-frame manager
// with its timeline, playing, jumping and rippling, video recording, the
// preview request, the rotation handle's direction and the camera reset.
// Building tracks, their evaluated values and their record forms, the
// manager's frame step and the capture mode's saved values stay
// engine-side.
%{
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/keyframetrack.h"
#include "keyframes/keytransform.h"
#include "keyframes/worldstatetrack.h"
%}

%include <std_map.i>
%include <std_pair.i>

// The manager hands its tracks out shared.
%shared_ptr(ITrack)
%shared_ptr(KeyFrameTrack<StateSync::WorldState>)
%shared_ptr(WorldStateTrack)

// The time map is the counting map's type, std::map<int, int>.
%template(KeyFrameTimePair) std::pair<int32_t, int32_t>;

%include "keyframes/keytransform.h"
%ignore ITrack::ReadRecord;
%ignore ITrack::WriteRecord;
%ignore ITrack::kUnsavedMessage;
%ignore ITrack::SetAsideUnreadableRecord;
%include "keyframes/itrack.h"

%ignore KeyFrameTrack::Save;
%include "keyframes/keyframetrack.h"
%template(WorldStateKeyFrameTrack) KeyFrameTrack<StateSync::WorldState>;

%ignore WorldStateTrack::WorldStateTrack;
%ignore WorldStateTrack::Evaluate;
%ignore WorldStateTrack::kRecordName;
%include "keyframes/worldstatetrack.h"

// The capture timeline, the world-state track's context and the attract
// loop's controls it serves stay native.
%warnfilter(401, 402) KeyFrameManager;
// The Core's own: hosts neither make nor delete one.
%nodefaultdtor KeyFrameManager;
%ignore KeyFrameManager::KeyFrameManager;
%ignore KeyFrameManager::~KeyFrameManager;
%ignore KeyFrameManager::Update;
%ignore KeyFrameManager::SaveStrideAndFoveation;
%ignore KeyFrameManager::RecoverStrideAndFoveation;
%ignore KeyFrameManager::GetQualityKeeper;
%ignore KeyFrameManager::GetRotationHandle;
%ignore KeyFrameManager::GetPreviewTexture;
%ignore KeyFrameManager::GetLastAddedCameraTransform;
%ignore KeyFrameManager::SetLastAddedCameraTransform;
%ignore KeyFrameManager::RecaptureCoveringKeyFrame;
%include "keyframes/keyframemanager.h"
