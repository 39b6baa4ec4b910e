// Meshes: index checks with their report levels, upload and read-back of
// both index widths, a mesh shared by several proxies, and instanced draws
// that feed only the attributes both the mesh and the shader have.
#include "nqframework/nqscene/nqmesh.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

// The report has this same text for both index widths, although it names the int array; only the
// level in front of it tells them apart.
constexpr const char* kIndexReport = "m_rawIntIndices[i] < 0 || m_rawIntIndices[i] >= m_verticesCount";

// 24-byte vertices: position (3 floats), normal (3 signed bytes + pad), uv.
struct Vertex {
  float position[3];
  int8_t normal[4];
  float uv[2];
};
// Position takes 12 bytes, the normal 4 and uv 8. MakeQuad's offsets 0, 12 and 16 depend on this
// layout having no padding.
static_assert(sizeof(Vertex) == 24);

// A quad over the whole target (two triangles) with the given index width.
std::unique_ptr<NQ::Mesh> MakeQuad(bool intIndices, std::vector<int32_t> indices = {0, 1, 2, 0, 2, 3}) {
  auto mesh = std::make_unique<NQ::Mesh>();
  const Vertex vertices[4] = {{{-1, -1, 0}, {0, 0, 127, 0}, {0, 0}},
                              {{1, -1, 0}, {0, 0, 127, 0}, {1, 0}},
                              {{1, 1, 0}, {0, 0, 127, 0}, {1, 1}},
                              {{-1, 1, 0}, {0, 0, 127, 0}, {0, 1}}};
  mesh->m_verticesCount = 4;
  mesh->m_vertexSize = sizeof(Vertex);
  mesh->m_vertexData = std::make_unique<uint8_t[]>(sizeof(vertices));
  std::memcpy(mesh->m_vertexData.get(), vertices, sizeof(vertices));
  mesh->m_offsets[NQ::Mesh::POSITION] = 0;
  mesh->m_offsets[NQ::Mesh::NORMAL] = 12;
  mesh->m_offsets[NQ::Mesh::UV] = 16;
  mesh->m_indicesCount = static_cast<int32_t>(indices.size());
  // Just one of the two index arrays is filled; the other stays null. The buffers take their index
  // size from that choice, 4 bytes for int and 2 for short.
  if (intIndices) {
    mesh->m_rawIntIndices = std::make_unique<int32_t[]>(indices.size());
    std::copy(indices.begin(), indices.end(), mesh->m_rawIntIndices.get());
  } else {
    mesh->m_rawShortIndices = std::make_unique<uint16_t[]>(indices.size());
    // Values are narrowed to 16 bits here. 65535 survives, but a -1 would silently become 65535,
    // which is why the negative case below uses int indices.
    std::copy(indices.begin(), indices.end(), mesh->m_rawShortIndices.get());
  }
  return mesh;
}

// Each instance draws the quad squeezed to a third of the width at its
// matrix, in its colour; the normal's z (127 from the mesh) goes to blue
// and uv to nothing, so a mesh without normals shows blue 0.
const char* kMeshVertex = R"(#version 430
in vec3 a_pos;
in vec3 a_normal;
uniform samplerBuffer u_model_matrix_tbo;
uniform samplerBuffer u_color_tbo;
out vec4 v_color;
void main() {
  int base = gl_InstanceID * 4;
  mat4 world = mat4(texelFetch(u_model_matrix_tbo, base), texelFetch(u_model_matrix_tbo, base + 1),
                    texelFetch(u_model_matrix_tbo, base + 2), texelFetch(u_model_matrix_tbo, base + 3));
  v_color = vec4(texelFetch(u_color_tbo, gl_InstanceID).rg, a_normal.z / 127.0, 1.0);
  gl_Position = world * vec4(a_pos.x / 3.0, a_pos.y, 0.0, 1.0);
}
)";
const char* kMeshFragment = "#version 430\nin vec4 v_color;\nout vec4 o_color;\nvoid main() { o_color = v_color; }\n";

// The meshes and shaders are locals of the test bodies, so they are destroyed before the fixture's
// context.
class MeshTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_context.Valid()); }
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
};

