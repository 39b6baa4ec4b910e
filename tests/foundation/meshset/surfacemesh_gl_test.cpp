// The surface mesh on the GPU: vertex attributes of each stride, reading
// buffers back, uploads of empty meshes, extraction results taken over and
// drawn from their own arrays, the picking tree held until a first draw,
// material textures and the paint pass of EditMesh.cs over a vertex grid.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <lz4.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/meshset/mappedmeshbuffers.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/marchingcubes/extractedmesh.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projectfileio/dbaccessor.h"
#include "support/glcallspy.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/volumeglfixture.h"

namespace {

std::vector<char> CompressGpuTestBlock(const void* bytes, int size) {
  std::vector<char> block(size_t(LZ4_compressBound(size)));
  block.resize(size_t(LZ4_compress_default(static_cast<const char*>(bytes), block.data(), size, int(block.size()))));
  return block;
}

// A stored mesh of `count` vertices of `stride` words, loaded as a project
// loads it (the stride sets the colour and uv flags): vertex i at (i, 0, 0),
// its other words holding 10 i + the word's place, triangles of consecutive
// vertices.
std::shared_ptr<SurfaceMesh> MakeGpuMesh(int count, int stride) {
  std::vector<float> words(size_t(count) * stride);
  for (int v = 0; v < count; ++v) {
    for (int w = 0; w < stride; ++w) words[size_t(v) * stride + w] = float(v * 10 + w);
    words[size_t(v) * stride] = float(v);
    std::memset(&words[size_t(v) * stride + 3], 0, 4);
  }
  std::vector<uint16_t> indices;
  for (int i = 0; i + 2 < count; i += 3) indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
  MeshDataRecord record;
  record.vertexByteCount = int32_t(words.size() * 4);
  record.vertexData = CompressGpuTestBlock(words.data(), record.vertexByteCount);
  record.vertexStride = stride;
  record.indexByteCount = int32_t(indices.size() * 2);
  record.indexData = CompressGpuTestBlock(indices.data(), record.indexByteCount);
  record.indexSize = 2;
  const bool cancel = false;
  auto mesh = std::make_shared<SurfaceMesh>(record, "gpu", cancel);
  EXPECT_TRUE(mesh->IsLoaded());
  return mesh;
}

class SurfaceMeshGLTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }
};

