#pragma once
// The narration player's services as the Core has them: the menu state
// machine, the current project's drawing manager and dense-voxel renderer,
// the HUD, the presentation manager and the studio camera, each when it
// exists. The drawing tool's strokes in progress, the learning module (and
// the exercise objects of a presentation's modules) and the cloud upload are
// not part of the engine yet and answer idle; a presentation's learning
// module is skipped (logged once) and has no exercises to score.
#include <memory>

#include "narration/narrationservices.h"

class Core;

std::unique_ptr<NarrationServices> CoreNarrationServices(Core* core);
