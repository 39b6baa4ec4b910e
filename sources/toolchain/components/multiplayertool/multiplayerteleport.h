#pragma once
// TeleportToUserHead: puts the local user where another user of the room
// stands, looking the same way. The tracking space turns about z so that
// the local reference direction (the world transform's negated y axis)
// meets the other user's horizontal gaze (the negated z axis of their
// head), then shifts so that the local head lands on the other head. The
// world transform's pending moves and turns are dropped.
//
// The turn is atan2 of the two horizontal directions' cross and dot terms,
// so rounding cannot take it out of range; when either direction has no
// horizontal part (a head looking straight up or down) the current turn
// stays and only the shift applies.
//
// Thread: render thread (the world transform's).
#include <glm/mat4x4.hpp>

namespace NQ {
class VRWorldTransform;
}

// `otherHead`: the other user's head transform in world space (its fourth
// column the position, its third the z axis).
void TeleportToUserHead(NQ::VRWorldTransform& world, const glm::mat4& otherHead);
