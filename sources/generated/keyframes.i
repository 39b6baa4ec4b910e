// Key-frame tracks as the hosts and the key-frame tool reach them: a
// track's operations (placing, moving, deleting, evaluating, drawing, its
// times and its record), the camera key-frame value and whether the
// world-state key frame at a time spins the project. Building tracks, their
// evaluated values and their record forms stay engine-side.
%{
#include "keyframes/itrack.h"
#include "keyframes/keyframetrack.h"
#include "keyframes/keytransform.h"
#include "keyframes/worldstatetrack.h"
%}

%include <std_map.i>
%include <std_pair.i>

// The time map is the counting map's type, std::map<int, int>.
%template(KeyFrameTimePair) std::pair<int32_t, int32_t>;

%include "keyframes/keytransform.h"
%ignore ITrack::ReadRecord;
%ignore ITrack::WriteRecord;
%ignore ITrack::ReportUnreadableRecord;
%include "keyframes/itrack.h"

%ignore KeyFrameTrack::Save;
%include "keyframes/keyframetrack.h"
%template(WorldStateKeyFrameTrack) KeyFrameTrack<StateSync::WorldState>;

%ignore WorldStateTrack::WorldStateTrack;
%ignore WorldStateTrack::Evaluate;
%ignore WorldStateTrack::kRecordName;
%include "keyframes/worldstatetrack.h"
