// Vertex buffers with per-instance matrices and colours in texture buffers.
#include "nqframework/nqscene/nqvertexbuffers.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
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

const float kQuad[] = {-1, -1, -1, 1, 1, 1, 1, -1};
const uint32_t kQuadIndices[] = {0, 2, 1, 0, 3, 2};

// The quad put in by Upload.
NQ::VertexBuffers UploadedQuad() {
  NQ::VertexBuffers buffers;
  buffers.Generate();
  buffers.Upload(kQuad, 4, 8, kQuadIndices, 6, 4);
  return buffers;
}

// The quad written into stores mapped anew (larger than it, as a mesh's
// reserved stores are) and handed over as MappedMeshBuffers does: by a copy,
// the original dropped.
NQ::VertexBuffers MappedQuad() {
  NQ::VertexBuffers mapped;
  mapped.Generate();
  void* vertices = nullptr;
  void* indices = nullptr;
  EXPECT_TRUE(mapped.MapNewStores(2 * sizeof(kQuad), sizeof(kQuadIndices) + 4, vertices, indices));
  if (vertices == nullptr || indices == nullptr) return mapped;
  std::memcpy(vertices, kQuad, sizeof(kQuad));
  std::memcpy(indices, kQuadIndices, sizeof(kQuadIndices));
  EXPECT_TRUE(mapped.UnmapStores(4, 8, 6, 4));
  NQ::VertexBuffers buffers = mapped;
  mapped = NQ::VertexBuffers();
  return buffers;
}

// Arrays of ours holding the quad, shared with whoever takes them.
std::shared_ptr<const void> SharedCopy(const void* bytes, size_t size) {
  std::shared_ptr<uint8_t[]> copy(new uint8_t[size]);
  std::memcpy(copy.get(), bytes, size);
  return std::shared_ptr<const void>(copy, copy.get());
}

// The quad drawn from arrays of ours given as the stores.
NQ::VertexBuffers SharedQuad() {
  NQ::VertexBuffers buffers;
  buffers.Generate();
  EXPECT_TRUE(buffers.ShareStores(SharedCopy(kQuad, sizeof(kQuad)), 4, 8,
                                  SharedCopy(kQuadIndices, sizeof(kQuadIndices)), 6, 4));
  EXPECT_TRUE(buffers.SharesStores());
  return buffers;
}

// The same, its vertex store then made the buffer's own.
NQ::VertexBuffers SeparatedQuad() {
  NQ::VertexBuffers buffers = SharedQuad();
  buffers.SeparateVertexStore();
  return buffers;
}

// Draws `buffers`' quad three times, a third of the width each, and
// checks the pixels, the statistics and the indices read back.
void DrawInstancedQuads(NQ::VertexBuffers buffers) {
  testing_support::LogCapture log;
  NQ::FBO target;
  ASSERT_EQ(target.Init(3, 1, false, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, 3, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  NQ::Shader shader;
  shader.CompileSources("", "instances", kBufferVertex, kBufferFragment);
  const glm::mat4 matrices[] = {glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f / 3.0f, 0, 0)), glm::mat4(1.0f),
                                glm::translate(glm::mat4(1.0f), glm::vec3(2.0f / 3.0f, 0, 0))};
  const glm::vec4 colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};

  buffers.GenerateTextures();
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

// The same picture from buffers uploaded, from stores mapped anew and from
// arrays shared as the stores (on the software rasteriser the tests run
// on, the last two are the engine's memory).
TEST(VertexBuffersTest, InstancesReadTheirMatricesAndColoursFromTextureBuffers) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  ASSERT_TRUE(NQ::VertexBuffers::CanShareStores()) << "the GL tests run on Mesa's software rasteriser";
  for (const auto& [what, make] : {std::pair{"uploaded", &UploadedQuad}, std::pair{"mapped anew", &MappedQuad},
                                   std::pair{"shared", &SharedQuad}, std::pair{"shared, then separated", &SeparatedQuad}}) {
    SCOPED_TRACE(what);
    DrawInstancedQuads(make());
  }
}

// Shared arrays are the stores themselves: a change to them is drawn, and
// once the vertex store is separated, a write into the buffer stays in the
// buffer. Empty arrays are never shared.
TEST(VertexBuffersTest, SharedArraysAreTheStoresUntilTheVertexStoreIsSeparated) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  std::shared_ptr<float[]> vertices(new float[8]);
  std::copy(std::begin(kQuad), std::end(kQuad), vertices.get());
  NQ::VertexBuffers buffers;
  buffers.Generate();
  ASSERT_TRUE(buffers.ShareStores(std::shared_ptr<const void>(vertices, vertices.get()), 4, 8,
                                  SharedCopy(kQuadIndices, sizeof(kQuadIndices)), 6, 4));
  vertices[0] = 5.0f;
  float readBack[8] = {};
  buffers.ReadVertices(readBack, 4, 2);
  EXPECT_EQ(readBack[0], 5.0f);

  buffers.SeparateVertexStore();
  const GLuint separated = buffers.GetVertexBuffer();
  const float written = 9.0f;
  glBindBuffer(GL_ARRAY_BUFFER, separated);
  glBufferSubData(GL_ARRAY_BUFFER, 4, sizeof(written), &written);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  buffers.ReadVertices(readBack, 4, 2);
  EXPECT_THAT(std::vector<float>(readBack, readBack + 3), ElementsAre(5.0f, 9.0f, -1.0f));
  EXPECT_EQ(vertices[1], -1.0f) << "the write reached the shared array";
  buffers.SeparateVertexStore();
  EXPECT_EQ(buffers.GetVertexBuffer(), separated) << "a store of its own is kept";

  NQ::VertexBuffers empty;
  empty.Generate();
  EXPECT_FALSE(empty.ShareStores(std::shared_ptr<const void>(vertices, vertices.get()), 0, 8,
                                 SharedCopy(kQuadIndices, sizeof(kQuadIndices)), 0, 4));
  EXPECT_FALSE(empty.SharesStores());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  empty.Release();
  buffers.Release();
  EXPECT_FALSE(buffers.SharesStores());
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
