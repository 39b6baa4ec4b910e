#pragma once
// What a program draws in the current context: the test runs it over the
// whole of a small target of its own and reads the colour back. kFillVertex
// covers the target from gl_VertexID alone (no vertex data to set up) and
// kFillFragment writes its u_color. Render thread, with the GL context
// current.
#include <glm/vec4.hpp>

#include "support/glpixels.h"

namespace NQ {
class Shader;
}

namespace testing_support {

extern const char* const kFillVertex;
extern const char* const kFillFragment;

// Uses `shader` (Shader::Use), sets its u_color to `colour`, draws and
// returns the target's centre pixel.
Rgba FillWith(NQ::Shader& shader, const glm::vec4& colour);

}  // namespace testing_support
