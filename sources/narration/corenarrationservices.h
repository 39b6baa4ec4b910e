#pragma once
// The narration player's services as the Core has them: the menu state
// machine, the current project's drawing manager and dense-voxel renderer,
// the HUD, the presentation manager and the studio camera, each when it
// exists, the learning module state (with the exercise objects of a
// presentation's modules) and the cloud storage; a presentation's learning
// module that cannot be read is logged and runs without exercises.
#include <memory>

#include "narration/narrationservices.h"

class Core;

std::unique_ptr<NarrationServices> CoreNarrationServices(Core* core);
