/*
 * Draws one triangle with a given program into a 4 by 4 framebuffer, cleared first, and returns
 * the pixel at (2, 2).
 */
#include "support/programfill.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"

namespace testing_support {

namespace {
constexpr int kSize = 4;
}  // namespace

// Vertex ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole
// clip square.
const char* const kFillVertex =
    "#version 430\n"
    "void main() {\n"
    "  vec2 corner = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID >> 1) * 4 - 1);\n"
    "  gl_Position = vec4(corner, 0.0, 1.0);\n"
    "}\n";

const char* const kFillFragment =
    "#version 430\nuniform vec4 u_color;\nout vec4 o_color;\nvoid main() { o_color = u_color; }\n";

Rgba FillWith(NQ::Shader& shader, const glm::vec4& colour) {
  NQ::FBO target;
  EXPECT_EQ(target.Init(kSize, kSize, false, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, kSize, kSize);
  // Cleared to zero in all channels, so a draw that writes nothing does not return leftover
  // contents.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // glUniform4f writes to the program in use, so Use has to come first.
  shader.Use();
  glUniform4f(shader.GetUniformLocation("u_color").location, colour.r, colour.g, colour.b, colour.a);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  const Rgba centre = GLPixels::OfFramebuffer(target.GetId(), kSize, kSize).At(kSize / 2, kSize / 2);
  target.Unbind();
  return centre;
}

}  // namespace testing_support