TEST_F(SurfaceMeshGLTest, EachStridePointsItsAttributesAtTheirBytes) {
  const char* vertex =
      "#version 430 compatibility\n"
      "in vec3 a_pos; in vec4 a_normal; in vec3 a_color; in vec2 a_uv;\n"
      "out vec4 v_mix;\n"
      "void main() { v_mix = a_normal + vec4(a_color, 0.0) + vec4(a_uv, 0.0, 0.0); gl_Position = vec4(a_pos, 1.0); }\n";
  const char* fragment = "#version 430 compatibility\nin vec4 v_mix; out vec4 o; void main() { o = v_mix; }\n";
  NQ::Shader shader;
  shader.CompileSources("", "surface attributes", vertex, fragment);
  ASSERT_TRUE(shader.IsLinked());
  shader.Use();
  const struct {
    int stride;
    int colourOffset;  // -1: not bound
    int uvOffset;
  } cases[] = {{5, 16, -1}, {6, -1, 16}, {7, 16, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stride);
    auto mesh = MakeGpuMesh(3, c.stride);
    mesh->Upload(true);
    for (const int slot : {NQ::Shader::A_COLOR, NQ::Shader::A_UV}) {
      const GLuint location = GLuint(shader.m_standard[slot].location);
      glVertexAttribPointer(location, 1, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(size_t(99)));
    }
    mesh->Draw(&shader);
    auto offsetOf = [&](int slot) {
      void* pointer = nullptr;
      glGetVertexAttribPointerv(GLuint(shader.m_standard[slot].location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
      return int(reinterpret_cast<size_t>(pointer));
    };
    GLint strideBytes = 0;
    glGetVertexAttribiv(GLuint(shader.m_standard[NQ::Shader::A_NORMAL].location), GL_VERTEX_ATTRIB_ARRAY_STRIDE,
                        &strideBytes);
    EXPECT_EQ(strideBytes, c.stride * 4);
    EXPECT_EQ(offsetOf(NQ::Shader::A_NORMAL), 12);
    EXPECT_EQ(offsetOf(NQ::Shader::A_COLOR), c.colourOffset == -1 ? 99 : c.colourOffset);
    EXPECT_EQ(offsetOf(NQ::Shader::A_UV), c.uvOffset == -1 ? 99 : c.uvOffset);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(SurfaceMeshGLTest, APositionsOnlyDownloadKeepsFourWordsWhileTheStrideStaysSeven) {
  auto mesh = MakeGpuMesh(6, 7);
  mesh->Upload(true);
  ASSERT_EQ(mesh->GetVertices(), nullptr);
  mesh->DownloadFromGPU(true);
  EXPECT_EQ(mesh->GetStride(), 7);
  ASSERT_NE(mesh->GetVertices(), nullptr);
  EXPECT_EQ(mesh->GetVertices()[4 * 5], 5.0f);
  EXPECT_EQ(mesh->GetVertices()[4 * 5 + 2], 52.0f);
  ASSERT_NE(mesh->GetIndices16(), nullptr);
  EXPECT_EQ(mesh->GetIndices16()[5], 5);
  mesh->DownloadFromGPU(false);
  EXPECT_EQ(mesh->GetVertices()[7 * 5 + 6], 56.0f);
}

TEST_F(SurfaceMeshGLTest, UploadingAnEmptyMeshFreesItsArraysAndMakesNoBuffers) {
  SurfaceMesh mesh("empty");
  mesh.AllocateVertices(0);
  testing_support::GLCallSpy spy;
  mesh.Upload(true);
  EXPECT_EQ(spy.Calls(), 0);
  EXPECT_EQ(mesh.GetBuffers().GetVertexBuffer(), 0u);
  EXPECT_EQ(mesh.GetVertices(), nullptr);
}

// A new mesh of nine vertices (stride 4) and three triangles with 32-bit
// indices, as an extraction makes them; vertex i's words are 10 i to
// 10 i + 3.
std::shared_ptr<SurfaceMesh> MakeExtractedLikeMesh() {
  auto mesh = std::make_shared<SurfaceMesh>("mapped");
  constexpr int kVertices = 9;
  mesh->AllocateVertices(kVertices);
  for (int w = 0; w < 4 * kVertices; ++w) mesh->GetVertices()[w] = float((w / 4) * 10 + w % 4);
  mesh->AllocateIndices32(kVertices);
  for (int i = 0; i < kVertices; ++i) mesh->GetIndices32()[i] = uint32_t(kVertices - 1 - i);
  return mesh;
}

// Buffers made and mapped ahead give the buffers a plain upload gives:
// filled by the step before or by the upload itself. Buffers mapped too
// late, too small or for the other index width are dropped, and the mesh
// uploads as usual; a mapping asked for after the upload makes nothing.
TEST_F(SurfaceMeshGLTest, BuffersMappedAheadHoldWhatAPlainUploadPutsThere) {
  constexpr size_t kVertexBytes = 9 * 16;
  constexpr size_t kIndexBytes = 9 * 4;
  struct Case {
    const char* what;
    size_t vertexBytes;
    size_t indexBytes;
    int indexSize;
    bool mapFirst;
    bool fillBefore;
    bool taken;
  };
  const Case cases[] = {
      {"filled by the step before", kVertexBytes, kIndexBytes, 4, true, true, true},
      {"filled by the upload, in larger stores", 2 * kVertexBytes, kIndexBytes + 4, 4, true, false, true},
      {"not mapped in time", kVertexBytes, kIndexBytes, 4, false, false, false},
      {"vertex store too small", kVertexBytes - 16, kIndexBytes, 4, true, true, false},
      {"index store too small", kVertexBytes, kIndexBytes - 4, 4, true, true, false},
      {"16-bit indices", kVertexBytes, kIndexBytes, 2, true, true, false},
  };
  const std::shared_ptr<SurfaceMesh> expected = MakeExtractedLikeMesh();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MappedMeshBuffers reserved(c.vertexBytes, c.indexBytes, c.indexSize);
    if (c.mapFirst) reserved.Map();
    EXPECT_EQ(reserved.IsMapped(), c.mapFirst);
    const std::shared_ptr<SurfaceMesh> mesh = MakeExtractedLikeMesh();
    if (c.fillBefore) {
      EXPECT_EQ(mesh->FillMapped(reserved), c.taken);
    }
    mesh->UploadMapped(reserved);
    if (!c.mapFirst) {
      reserved.Map();
      EXPECT_FALSE(reserved.IsMapped());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(mesh->GetVertices(), nullptr) << "the CPU copies stay for saving";
    EXPECT_EQ(mesh->GetBuffers().GetIndexCount(), 9);
    EXPECT_EQ(mesh->GetBuffers().GetIndexSize(), 4);
    mesh->DownloadFromGPU(false);
    EXPECT_EQ(std::memcmp(mesh->GetVertices(), expected->GetVertices(), kVertexBytes), 0);
    EXPECT_EQ(std::memcmp(mesh->GetIndices32(), expected->GetIndices32(), kIndexBytes), 0);
  }
}

// An extraction result of `vertices` vertices: vertex i at (i, 2i, 3i) with
// the packed normal (1, -2, 3) and a zero fourth byte, triangle t using
// vertices t, t + 1, t + 2 (modulo the count).
std::shared_ptr<ExtractedMesh> ExtractedFan(uint64_t vertices) {
  std::shared_ptr<ExtractedMesh> mesh = ExtractedMesh::Create(vertices, vertices);
  for (uint64_t v = 0; v < vertices; ++v) {
    mesh->vertices[v] = MeshVertex{float(v), float(2 * v), float(3 * v), {1, -2, 3, 0}};
    for (uint64_t k = 0; k < 3; ++k) mesh->indices[3 * v + k] = MeshIndex((v + k) % vertices);
  }
  return mesh;
}

// A new mesh takes an extraction result's arrays over instead of copying
// them (16-bit indices are narrowed copies), scaled in place with its
// normals turned to stay square to the scaled surface, and lives on
// after the result's last other holder lets go (the sanitizers watch the
// memory); on the software rasteriser its upload draws from those arrays.
TEST_F(SurfaceMeshGLTest, AnExtractionResultIsTakenOverScaledAndDrawnFromItsOwnArrays) {
  const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 2.0f, 4.0f));
  for (const uint64_t count : {uint64_t{9}, uint64_t{SurfaceMesh::kMaxShortIndexVertices} + 1}) {
    SCOPED_TRACE(count);
    auto surface = std::make_shared<SurfaceMesh>("taken");
    {
      std::shared_ptr<ExtractedMesh> result = ExtractedFan(count);
      const bool cancel = false;
      surface->SetFromGeneratedMesh(result, cancel, &scale);
      EXPECT_EQ(static_cast<const void*>(surface->GetVertices()), static_cast<const void*>(result->vertices.data()));
      const bool shortIndices = count <= uint64_t(SurfaceMesh::kMaxShortIndexVertices);
      EXPECT_EQ(surface->GetIndices16() != nullptr, shortIndices);
      if (!shortIndices) {
        EXPECT_EQ(surface->GetIndices32(), result->indices.get());
      }
    }
    ASSERT_EQ(uint64_t(surface->GetVertexCount()), count);
    const uint64_t last = count - 1;
    const float* vertex = surface->GetVertices() + 4 * last;
    EXPECT_EQ(glm::vec3(vertex[0], vertex[1], vertex[2]), glm::vec3(0.5f * last, 4.0f * last, 12.0f * last));
    // The normal turns with the surface the axes' scales tilt.
    int8_t normal[4];
    std::memcpy(normal, vertex + 3, 4);
    int8_t turned[4];
    PackMeshNormal(glm::vec3(1.0f / 0.5f, -2.0f / 2.0f, 3.0f / 4.0f), turned);
    EXPECT_EQ(std::vector<int>(normal, normal + 4), std::vector<int>(turned, turned + 4));
    glm::vec3 low(0.0f);
    glm::vec3 high(0.0f);
    surface->GetBoundingBox(low, high);
    EXPECT_EQ(low, glm::vec3(0.0f));
    EXPECT_EQ(high, glm::vec3(0.5f * last, 4.0f * last, 12.0f * last));
    const uint32_t lastIndex =
        surface->GetIndices16() != nullptr ? surface->GetIndices16()[3 * last + 1] : surface->GetIndices32()[3 * last + 1];
    EXPECT_EQ(lastIndex, 0u);

    surface->Upload(false);
    NQ::VertexBuffers buffers = surface->GetBuffers();
    EXPECT_TRUE(buffers.SharesStores());
    std::vector<float> drawn(4 * count);
    buffers.ReadVertices(drawn.data(), int(count), 4);
    EXPECT_EQ(std::memcmp(drawn.data(), surface->GetVertices(), drawn.size() * sizeof(float)), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// An extraction result of n by n squares of two triangles in the plane
// z = 0, from (0, 0) to (n, n), with an upward packed normal.
std::shared_ptr<ExtractedMesh> ExtractedSquares(uint32_t n) {
  const uint32_t row = n + 1;
  std::shared_ptr<ExtractedMesh> mesh = ExtractedMesh::Create(uint64_t{row} * row, uint64_t{2} * n * n);
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) mesh->vertices[y * row + x] = MeshVertex{float(x), float(y), 0.0f, {0, 0, 127, 0}};
  MeshIndex* index = mesh->indices.get();
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const MeshIndex corner = y * row + x;
      for (const MeshIndex i : {corner, corner + 1, corner + row, corner + 1, corner + row + 1, corner + row}) *index++ = i;
    }
  return mesh;
}

// A large new mesh's picking tree is built once the mesh is first drawn,
// not at its upload: a command that extracts and saves never draws, and
// its meshes never pay for a tree. A pick before the first draw builds it
// there and then; both answer alike.
TEST_F(SurfaceMeshGLTest, ALargeNewMeshsPickingTreeWaitsForItsFirstDrawOrPick) {
  const char* vertex = "#version 430 compatibility\nin vec3 a_pos; void main() { gl_Position = vec4(a_pos, 1.0); }\n";
  const char* fragment = "#version 430 compatibility\nout vec4 o; void main() { o = vec4(1.0); }\n";
  NQ::Shader shader;
  shader.CompileSources("", "surface position", vertex, fragment);
  ASSERT_TRUE(shader.IsLinked());
  shader.Use();
  const uint32_t n = 182;
  ASSERT_GE(2 * n * n, NQ::CollisionMesh::kPooledBuildTriangles) << "too small for a held build";
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "picked first");
    SurfaceMesh mesh("squares");
    const bool cancel = false;
    mesh.SetFromGeneratedMesh(ExtractedSquares(n), cancel, nullptr);
    mesh.Upload(false);
    ASSERT_NE(mesh.GetCollisionMesh(), nullptr);
    EXPECT_TRUE(mesh.GetCollisionMesh()->IsBuildHeld()) << "the upload started the build";
    if (drawn) {
      mesh.Draw(&shader);
      EXPECT_FALSE(mesh.GetCollisionMesh()->IsBuildHeld()) << "the first draw did not start the build";
    }
    EXPECT_FLOAT_EQ(mesh.IntersectRay(glm::vec3(12.5f, 7.25f, 3.0f), glm::vec3(0, 0, -1)), 3.0f);
    EXPECT_FALSE(mesh.IsDisjointFromBox(glm::vec3(181.5f, 181.5f, -0.5f), glm::vec3(182.5f, 182.5f, 0.5f)));
    EXPECT_TRUE(mesh.IsDisjointFromBox(glm::vec3(0.0f, 0.0f, 0.5f), glm::vec3(182.0f, 182.0f, 1.0f)));
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Aligning a mesh writes its CPU vertices anew: the buffers, which may draw
// from the old array, keep the old positions until the next upload.
TEST_F(SurfaceMeshGLTest, AligningLeavesTheDrawnVerticesUntilTheNextUpload) {
  const std::shared_ptr<SurfaceMesh> mesh = MakeExtractedLikeMesh();
  mesh->Upload(false);
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder.Path() / "p.vqg");
  ASSERT_TRUE(mesh->SaveAligned(db, folder.Path() / "p_meshes", glm::vec3(1.0f),
                                glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 0.0f, 0.0f))));
  EXPECT_EQ(mesh->GetVertices()[4 * 8], 180.0f);
  // The buffers' names as a value: reading them back changes nothing.
  const auto drawnX = [&] {
    float drawn[4] = {};
    NQ::VertexBuffers(mesh->GetBuffers()).ReadVertices(drawn, 1, 4);
    return drawn[0];
  };
  EXPECT_EQ(drawnX(), 0.0f);
  mesh->Upload(false);
  EXPECT_EQ(drawnX(), 100.0f);
}

