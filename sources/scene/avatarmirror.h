#pragma once
// The set-up of a panel's avatar mirror (a "TriangleMesh" element), shared
// by the panels that show one: the avatar colour of the setting
// "avatarColorARGB", the microphone's live level, the glow figure (made
// once per element) and, once the local user's avatar model is loaded, the
// avatar manager lent beside it, so the mirror shows the model and the
// glow figure steps back. Each view follows Core's camera.
//
// Thread: render thread, with the GL context current.
#include <glm/vec3.hpp>

class Core;
class TriangleMesh;

// Red, green and blue (0 to 255) of the setting "avatarColorARGB".
glm::ivec3 AvatarColour();
// Readies `mirror`; callable again whenever its panel is refreshed.
void SetUpAvatarMirror(TriangleMesh& mirror, Core& core);
