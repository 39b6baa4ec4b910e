// Vertex buffers with per-instance matrices and colours in texture buffers.
#include "nqframework/nqscene/nqvertexbuffers.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

using testing::ElementsAre;

// Each instance: the quad squeezed to a third of the width, moved by its
// matrix from the matrix buffer (unit 1) and coloured from the colour
// buffer (unit 0).
const char* kBufferVertex = R"(#version 430
in vec2 a_pos;
uniform samplerBuffer u_model_matrix_tbo;
uniform samplerBuffer u_color_tbo;
out vec4 v_color;
void main() {
  int base = gl_InstanceID * 4;
  mat4 world = mat4(texelFetch(u_model_matrix_tbo, base), texelFetch(u_model_matrix_tbo, base + 1),
                    texelFetch(u_model_matrix_tbo, base + 2), texelFetch(u_model_matrix_tbo, base + 3));
  v_color = texelFetch(u_color_tbo, gl_InstanceID);
  gl_Position = world * vec4(a_pos.x / 3.0, a_pos.y, 0.0, 1.0);
}
)";
const char* kBufferFragment = "#version 430\nin vec4 v_color;\nout vec4 o_color;\nvoid main() { o_color = v_color; }\n";

TEST(VertexBuffersTest, InstancesReadTheirMatricesAndColoursFromTextureBuffers) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  testing_support::LogCapture log;
  NQ::FBO target;
  ASSERT_EQ(target.Init(3, 1, false, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, 3, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  NQ::Shader shader;
  shader.CompileSources("", "instances", kBufferVertex, kBufferFragment);
  const float quad[] = {-1, -1, -1, 1, 1, 1, 1, -1};
  const uint32_t indices[] = {0, 2, 1, 0, 3, 2};
  const glm::mat4 matrices[] = {glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f / 3.0f, 0, 0)), glm::mat4(1.0f),
                                glm::translate(glm::mat4(1.0f), glm::vec3(2.0f / 3.0f, 0, 0))};
  const glm::vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};

  NQ::VertexBuffers buffers;
  buffers.Generate();
  buffers.GenerateTextures();
  buffers.Upload(quad, 4, 8, indices, 6, 4);
  EXPECT_EQ(buffers.GetIndexSize(), 4);
  buffers.UploadInstanceColors(colors, 3);
  buffers.UploadInstanceMatrices(matrices, 3);

  shader.Use();
  glUniform1i(shader.GetUniformLocation("u_color_tbo").location, 0);
  glUniform1i(shader.GetUniformLocation("u_model_matrix_tbo").location, 1);
  buffers.Bind();
  const GLuint position = static_cast<GLuint>(shader.m_standard[NQ::Shader::A_POS].location);
  glEnableVertexAttribArray(position);
  glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  RenderStats::GetInstance().UpdateFPS(0.0f);
  buffers.DrawTrianglesInstanced();
  RenderStats::GetInstance().UpdateFPS(0.0f);
  glDisableVertexAttribArray(position);
  buffers.Unbind();

  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 6);
  std::vector<unsigned char> pixels(12);
  glReadPixels(0, 0, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_THAT(pixels, ElementsAre(255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255));

  std::vector<uint32_t> readBack(6);
  buffers.ReadIndices(readBack.data(), 6);
  EXPECT_THAT(readBack, ElementsAre(0, 2, 1, 0, 3, 2));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(log.Contains("Error")) << log.Text();
  buffers.Release();
}

TEST(VertexBuffersTest, AnIndexSizeOtherThanTwoOrFourKeepsTheType) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  NQ::VertexBuffers buffers;
  EXPECT_EQ(buffers.GetIndexSize(), 0);
  buffers.Generate();
  const uint16_t indices[] = {0, 1, 2};
  const float vertices[] = {0, 0, 0, 0, 0, 0};
  buffers.Upload(vertices, 3, 8, indices, 3, 2);
  buffers.Upload(vertices, 3, 8, indices, 3, 3);
  EXPECT_EQ(buffers.GetIndexSize(), 2);
  buffers.Release();
}

}  // namespace