TEST_F(SurfaceMeshGLTest, MaterialTexturesOfKnownTypesUploadAndOthersTakeTheNoise) {
  MeshTextureRecord record;
  record.dataType = Raster::RGB32;
  record.size = glm::ivec3(1, 1, 1);
  record.packedData = {-1, -1, -1, -1, 12, 0, 0, 0};
  record.packedData.resize(8 + 12, 0);
  auto mesh = MakeGpuMesh(3, 6);
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  mesh->CreateMaterialTexture(record);
  EXPECT_EQ(mesh->GetMaterialCount(), 1.0f);
  EXPECT_TRUE(mesh->HasTextureCoordinates());
  ASSERT_NE(mesh->GetMaterialTexture(), nullptr);
  EXPECT_EQ(mesh->GetMaterialTexture()->GetHeader().width, 64u);
  EXPECT_TRUE(boxes.Boxes().empty());

  record.dataType = Raster::RGBA8;
  record.size = glm::ivec3(2, 1, 3);
  record.packedData = {-1, -1, -1, -1, 24, 0, 0, 0};
  record.packedData.resize(8 + 24, 7);
  auto layered = MakeGpuMesh(3, 6);
  layered->CreateMaterialTexture(record);
  EXPECT_EQ(layered->GetMaterialCount(), 3.0f);
  ASSERT_NE(layered->GetMaterialTexture(), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // A raw size that is not the raster's: nothing reaches glTexImage3D.
  record.packedData[4] = 23;
  auto short_ = MakeGpuMesh(3, 6);
  short_->CreateMaterialTexture(record);
  EXPECT_FALSE(short_->HasTextureCoordinates());
  EXPECT_EQ(short_->GetMaterialTexture(), nullptr);
  EXPECT_TRUE(log.Contains("texture image not found, rendering without material"));
}

TEST_F(SurfaceMeshGLTest, MaterialTexturesKeepTheirPixelsWhereverTheRasterPadsTheRows) {
  // RGB rows of 5 and 7 texels are padded to 4 bytes in the stored raster.
  for (const glm::ivec3 size : {glm::ivec3(5, 3, 2), glm::ivec3(7, 2, 1), glm::ivec3(4, 2, 1)}) {
    SCOPED_TRACE(size.x);
    Raster texture = Raster::ConstructEmpty(Raster::RGB8, size);
    std::vector<uint8_t> expected;
    for (int z = 0; z < size.z; ++z) {
      for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < 3 * size.x; ++x) {
          texture.GetScanLinePtr(y, z)[x] = uint8_t(x + 16 * y + 64 * z);
          expected.push_back(uint8_t(x + 16 * y + 64 * z));
        }
      }
    }
    MeshTextureRecord record;
    record.dataType = Raster::RGB8;
    record.size = size;
    const int32_t header[2] = {-1, int32_t(texture.GetLength())};
    record.packedData.resize(8);
    std::memcpy(record.packedData.data(), header, 8);
    record.packedData.insert(record.packedData.end(), texture.GetData(), texture.GetData() + texture.GetLength());
    auto mesh = MakeGpuMesh(3, 6);
    mesh->CreateMaterialTexture(record);
    ASSERT_NE(mesh->GetMaterialTexture(), nullptr);
    std::vector<uint8_t> read(expected.size() + 64, 0xEE);
    glBindTexture(GL_TEXTURE_3D, mesh->GetMaterialTexture()->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    read.resize(expected.size());
    EXPECT_EQ(read, expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

class SurfaceMeshPaintGLTest : public SurfaceMeshGLTest {
 protected:
  void SetUp() override {
    SurfaceMeshGLTest::SetUp();
    program_ = NQ::ShaderManager::GetInstance().GetComputeShader("EditMesh.cs");
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(program_->IsLinked());
    glGenBuffers(1, &counter_);
  }
  void TearDown() override { glDeleteBuffers(1, &counter_); }

  // A 10 x 10 grid of vertices one apart in the z = 0 plane, uploaded
  // (its CPU arrays kept when asked).
  static std::shared_ptr<SurfaceMesh> Grid(bool keepArrays = false) {
    auto mesh = std::make_shared<SurfaceMesh>("grid");
    std::vector<float> words;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        words.insert(words.end(), {float(x), float(y), 0.0f, 0.0f});
        const int8_t normal[4] = {0, 0, 127, 2};
        std::memcpy(&words.back(), normal, 4);
      }
    }
    mesh->SetVertices(words, 4);
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < 10; ++y) {
      for (int x = 0; x + 1 < 10; ++x) {
        const uint16_t a = uint16_t(y * 10 + x);
        indices.insert(indices.end(), {a, uint16_t(a + 1), uint16_t(a + 10)});
      }
    }
    mesh->SetIndices16(indices);
    mesh->Upload(!keepArrays);
    return mesh;
  }
  static std::vector<bool> Marks(SurfaceMesh& mesh) {
    mesh.DownloadFromGPU(false);
    std::vector<bool> marks;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
      marks.push_back(reinterpret_cast<const int8_t*>(mesh.GetVertices() + 4 * v)[15] < 0);
    }
    mesh.FreeCpuData();
    return marks;
  }

  NQ::Shader* program_ = nullptr;
  GLuint counter_ = 0;
};