TEST_F(MeshTest, IndicesOutsideTheVerticesAreReportedAtTheLevelOfTheirWidthAndRefused) {
  struct Case {
    bool intIndices;
    std::vector<int32_t> indices;
    const char* level;  // empty: no report
  };
  // The quad has vertices 0 to 3, so 4 is the first index outside. Read as unsigned, -1 is
  // 4294967295, and the same upper bound catches it.
  const Case cases[] = {
      {true, {0, 1, 2, 0, 2, 3}, ""},
      {false, {0, 1, 2, 0, 2, 3}, ""},
      {true, {0, 1, 4, 0, 2, 3}, "W: "},
      {true, {0, 1, -1, 0, 2, 3}, "W: "},  // compared as unsigned
      {false, {0, 1, 2, 0, 2, 65535}, "E: "},
  };
  for (const Case& c : cases) {
    // A capture for each case, so that a report from one case cannot satisfy the check of the
    // next.
    testing_support::LogCapture log;
    std::unique_ptr<NQ::Mesh> mesh = MakeQuad(c.intIndices, c.indices);
    mesh->Upload(false, false);
    const std::string expected = std::string(c.level) + kIndexReport;
    if (*c.level == '\0') {
      EXPECT_FALSE(log.Contains(kIndexReport)) << log.Text();
      EXPECT_EQ(mesh->GetBuffers().GetIndexCount(), 6);
    } else {
      EXPECT_TRUE(log.Contains(expected)) << log.Text();
      EXPECT_TRUE(log.Contains("nqframework/nqscene/nqmesh")) << log.Text();
      EXPECT_EQ(mesh->GetBuffers().GetIndexCount(), 0) << "refused before upload";
    }
    // The index size follows the width even when the indices were refused; only the count drops to
    // 0.
    EXPECT_EQ(mesh->GetBuffers().GetIndexSize(), c.intIndices ? 4 : 2);
    EXPECT_NE(mesh->m_vertexData, nullptr) << "kept without release";
  }
}

TEST_F(MeshTest, UploadWithReleaseIsFinalSoASharedMeshKeepsItsData) {
  for (bool intIndices : {true, false}) {
    std::unique_ptr<NQ::Mesh> mesh = MakeQuad(intIndices);
    // The first argument releases the arrays in main memory once they are uploaded. From then on
    // the GL buffers hold the only copy.
    mesh->Upload(true, false);
    EXPECT_EQ(mesh->m_vertexData, nullptr);
    EXPECT_EQ(mesh->m_rawIntIndices, nullptr);
    EXPECT_EQ(mesh->m_rawShortIndices, nullptr);
    EXPECT_TRUE(mesh->IsUploadFinal());
    const uint32_t buffer = mesh->GetBuffers().GetVertexBuffer();
    // There is nothing left to send now. The call must leave the buffers alone, or the proxy that
    // uploaded first would lose its mesh; the equal buffer name and the read-back below show that
    // it did.
    mesh->Upload(true, false);  // a second proxy of the same mesh
    EXPECT_EQ(mesh->GetBuffers().GetVertexBuffer(), buffer);
    std::vector<uint8_t> indices(6 * (intIndices ? 4 : 2));
    mesh->GetBuffers().ReadIndices(indices.data(), 6);
    // The second index is 1. It starts at byte 4 with int indices and at byte 2 with short ones,
    // and on a little-endian machine that first byte holds the whole value.
    const int second = intIndices ? indices[4] : indices[2];
    EXPECT_EQ(second, 1);
    float positions[6] = {};
    // One vertex of six floats is the full 24 bytes. The packed normal lands in positions[3],
    // where it is no meaningful float, so just position values are compared.
    mesh->GetBuffers().ReadVertices(positions, 1, 6);
    EXPECT_EQ(positions[0], -1.0f);
    EXPECT_EQ(positions[2], 0.0f);
  }
}

