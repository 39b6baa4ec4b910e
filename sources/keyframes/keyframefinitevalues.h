#pragma once
// The values a world-state key frame moves the scene with (the items its
// interpolation blends: the heads, the project, mesh and attached
// placements, the cut planes, the region of interest, the rotation key
// frame's axis and point and the surface opacity) must be finite numbers.
// One that is not (a flipped byte in a stored key frame turns a float into
// infinity or not a number) would carry on into the scene: the project
// placed nowhere, every plane or the whole volume cut away.
//
// Thread: any; works on the state given alone.
#include <string>
#include <vector>

#include "statesync/worldstate.h"

// Gives every such item of `state` that holds a value that is not a finite
// number the value of a newly reset world state (per user slot for the
// heads), and returns the items' names in the record's order ("HeadTransform"
// once however many slots). A state never reset is left alone.
std::vector<std::string> ResetKeyFrameValuesNotFinite(StateSync::WorldState& state);
