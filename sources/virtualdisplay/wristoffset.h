#pragma once
// Where the wristwatch sits on the wrist of each controller family, in the
// wrist frame (metres, x y z): the first form for the hand the setting
// "isPrimaryWristHand" names, the second for the other. The families are
// those of NQ::VRBackend::GetControllerType (0 HTC, 1 Oculus, 2 and 3
// Windows Mixed Reality, 4 other, 5 none); 1 and every value without a row
// of its own share the last row.
//
// Thread: any (a pure function).
#include <glm/vec3.hpp>

glm::vec3 WristOffset(int controllerType, bool primaryWristHand);
