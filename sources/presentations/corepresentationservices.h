#pragma once
// The presentation manager's services as the Core has them: the narration
// player, the HUD, the supplemental file manager, the in-VR display, the
// menus, the key-frame capture, the speech-to-text runner and the open
// projects, each when it exists.
#include <memory>

#include "presentations/presentationservices.h"

class Core;

std::unique_ptr<PresentationServices> CorePresentationServices(Core* core);
