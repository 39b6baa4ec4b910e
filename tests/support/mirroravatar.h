#pragma once
// The avatar model of the mirror tests (mirroravatar_model.py) and a
// reading of what an avatar mirror shows. The model is red in front, blue
// behind and green on its right-hand side: a mirror shows red with the
// green on the right, a plain view would show the green on the left, and
// an inside-out drawing (the wrong faces culled once the mirror turned the
// winding over) blue. Its untextured twin (mirroravatar_plain_model.py)
// shows a blue front, the colour of its material, with a white strip on
// its right-hand side, glTF's default material; its tinted twin
// (mirroravatar_tinted_model.py) multiplies the texture by a red colour
// factor, which leaves only the red front. Render thread, with the
// GL context current.
#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>
#include <glm/vec2.hpp>

#include "support/glpixels.h"

class AvatarManager;
namespace NQ {
class Camera;
}

namespace testing_support {

// The local user's avatar URL the model is cached under.
inline constexpr const char* kMirrorAvatarUrl = "https://models.example/u/mirror.glb";

// Caches the model (written by the script of that name in tests/support)
// as the local user's avatar in `localAppData`, points the settings at it
// and pumps `avatars` until it is loaded.
testing::AssertionResult LoadMirrorAvatar(AvatarManager& avatars, const boost::filesystem::path& localAppData,
                                          const char* model = "mirroravatar_model.py");

struct MirrorPicture {
  int red = 0;          // the model's front
  int green = 0;        // the model's right-hand strip
  int blue = 0;         // the model's back
  int figure = 0;       // the glow figure in yellow (avatar colour 0xFFFFFF00)
  int white = 0;        // bright in every channel
  float greenX = 0.0f;  // mean x of the green pixels from the centre, layout units
};

// The user at (0, 0, 1.6) looking along +y, in yellow (the setting
// "avatarColorARGB" 0xFFFFFF00) with the neutral emotion.
void PlaceMirrorUser(NQ::Camera& camera);

// What `pixels` show in a square of half side `halfSide` (layout units)
// around `centre` (pixels), at `unitsPerPixel`.
MirrorPicture ReadMirror(const GLPixels& pixels, glm::vec2 centre, glm::vec2 unitsPerPixel, float halfSide);

// The glow figure, and nothing of the model.
void ExpectGlowFigure(const MirrorPicture& picture);
// The model's front with its right-hand side on the right, and no glow
// figure beside it.
void ExpectMirroredAvatar(const MirrorPicture& picture);

}  // namespace testing_support