// Neither case draws a triangle; each draw still counts as a call.
TEST_F(MeshTest, MeshesWithoutIndicesOrInstancesDrawNothing) {
  NQ::Shader shader;
  shader.CompileSources("", "mesh test", kMeshVertex, kMeshFragment);
  ASSERT_TRUE(shader.IsLinked());
  std::unique_ptr<NQ::Mesh> unindexed = MakeQuad(true);
  // Only the array goes; m_indicesCount still says 6. Upload and Draw must cope with a count that
  // has no indices behind it.
  unindexed->m_rawIntIndices.reset();
  unindexed->Upload(true, false);
  EXPECT_EQ(unindexed->m_vertexData, nullptr) << "freed although nothing was sent";
  EXPECT_NE(unindexed->GetBuffers().GetVertexBuffer(), 0u) << "the objects are made anew";
  std::unique_ptr<NQ::Mesh> noInstances = MakeQuad(false);
  noInstances->Upload(true, false);
  noInstances->SetInstanceCount(0);
  shader.Use();
  RenderStats::GetInstance().UpdateFPS(0.0f);
  unindexed->Draw(&shader);
  noInstances->Draw(&shader);
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 2);
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshTest, InstancedDrawsFeedTheAttributesBothSidesHave) {
  NQ::Shader shader;
  shader.CompileSources("", "mesh test", kMeshVertex, kMeshFragment);
  ASSERT_TRUE(shader.IsLinked());
  NQ::FBO target;
  // One pixel for each third of the width. The shader narrows the quad to -1/3..1/3, and shifts of
  // -2/3 and +2/3 put the instances on the left and right pixels, leaving the middle one as
  // cleared.
  ASSERT_EQ(target.Init(3, 1, false, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, 3, 1);

  for (bool withNormals : {true, false}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::unique_ptr<NQ::Mesh> mesh = MakeQuad(true);
    // An offset of -1 marks an attribute the mesh lacks. Its array stays disabled and the shader
    // reads the constant value instead, by default (0, 0, 0, 1), so a_normal.z is 0.
    if (!withNormals) mesh->m_offsets[NQ::Mesh::NORMAL] = -1;
    mesh->Upload(true, false);
    std::vector<glm::mat4> matrices = {glm::translate(glm::mat4(1.0f), glm::vec3(-2.0f / 3.0f, 0, 0)),
                                       glm::translate(glm::mat4(1.0f), glm::vec3(2.0f / 3.0f, 0, 0))};
    std::vector<glm::vec4> colors = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    // The setters get bare pointers with no length, so this count has to match both vectors, which
    // stay alive until after the draw.
    mesh->SetInstanceCount(2);
    mesh->SetInstanceMatrices(matrices.data());
    mesh->SetInstanceColors(colors.data());
    mesh->UploadInstanceColors();
    mesh->UploadInstanceMatrices();
    shader.Use();
    // These units must agree with the ones the mesh binds its buffer textures to. Swapped, the
    // shader would build its matrices from colours.
    glUniform1i(shader.GetUniformLocation("u_color_tbo").location, 0);
    glUniform1i(shader.GetUniformLocation("u_model_matrix_tbo").location, 1);
    RenderStats::GetInstance().UpdateFPS(0.0f);  // starts a fresh count
    mesh->Draw(&shader);
    RenderStats::GetInstance().UpdateFPS(0.0f);
    EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
    // Triangles are counted over all instances: two in the quad times two instances.
    EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 4);

    uint8_t pixels[3][4];
    glReadPixels(0, 0, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The shader divides by 127 itself, so full blue also shows that the normal arrives as the
    // plain number 127. Normalised to 1.0 on the way, it would give a blue of about 2.
    const uint8_t blue = withNormals ? 255 : 0;
    EXPECT_THAT(pixels[0], testing::ElementsAre(255, 0, blue, 255)) << withNormals;
    EXPECT_THAT(pixels[1], testing::ElementsAre(0, 0, 0, 255)) << withNormals;
    EXPECT_THAT(pixels[2], testing::ElementsAre(0, 255, blue, 255)) << withNormals;
    // Starts at 1, so a query that fails and writes nothing cannot pass as a disabled attribute.
    GLint enabled = 1;
    glGetVertexAttribiv(static_cast<GLuint>(shader.m_standard[NQ::Shader::A_POS].location),
                        GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "disabled again after the draw";
  }
  target.Unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
