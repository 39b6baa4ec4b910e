#pragma once
// The stored form of a track: little-endian, no header. An int32 count of
// key frames, then per key frame in ascending time: int32 time, the value,
// int32 hold. A camera value is the 16 float32 of KeyTransform in its field
// order (72 bytes an entry); a world state is its file record
// (worldstaterecord.h). Reading an entry already read replaces it.
//
// A record cut short, or holding fewer entries than its count, throws the
// serialisation error ("IO Error. Failed on ReadInt in NQSerialisation.h
// line 191" and the like); a negative count, bytes left over past the
// counted entries or an entry whose span is off the timeline
// (KeyFrameList::IsOnTimeline) throws std::runtime_error saying so.
// Nothing is returned then. A world state read whose moving values are not
// all finite numbers (keyframefinitevalues.h) has those reset, logged with
// the key frame's time and the items' names; a camera value holding one
// becomes the default pose (logged), and the others' rotations are
// brought to unit length (the identity for a rotation of length 0).
#include <string>

#include "keyframes/keyframelist.h"
#include "keyframes/keytransform.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "statesync/worldstate.h"

using CameraKeyFrames = KeyFrameList<KeyTransform>;
using WorldStateKeyFrames = KeyFrameList<StateSync::WorldState>;

// "a key frame at T ms holding H ms lies outside the timeline (0 to L ms)".
std::string DescribeKeyFrameOffTimeline(int32_t time, int32_t hold);

NQ::FileHandle WriteCameraKeyFrames(const CameraKeyFrames::Map& keyFrames);
CameraKeyFrames::Map ReadCameraKeyFrames(const std::string& bytes);
NQ::FileHandle WriteWorldStateKeyFrames(const WorldStateKeyFrames::Map& keyFrames);
WorldStateKeyFrames::Map ReadWorldStateKeyFrames(const std::string& bytes);
