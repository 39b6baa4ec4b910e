// The screen quad: its buffers, orientation and attribute handling.
#include "nqframework/nqscene/nqgeneratedmesh.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The transform's xy is an offset and its zw a scale, so (0, 0, 1, 1) passes a_uv through
// unchanged, while a zero scale would collapse the quad onto one texel.
const char* kTexturedVertex =
    "#version 430\nin vec2 a_pos;\nin vec2 a_uv;\nuniform vec4 u_textureTransform;\nout vec2 v_uv;\n"
    "void main() { v_uv = u_textureTransform.xy + a_uv * u_textureTransform.zw; gl_Position = vec4(a_pos, 0, 1); }\n";
const char* kTexturedFragment =
    "#version 430\nin vec2 v_uv;\nuniform sampler2D u_texture;\nout vec4 o_color;\n"
    "void main() { o_color = texture(u_texture, v_uv); }\n";
const char* kPlainVertex = "#version 430\nin vec2 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 0, 1); }\n";
const char* kPlainFragment = "#version 430\nout vec4 o_color;\nvoid main() { o_color = vec4(0, 0, 1, 1); }\n";

// Column x of row y (0 bottom) of the bound framebuffer.
std::vector<unsigned char> PixelAt(int x, int y) {
  std::vector<unsigned char> pixel(4);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

GLint AttributeEnabled(GLint attribute) {
  GLint enabled = 0;
  // The location must be 0 or more: -1 would turn into a huge index, raise GL_INVALID_VALUE and
  // leave the answer at 0, which looks like a disabled attribute.
  glGetVertexAttribiv(static_cast<GLuint>(attribute), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  return enabled;
}

class GeneratedMeshTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    // Each test gets a new context with no program in use, while the shader class keeps its
    // current program in static state that would otherwise carry over from the test before.
    NQ::Shader::ResetCurrentProgram();
    ASSERT_EQ(target_.Init(4, 4, false, false, true, false), 0);
    target_.Bind();
    glViewport(0, 0, 4, 4);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Declared ahead of target_, so it is built first and destroyed last; the framebuffer object
  // needs a live context at both ends.
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  NQ::FBO target_;
};

TEST_F(GeneratedMeshTest, RebuildUploadsTheQuadForTheTextureRectangle) {
  NQ::GeneratedMesh mesh;
  // A mesh that was never rebuilt has an all-zero transform, scale included. Rebuild sets the
  // identity (0, 0, 1, 1), because the rectangle itself goes into the vertices.
  EXPECT_EQ(mesh.GetTextureTransform(), glm::vec4(0.0f));
  mesh.Rebuild(glm::vec2(0.25f, 0.5f), glm::vec2(0.5f, 0.25f));
  EXPECT_EQ(mesh.GetTextureTransform(), glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
  // Four vertices of x, y, u, v. Origin (0.25, 0.5) with size (0.5, 0.25) gives u from 0.25 to
  // 0.75 and v from 0.5 to 0.75. The bottom corners (y = -1) get the larger v, which is what turns
  // a top-first image upright.
  std::vector<float> vertices(16);
  mesh.GetBuffers().ReadVertices(vertices.data(), 4, 4);
  EXPECT_THAT(vertices, ElementsAreArray({-1.0f, -1.0f, 0.25f, 0.75f, -1.0f, 1.0f, 0.25f, 0.5f,  //
                                          1.0f, 1.0f, 0.75f, 0.5f, 1.0f, -1.0f, 0.75f, 0.75f}));
  std::vector<uint16_t> indices(6);
  mesh.GetBuffers().ReadIndices(indices.data(), 6);
  // Both triangles share the diagonal from vertex 0 to vertex 2 and run counter-clockwise, which
  // is the front side under OpenGL's default winding.
  EXPECT_THAT(indices, ElementsAre(0, 2, 1, 0, 3, 2));
  EXPECT_EQ(mesh.GetBuffers().GetIndexSize(), 2);
}

// A texture whose first row is its top (red over green) shows upright:
// red in the top rows of the target, green in the bottom rows.
TEST_F(GeneratedMeshTest, ATopFirstTextureIsDrawnUpright) {
  NQ::Shader shader;
  shader.CompileSources("", "quad", kTexturedVertex, kTexturedFragment);
  NQ::TexturePtr texture = NQ::Texture::Create();
  // Two rows of two texels, red then green. OpenGL puts the first row at v = 0, so red is what the
  // quad's top corners must sample.
  const unsigned char pixels[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The default minifying filter wants mipmaps, and a texture without them is incomplete and does
  // not sample its image. Nearest filtering also keeps red and green unmixed, so the exact
  // comparisons below hold.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  NQ::GeneratedMesh mesh;
  mesh.Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  shader.Use();
  glUniform1i(shader.m_standard[NQ::Shader::U_TEXTURE].location, 0);
  // Whatever the uniform held, the draw sends the mesh's transform.
  glUniform4f(shader.m_standard[NQ::Shader::U_TEXTURE_TRANSFORM].location, 0.5f, 0.5f, 0.0f, 0.0f);
  // The counters are shared by the whole process. This call moves older counts out of the way, and
  // the one after the draw publishes what the draw added; a time of 0 adds nothing to the
  // frame-rate window's length.
  RenderStats::GetInstance().UpdateFPS(0.0f);
  mesh.Draw(&shader);
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 2);

  // Each texel covers 2 x 2 pixels of the 4 x 4 target, so rows 2 and 3 are red and rows 0 and 1
  // green. The four probes touch both columns of texels in both halves.
  EXPECT_THAT(PixelAt(0, 3), ElementsAre(255, 0, 0, 255));
  EXPECT_THAT(PixelAt(3, 2), ElementsAre(255, 0, 0, 255));
  EXPECT_THAT(PixelAt(0, 0), ElementsAre(0, 255, 0, 255));
  EXPECT_THAT(PixelAt(3, 1), ElementsAre(0, 255, 0, 255));
  // Enabled arrays are context state that outlives the draw. Left on, they would make a later draw
  // with another layout fetch from this mesh's buffer.
  EXPECT_EQ(AttributeEnabled(shader.m_standard[NQ::Shader::A_POS].location), GL_FALSE);
  EXPECT_EQ(AttributeEnabled(shader.m_standard[NQ::Shader::A_UV].location), GL_FALSE);
}

TEST_F(GeneratedMeshTest, AShaderWithoutTextureCoordinatesDrawsPositionsOnly) {
  NQ::Shader shader;
  shader.CompileSources("", "plain", kPlainVertex, kPlainFragment);
  // The vertex shader declares no a_uv, so its location is -1. This is the precondition of the
  // test: the draw must skip the attribute.
  ASSERT_EQ(shader.m_standard[NQ::Shader::A_UV].location, -1);
  NQ::GeneratedMesh mesh;
  mesh.Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  shader.Use();
  mesh.Draw(&shader);
  EXPECT_THAT(PixelAt(1, 1), ElementsAre(0, 0, 255, 255));
  // Enabling attribute -1 would be seen here, since as an unsigned index it is far above the limit
  // and raises GL_INVALID_VALUE.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint maxAttributes = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  // With no location to ask for, all attribute slots are checked, which also catches an array
  // enabled at the wrong index.
  for (GLint attribute = 0; attribute < maxAttributes; ++attribute) EXPECT_EQ(AttributeEnabled(attribute), GL_FALSE);
}

TEST_F(GeneratedMeshTest, ReleaseDeletesTheBuffers) {
  NQ::GeneratedMesh mesh;
  mesh.Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  // The name is copied out first, because Release sets the stored one to 0 and glIsBuffer could
  // then no longer be asked about the old buffer.
  const uint32_t vertexBuffer = mesh.GetBuffers().GetVertexBuffer();
  ASSERT_TRUE(glIsBuffer(vertexBuffer));
  mesh.GetBuffers().Release();
  EXPECT_FALSE(glIsBuffer(vertexBuffer));
  EXPECT_EQ(mesh.GetBuffers().GetVertexBuffer(), 0u);
}

}  // namespace
