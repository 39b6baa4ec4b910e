#pragma once
// FillIntroCameraPath: the intro camera path of the room onto the camera
// track: one key frame of hold 0 at each of the room's nodes "Camera_000"
// to "Camera_008", at 0, 3000, 6000, 6001, 9000, 9001, 15000, 15001 and
// 19000 ms (the pairs 1 ms apart are cuts). Nothing without a room node;
// a name the room lacks adds no key frame.
//
// Thread: the frame thread, at start-up.
namespace NQ {
class SceneNode;
}
class ITrack;

void FillIntroCameraPath(ITrack& cameraTrack, NQ::SceneNode* room);