TEST_F(SurfaceMeshPaintGLTest, AStrokeMarksExactlyTheVerticesInsideItsSphereAndNegativeWUnmarks) {
  auto grid = Grid();
  grid->SetEditPending(true);
  grid->RunEditPass(*program_, glm::vec4(4.0f, 4.0f, 0.0f, 1.5f), counter_, false);
  EXPECT_FALSE(grid->IsEditPending());
  const std::vector<bool> marks = Marks(*grid);
  int inside = 0;
  for (int v = 0; v < 100; ++v) {
    const bool within = std::hypot(float(v % 10) - 4.0f, float(v / 10) - 4.0f) <= 1.5f;
    inside += within;
    EXPECT_EQ(marks[v], within) << v;
  }
  EXPECT_EQ(inside, 9);
  EXPECT_EQ(grid->GetPaintedVertexCount(), 9u);
  grid->RunEditPass(*program_, glm::vec4(4.0f, 4.0f, 0.0f, -1.0f), counter_, false);
  EXPECT_EQ(grid->GetPaintedVertexCount(), 4u);
  EXPECT_FALSE(Marks(*grid)[44]);
  grid->RunEditPass(*program_, glm::vec4(0.0f), counter_, true);
  EXPECT_EQ(grid->GetPaintedVertexCount(), 0u);
}

