#pragma once
// ResetViewerPlacement: puts the viewer back where a session starts. On
// the desktop (no headset display, not in a room) the camera looks along
// +y from (0, -1.5, 1.5) with the world unturned, even during a capture.
// In a headset the world turns so the view faces +y and the viewer stands
// half a metre in front of the opened project's far corner (the project
// back at its default placement first), at the current height in an
// Oculus session; nothing happens while a video is captured, in a room, or
// while the studio camera films.
//
// Thread: the frame thread. The Core's services are borrowed.
class Core;

void ResetViewerPlacement(Core& core, bool capturing);
