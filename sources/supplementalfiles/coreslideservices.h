#pragma once
// The supplemental file manager's services as a Core provides them: the
// video decoder, the room client with the world state's shared image, the
// room's TV, the menus' three-button prompt for its questions, the
// narration and presentation players, the learning module and the
// supplemental files' preview to rebuild. Each answers with the null
// behaviour while the Core lacks the service (a Core without a window has
// no room).
//
// The services borrow the Core's objects: the manager that holds them must
// go before those do. Threads: the render thread.
#include "supplementalfiles/slideservices.h"

class Core;

SlideServices CoreSlideServices(Core* core);