TEST_F(SurfaceMeshPaintGLTest, AResetWithNothingPaintedDoesNoGLWorkAndNoVerticesDispatchNothing) {
  auto grid = Grid();
  grid->SetEditPending(true);
  {
    testing_support::GLCallSpy spy;
    grid->RunEditPass(*program_, glm::vec4(0.0f), counter_, true);
    EXPECT_EQ(spy.Calls(), 0);
    EXPECT_TRUE(spy.Dispatches().empty());
  }
  EXPECT_FALSE(grid->IsEditPending());
  SurfaceMesh empty("none");
  testing_support::GLCallSpy spy;
  empty.RunEditPass(*program_, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), counter_, false);
  ASSERT_EQ(spy.Dispatches().size(), 1u);
  EXPECT_EQ(spy.Dispatches()[0], (std::vector<uint32_t>{0, 0, 0}));
}

// The pass marks the buffer's vertices only: CPU arrays that the buffers
// drew from stay as they were (a save stores them unmarked).
TEST_F(SurfaceMeshPaintGLTest, AStrokeLeavesTheCpuArraysTheBuffersDrewFromUnmarked) {
  auto grid = Grid(true);
  ASSERT_TRUE(grid->GetBuffers().SharesStores());
  const std::vector<float> before(grid->GetVertices(), grid->GetVertices() + 4 * 100);
  grid->RunEditPass(*program_, glm::vec4(4.0f, 4.0f, 0.0f, 1.5f), counter_, false);
  ASSERT_EQ(grid->GetPaintedVertexCount(), 9u);
  EXPECT_EQ(std::memcmp(before.data(), grid->GetVertices(), before.size() * sizeof(float)), 0);
  EXPECT_TRUE(Marks(*grid)[44]);
}

TEST_F(SurfaceMeshPaintGLTest, PaintedVerticesAreCutOutAfterReadingTheMeshBack) {
  auto grid = Grid();
  grid->RunEditPass(*program_, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f), counter_, false);
  ASSERT_EQ(grid->GetPaintedVertexCount(), 1u);
  grid->DownloadFromGPU(false);
  testing_support::MessageBoxRecorder boxes;
  grid->RemovePaintedVertices();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(grid->GetVertexCount(), 99);
  EXPECT_EQ(grid->GetIndexCount(), (81 - 1) * 3);
}

}  // namespace
