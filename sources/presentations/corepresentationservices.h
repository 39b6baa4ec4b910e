#pragma once
// The presentation manager's services as the Core has them: the narration
// player, the HUD, the supplemental file manager, the in-VR display, the
// menus, the key-frame capture and the open projects, each when it exists.
// The narration player's subtitles and its conversion of old narrations are
// not part of the engine yet: clearing subtitles does nothing and a
// conversion is refused with a log line.
#include <memory>

#include "presentations/presentationservices.h"

class Core;

std::unique_ptr<PresentationServices> CorePresentationServices(Core* core);
