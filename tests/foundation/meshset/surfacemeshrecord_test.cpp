/*
 * Checks how a SurfaceMesh is stored and read back, and a few operations on a mesh in memory. The
 * storage tests build a small mesh with MakeStoredLine, write it with Save, SaveToDB or
 * StoreMetaAndBounds, fetch the record through StoredRecord and hand it to the loading
 * constructor, so a value passes through both directions before it is compared. Geometry and
 * textures go to the mesh folder, while counts, colours, boxes and transforms are looked up in the
 * database by a prefixed key. Fixture tests each get their own temporary project; ray, box, view
 * metric and paint removal tests use neither folder nor database.
 */
#include <lz4.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// One stride-4 vertex: position, normal bytes and the material byte.
void AppendStoredVertex(std::vector<float>& words, const glm::vec3& p, const int8_t normal[4]) {
  words.insert(words.end(), {p.x, p.y, p.z, 0.0f});
  // The fourth float is only room for four bytes, so they are copied over it bit for bit. The
  // address is taken after the insert, which may have moved the buffer.
  std::memcpy(&words.back(), normal, 4);
}

// `count` vertices along x with normal +z, triangles (i, i+1, i+2).
std::shared_ptr<SurfaceMesh> MakeStoredLine(const std::string& name, int count) {
  auto mesh = std::make_shared<SurfaceMesh>(name);
  std::vector<float> words;
  // The 3 is a material value that the baking test looks for again after a save and a load.
  const int8_t up[4] = {0, 0, 127, 3};
  // y alternates between 0 and 1, so the three corners of a triangle never lie on one line: the
  // first is (0,0), (1,1), (2,0).
  for (int i = 0; i < count; ++i) AppendStoredVertex(words, glm::vec3(float(i), float(i % 2), 0.0f), up);
  mesh->SetVertices(words, 4);
  std::vector<uint32_t> indices;
  // Triangles share no vertices, and one or two vertices at the end may stay unused. A count of 6
  // gives (0,1,2) and (3,4,5); a count of 65536 gives 65535 indices and leaves vertex 65535 out.
  for (int i = 0; i + 2 < count; i += 3) indices.insert(indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
  if (count <= SurfaceMesh::kMaxShortIndexVertices) {
    std::vector<uint16_t> narrow(indices.begin(), indices.end());
    mesh->SetIndices16(narrow);
  } else {
    mesh->SetIndices32(indices);
  }
  mesh->SetBoundingBox(glm::vec3(0.0f), glm::vec3(float(count - 1), 1.0f, 0.0f));
  return mesh;
}

class SurfaceMeshRecordTest : public testing::Test {
 protected:
  // The mesh folder is only named here, not created; the refused names test relies on it not
  // existing until something is stored.
  SurfaceMeshRecordTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes") {}

  MeshDataRecord StoredRecord(const std::string& name) {
    MeshDataRecord record;
    // -1 is an index width the loader refuses, as the damage table below shows. A read that fills
    // nothing in therefore cannot pass for a stored 16-bit or 32-bit record.
    record.indexSize = -1;
    MeshRecordStore(db_, meshes_).ReadGeometry(name, record);
    return record;
  }
  // Looks for the raw value without decoding it, so one helper serves keys of every value type.
  bool HasKey(const std::string& name) {
    std::string key, value;
    return db_.MakeExperimentKey(name, key) && db_.Get(key, value);
  }

  // Declared first because db_ and meshes_ are built from it. Members are destroyed in reverse, so
  // the database goes before its folder.
  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
};

TEST_F(SurfaceMeshRecordTest, AThirdPartyLz4DecoderReadsTheStoredVerticesAndIndices) {
  auto mesh = MakeStoredLine("tri", 3);
  ASSERT_TRUE(mesh->SaveToDB(db_, meshes_, glm::vec3(0.0f), glm::vec3(2.0f, 1.0f, 0.0f), glm::vec3(1, 2, 3),
                             glm::mat4(1.0f)));
  const std::string file = (meshes_ / "default" / "tri").string();
  // The script reads the file without MeshRecordStore, which pins the layout itself. Each of the
  // two blocks is a little-endian 32-bit compressed length, the LZ4 bytes, the raw size and an
  // element size: the stride in floats for vertices, the bytes per index for indices.
  const std::string script =
      "import sys,struct,lz4.block\n"
      "d=open(sys.argv[1],\"rb\").read()\n"
      "def blk(o):\n"
      "  n=struct.unpack_from(\"<i\",d,o)[0]; return d[o+4:o+4+n],o+4+n\n"
      "v,o=blk(0); vr,st=struct.unpack_from(\"<ii\",d,o); o+=8\n"
      "i,o=blk(o); ir,isz=struct.unpack_from(\"<ii\",d,o)\n"
      "print(st,isz,lz4.block.decompress(v,uncompressed_size=vr).hex(),lz4.block.decompress(i,uncompressed_size=ir).hex())\n";
  const std::string printed = testing_support::Python3Output(script, file);
  auto hex = [](const void* bytes, size_t size) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
      // Two lower-case digits per byte match what Python's hex() prints; the third char holds the
      // terminator.
      std::snprintf(digits, sizeof digits, "%02x", static_cast<const uint8_t*>(bytes)[i]);
      text += digits;
    }
    return text;
  };
  // Compared with a fresh mesh, not the saved one, so a change that saving made to its own
  // vertices would show.
  auto reference = MakeStoredLine("tri", 3);
  const uint16_t indices[3] = {0, 1, 2};
  // Stride 4 and 2-byte indices, then 48 bytes (3 vertices of 4 floats) and 6 bytes (3 indices of
  // 2).
  EXPECT_EQ(printed, "4 2 " + hex(reference->GetVertices(), 48) + " " + hex(indices, 6) + "\n");
}

TEST_F(SurfaceMeshRecordTest, TheIndexWidthFollowsTheVertexCountAndTheMeshReadsBack) {
  // The two sides of the width limit. Indices up to 65535 would still fit 16 bits with 65536
  // vertices, yet that count already has to be stored with 4 bytes per index.
  for (const int count : {65535, 65536}) {
    SCOPED_TRACE(count);
    const std::string name = "m" + std::to_string(count);
    ASSERT_TRUE(MakeStoredLine(name, count)->Save(db_, meshes_, glm::vec3(5.0f), glm::mat4(1.0f)));
    const MeshDataRecord record = StoredRecord(name);
    EXPECT_EQ(record.indexSize, count <= 65535 ? 2 : 4);
    const bool cancel = false;
    SurfaceMesh loaded(record, name, cancel);
    ASSERT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.GetVertexCount(), count);
    // Integer division drops the incomplete triangle: both counts give 21845 triangles, 65535
    // indices.
    EXPECT_EQ(loaded.GetIndexCount(), count / 3 * 3);
    // The x of the last vertex equals its number, so a block that lost its end would be noticed.
    // Floats hold whole numbers of this size exactly.
    EXPECT_EQ(loaded.GetVertices()[4 * (count - 1)], float(count - 1));
    EXPECT_EQ(db_.GetExperimentValue("meshMeta::" + name, glm::ivec2(0)), glm::ivec2(count, count / 3));
    EXPECT_EQ(db_.GetExperimentVec3OrDefault("meshColors::" + name, glm::vec3(0.0f)), glm::vec3(5.0f));
  }
}

TEST_F(SurfaceMeshRecordTest, OnlyATransformThatIsNotTheIdentityIsStored) {
  auto mesh = MakeStoredLine("kept", 3);
  ASSERT_TRUE(mesh->Save(db_, meshes_, glm::vec3(1.0f), glm::mat4(1.0f)));
  EXPECT_FALSE(HasKey("meshTransform::kept"));
  glm::mat4 nudged(1.0f);
  // One off-diagonal element is enough to count as a transform; the diagonal and the translation
  // are still those of the identity.
  nudged[2][1] = 0.5f;
  mesh->SetTransform(nudged);
  ASSERT_TRUE(mesh->Save(db_, meshes_, glm::vec3(1.0f), glm::mat4(1.0f)));
  // The fallback is the identity, so a key that was not written fails the comparison.
  EXPECT_EQ(db_.GetExperimentValue("meshTransform::kept", glm::mat4(1.0f)), nudged);
}

TEST_F(SurfaceMeshRecordTest, BakingMovesTheStoredVerticesAndBoxButNotTheBoxInMemory) {
  auto mesh = MakeStoredLine("baked", 3);
  glm::mat4 bake(1.0f);
  // glm matrices are indexed by column, so bake[0] and bake[2] are the images of the x and z axes
  // and bake[3] is the translation. y keeps its direction.
  bake[3] = glm::vec4(10.0f, 0.0f, 0.0f, 1.0f);
  bake[0] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);  // x goes to z
  bake[2] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);  // z goes to -x
  ASSERT_TRUE(mesh->Save(db_, meshes_, glm::vec3(1.0f), bake));
  const MeshDataRecord record = StoredRecord("baked");
  // The box corners (0,0,0) and (2,1,0) go through the bake to (10,0,0) and (10,1,2).
  EXPECT_EQ(record.bounds.first, glm::vec3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(record.bounds.second, glm::vec3(10.0f, 1.0f, 2.0f));
  const bool cancel = false;
  SurfaceMesh loaded(record, "baked", cancel);
  ASSERT_TRUE(loaded.IsLoaded());
  // Vertex 2 starts at float 8 and its normal bytes sit in float 11. The position (2,0,0) becomes
  // (10,0,2). The normal +z turns to -x without the translation, and the material byte 3 is
  // carried along unchanged.
  const int8_t* normal = reinterpret_cast<const int8_t*>(loaded.GetVertices() + 4 * 2 + 3);
  EXPECT_EQ(glm::vec3(loaded.GetVertices()[8], loaded.GetVertices()[9], loaded.GetVertices()[10]),
            glm::vec3(10.0f, 0.0f, 2.0f));
  EXPECT_EQ(int(normal[0]), -127);
  EXPECT_EQ(int(normal[2]), 0);
  EXPECT_EQ(int(normal[3]), 3);
  glm::vec3 min, max;
  // The bake applies to what is written only: the mesh in memory keeps its box and its vertex at x
  // = 2.
  mesh->GetBoundingBox(min, max);
  EXPECT_EQ(max, glm::vec3(2.0f, 1.0f, 0.0f));
  EXPECT_EQ(mesh->GetVertices()[8], 2.0f);
}

TEST_F(SurfaceMeshRecordTest, StoringNoVerticesWritesTheEmptyBox) {
  SurfaceMesh mesh(0, "empty", 0);
  std::vector<uint16_t> none;
  mesh.SetIndices16(none);
  ASSERT_TRUE(mesh.StoreMetaAndBounds(db_, meshes_, {}, {}, {}, {}));
  const auto box = db_.GetExperimentValue("meshBoundingBoxes::empty", NQSerialisation::Box{});
  // The stored empty box is inverted, its minimum above its maximum. Its numbers differ from the
  // box that RemovePaintedVertices leaves in memory, which uses the float limits.
  EXPECT_EQ(box.first, glm::vec3(1.0e12f));
  EXPECT_EQ(box.second, glm::vec3(-1.0e24f));
  EXPECT_FALSE(HasKey("meshColors::empty"));
}

TEST_F(SurfaceMeshRecordTest, StoringSeparateArraysInterleavesThemWithAreaWeightedNormals) {
  SurfaceMesh mesh(0, "parts", 0);
  // Gives the mesh three vertices at stride 4. The zeros themselves are not what gets stored;
  // positions and normals come from the arrays passed below.
  std::vector<float> placeholder(4 * 3, 0.0f);
  mesh.SetVertices(placeholder, 4);
  std::vector<uint16_t> triangle = {0, 1, 2};
  mesh.SetIndices16(triangle);
  // Near the float range the face's cross product is beyond it; its
  // direction is still the face's.
  for (const float scale : {1.0f, 3.0e38f}) {
    SCOPED_TRACE(scale);
    // a - b is (0,-s,0) and a - c is (-s,0,0), so the cross product is (0,0,-s*s). For s = 3e38
    // that is 9e76, far beyond the float limit of about 3.4e38, and the normal must still come out
    // as -127 in z.
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {0, scale, 0}, {scale, 0, 0}};
    ASSERT_TRUE(mesh.StoreMetaAndBounds(db_, meshes_, positions, {}, {}, {7, 8, 9}));
    const bool cancel = false;
    SurfaceMesh loaded(StoredRecord("parts"), "parts", cancel);
    ASSERT_TRUE(loaded.IsLoaded());
    // Float 7 holds the packed bytes of vertex 1, whose material in {7, 8, 9} is 8.
    const int8_t* packed = reinterpret_cast<const int8_t*>(loaded.GetVertices() + 4 + 3);
    // (a - b) x (a - c) of this triangle points along -z.
    EXPECT_EQ(glm::ivec4(packed[0], packed[1], packed[2], packed[3]), glm::ivec4(0, 0, -127, 8));
    EXPECT_EQ(db_.GetExperimentValue("meshMeta::parts", glm::ivec2(0)), glm::ivec2(3, 1));
  }
}

TEST_F(SurfaceMeshRecordTest, ColoursAndUvsAreStoredAtStrideSevenWithTheMaterialByteTwice) {
  // The importers' mesh carries the colour and uv flags of a stride-7
  // record; its stored vertices are rebuilt from the separate arrays.
  std::vector<float> seven(7 * 3, 0.0f);
  {
    MeshDataRecord record;
    // 84 bytes are 3 vertices of 7 floats. An output buffer of LZ4_compressBound size is large
    // enough for any input of that length, so the call's result can be used directly as the
    // block's size.
    std::vector<char> vertices(size_t(LZ4_compressBound(84)));
    vertices.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(seven.data()), vertices.data(), 84,
                                                int(vertices.size()))));
    const uint16_t corners[3] = {0, 1, 2};
    std::vector<char> indices(size_t(LZ4_compressBound(6)));
    indices.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(corners), indices.data(), 6,
                                               int(indices.size()))));
    record = MeshDataRecord{vertices, 84, 7, indices, 6, 2, {glm::vec3(0.0f), glm::vec3(1.0f)}};
    const bool cancel = false;
    SurfaceMesh loaded(record, "dressed", cancel);
    ASSERT_TRUE(loaded.HasColors());
    ASSERT_TRUE(loaded.HasTextureCoordinates());
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<uint8_t> colours = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<float> uvs = {0.0f, 0.5f, 1.0f, 0.25f, 0.75f, 1.0f};
    ASSERT_TRUE(loaded.StoreMetaAndBounds(db_, meshes_, positions, colours, uvs, {}));
  }
  const MeshDataRecord stored = StoredRecord("dressed");
  ASSERT_EQ(stored.vertexStride, 7);
  const bool cancel = false;
  SurfaceMesh back(stored, "dressed", cancel);
  ASSERT_TRUE(back.IsLoaded());
  const uint8_t* second = reinterpret_cast<const uint8_t*>(back.GetVertices() + 7);
  // In a 28-byte vertex the position takes bytes 0 to 11, the normal and material 12 to 15, the
  // colour 16 to 19 and the uv 20 to 27. Vertex 1 has the colour 40, 50, 60; its fourth colour
  // byte is 0 because no materials were passed.
  EXPECT_EQ(std::vector<uint8_t>(second + 16, second + 20), (std::vector<uint8_t>{40, 50, 60, 0}));
  float uv[2];
  std::memcpy(uv, second + 20, 8);
  EXPECT_EQ(uv[0], 1.0f);
  EXPECT_EQ(uv[1], 0.25f);
  // The box is computed from the new positions: the record the mesh was loaded from had its
  // maximum at z = 1.
  EXPECT_EQ(stored.bounds.second, glm::vec3(1.0f, 1.0f, 0.0f));
}

TEST(SurfaceMeshViewTest, RaysBoxesAndViewMetricsUseTheCollisionMeshAndTheBox) {
  auto mesh = MakeStoredLine("view", 3);
  mesh->SetBoundingBox(glm::vec3(0.0f), glm::vec3(2.0f, 1.0f, 0.0f));
  mesh->BuildCollisionMesh(false);
  // The ray starts 5 above the triangle (0,0), (1,1), (2,0) and meets it inside. A miss returns
  // the largest float, so callers can take the minimum over several meshes.
  EXPECT_FLOAT_EQ(mesh->IntersectRay(glm::vec3(1.0f, 0.5f, 5.0f), glm::vec3(0.0f, 0.0f, -1.0f)), 5.0f);
  EXPECT_EQ(mesh->IntersectRay(glm::vec3(9.0f, 9.0f, 5.0f), glm::vec3(0.0f, 0.0f, -1.0f)), 3.4028235e38f);
  EXPECT_FALSE(mesh->IsDisjointFromBox(glm::vec3(0.9f, 0.4f, -1.0f), glm::vec3(1.1f, 0.6f, 1.0f)));
  EXPECT_TRUE(mesh->IsDisjointFromBox(glm::vec3(5.0f), glm::vec3(6.0f)));
  glm::mat4 model(1.0f);
  model[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);  // x goes to y
  model[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  model[3] = glm::vec4(10.0f, 0.0f, 0.0f, 1.0f);
  mesh->UpdateViewMetrics(glm::vec3(1.0f, 4.0f, 0.0f), model);
  // The eye is taken in the mesh's own space, not moved by the model matrix: the box centre is (1,
  // 0.5, 0), 3.5 below the eye at y = 4, and the top of the box at y = 1 is 3 below it.
  EXPECT_FLOAT_EQ(mesh->GetCentreDistanceSquared(), 0.0f + 3.5f * 3.5f);
  EXPECT_FLOAT_EQ(mesh->GetBoxDistanceSquared(), 3.0f * 3.0f);
  glm::vec3 min, max;
  mesh->GetWorldBoundingBox(min, max);
  // Only the world box goes through the matrix: x becomes 10 - y, from 9 to 10, and y becomes the
  // old x, from 0 to 2.
  EXPECT_EQ(min, glm::vec3(9.0f, 0.0f, 0.0f));
  EXPECT_EQ(max, glm::vec3(10.0f, 2.0f, 0.0f));
}

TEST_F(SurfaceMeshRecordTest, ATextureThatDoesNotShrinkIsStoredRaw) {
  Raster noise = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(16, 16, 1));
  uint32_t state = 12345;
  for (uint64_t i = 0; i < noise.GetLength(); ++i) {
    state = state * 1664525u + 1013904223u;
    // A fixed seed gives the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods, which a compressor could exploit.
    noise.GetData()[i] = uint8_t(state >> 24);
  }
  SurfaceMesh mesh("rough.obj");
  testing_support::LogCapture log;
  ASSERT_TRUE(mesh.SaveMaterials(noise, db_, meshes_));
  EXPECT_TRUE(log.Contains("Compression not required"));
  MeshTextureRecord record;
  ASSERT_TRUE(MeshRecordStore(db_, meshes_).ReadMaterial("rough.obj", record));
  // The material file takes the mesh name with its extension replaced.
  EXPECT_TRUE(NQ::FileSystem::IsFile(meshes_ / "default" / "rough.mtl", NQ::Location::WorkingDir));
  int32_t header[2];
  std::memcpy(header, record.packedData.data(), 8);
  // -1 in place of a compressed size marks raw data; the second number is the raw length, 16 x 16
  // pixels x 3 bytes = 768, and the pixels follow at byte 8.
  EXPECT_EQ(header[0], -1);
  EXPECT_EQ(header[1], 768);
  EXPECT_EQ(std::memcmp(record.packedData.data() + 8, noise.GetData(), 768), 0);
  EXPECT_EQ(record.size, glm::ivec3(16, 16, 1));
}

// The stored header holds the texture's length as 32 bits: a longer one
// would be cut (2^32 + 4096 bytes would store 4096) or wrap negative.
TEST_F(SurfaceMeshRecordTest, ATextureLongerThanTheHeaderHoldsIsRefusedWithoutWriting) {
  // One byte per voxel: 4096 x 4096 x 128 is 2^31, one more than a signed 32-bit number holds. The
  // second size is 2^32 + 4096, which would be cut to a plausible positive 4096, so looking for a
  // negative length is not enough.
  for (const glm::ivec3& size : {glm::ivec3(4096, 4096, 128), glm::ivec3(4096, 1048577, 1)}) {
    SCOPED_TRACE(size.y);
    // Mapped and sparse: only the pages read take memory.
    const Raster huge = Raster::ConstructEmptyFileMapped(Raster::R8, size);
    ASSERT_TRUE(huge.Valid());
    SurfaceMesh mesh("huge.obj");
    testing_support::LogCapture log;
    EXPECT_FALSE(mesh.SaveMaterials(huge, db_, meshes_));
    EXPECT_TRUE(log.Contains("too large to store"));
    MeshTextureRecord record;
    EXPECT_FALSE(MeshRecordStore(db_, meshes_).ReadMaterial("huge.obj", record));
  }
}

TEST_F(SurfaceMeshRecordTest, NamesThatAreNotPlainFileNamesAreRefusedWithoutWriting) {
  // The length is given for "n\0l" because the literal alone would end at the zero and make the
  // valid name "n". 237 characters is one more than the longest accepted name, which the last line
  // of the test saves.
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                 std::string("a\\b"), std::string("c:d"), std::string("n\0l", 3),
                                 std::string(237, 'n')}) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    auto mesh = MakeStoredLine(name, 3);
    EXPECT_FALSE(mesh->Save(db_, meshes_, glm::vec3(1.0f), glm::mat4(1.0f)));
    EXPECT_FALSE(mesh->SaveMaterials(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1)), db_, meshes_));
    EXPECT_TRUE(log.Contains("not a plain file name"));
  }
  std::vector<std::pair<std::string, NQSerialisation::Box>> boxes;
  db_.GetExperimentRecordsWithPrefix("meshBoundingBoxes::", boxes);
  EXPECT_TRUE(boxes.empty());
  // Not even the folder may appear, so the name has to be checked before any directory is created.
  EXPECT_FALSE(NQ::FileSystem::IsDirectory(meshes_, NQ::Location::WorkingDir));
  EXPECT_TRUE(MakeStoredLine(std::string(236, 'n'), 3)->Save(db_, meshes_, glm::vec3(1.0f), glm::mat4(1.0f)));
}

// Damaged records of a 3-vertex mesh and the check each must fail.
TEST_F(SurfaceMeshRecordTest, ADamagedRecordIsRefusedBeforeAnythingIsDecodedPastItsBuffers) {
  ASSERT_TRUE(MakeStoredLine("good", 3)->Save(db_, meshes_, glm::vec3(1.0f), glm::mat4(1.0f)));
  const MeshDataRecord good = StoredRecord("good");
  struct Damage {
    const char* what;
    // A plain function pointer suffices because none of the lambdas captures anything.
    void (*apply)(MeshDataRecord&);
  };
  // The undamaged record has 48 vertex bytes at stride 4 and 6 index bytes at width 2. 44 bytes
  // are not a multiple of the 16-byte vertex; 4800 bytes are 300 whole vertices, but the block
  // decodes to only 48 bytes.
  const Damage damages[] = {
      {"stride 3", [](MeshDataRecord& r) { r.vertexStride = 3; }},
      {"stride 8", [](MeshDataRecord& r) { r.vertexStride = 8; }},
      {"vertex bytes not a whole vertex", [](MeshDataRecord& r) { r.vertexByteCount = 44; }},
      {"vertex bytes larger than the block", [](MeshDataRecord& r) { r.vertexByteCount = 4800; }},
      {"odd index bytes", [](MeshDataRecord& r) { r.indexByteCount = 5; }},
      {"32-bit indices for 3 vertices", [](MeshDataRecord& r) { r.indexSize = 4; }},
      {"index element size -1", [](MeshDataRecord& r) { r.indexSize = -1; }},
      {"truncated vertex block", [](MeshDataRecord& r) { r.vertexData.resize(r.vertexData.size() / 2); }},
      {"a raw size no block of this length decodes to",
       [](MeshDataRecord& r) {
         // 28,000,000 bytes are a million whole vertices at stride 7, and 4-byte indices suit that
         // count, so those rules hold. An LZ4 block expands about 255 times at most, so a block of
         // a few dozen bytes cannot hold this much.
         r.vertexByteCount = 28 * 1000 * 1000;
         r.vertexStride = 7;
         r.indexSize = 4;
         r.indexByteCount = 4;
       }},
      {"an index past the vertices",
       [](MeshDataRecord& r) {
         // Vertices run from 0 to 2. The indices are compressed again so that the block itself
         // decodes and only the value 3 is wrong.
         const uint16_t far[3] = {0, 1, 3};
         r.indexData.assign(size_t(LZ4_compressBound(6)), 0);
         r.indexData.resize(size_t(LZ4_compress_default(reinterpret_cast<const char*>(far), r.indexData.data(), 6,
                                                        int(r.indexData.size()))));
       }},
  };
  const bool cancel = false;
  // The undamaged record must load, otherwise the refusals below would prove nothing.
  EXPECT_TRUE(SurfaceMesh(good, "good", cancel).IsLoaded());
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // A fresh copy for each case, so damages do not add up.
    MeshDataRecord record = good;
    damage.apply(record);
    testing_support::LogCapture log;
    SurfaceMesh mesh(record, "good", cancel);
    EXPECT_FALSE(mesh.IsLoaded());
    EXPECT_EQ(mesh.GetVertices(), nullptr);
    EXPECT_EQ(mesh.GetCollisionMesh(), nullptr);
    EXPECT_TRUE(log.Contains("good"));
  }
}

// Marks the vertices in `marked` painted (bit 7 of the material byte).
void MarkPainted(SurfaceMesh& mesh, const std::vector<int>& marked) {
  // Byte 15 is the last byte of the fourth float. Setting bit 7 with an OR keeps the material in
  // the lower bits: 3 becomes 0x83.
  for (const int v : marked) reinterpret_cast<int8_t*>(mesh.GetVertices() + size_t(v) * mesh.GetStride())[15] |= -128;
}

TEST(SurfaceMeshPaintRemovalTest, ATriangleWithOneMarkedVertexGoesAndItsOtherVerticesStay) {
  auto mesh = MakeStoredLine("cut", 6);
  MarkPainted(*mesh, {1});
  // The GPU counter never ran, so it disagrees with the marks: reported,
  // and the removal goes by the marks.
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  mesh->RemovePaintedVertices();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // The message gives the count of marks first, then the GPU's count.
  EXPECT_NE(boxes.Boxes()[0].text.find("Raw buffer size is wrong. 1, 0"), std::string::npos);
  EXPECT_EQ(mesh->GetVertexCount(), 5);
  ASSERT_EQ(mesh->GetIndexCount(), 3);
  ASSERT_NE(mesh->GetIndices16(), nullptr);
  // Triangle (0,1,2) goes with its marked corner. Vertices 0, 2, 3, 4, 5 are renumbered 0 to 4, so
  // (3,4,5) becomes (2,3,4); vertex 0 stays although no triangle uses it any more.
  EXPECT_EQ(std::vector<uint16_t>(mesh->GetIndices16(), mesh->GetIndices16() + 3), (std::vector<uint16_t>{2, 3, 4}));
  EXPECT_EQ(mesh->GetVertices()[4 * 1], 2.0f);  // old vertex 2 moved down
  EXPECT_EQ(mesh->GetPaintedVertexCount(), 0u);
}

TEST(SurfaceMeshPaintRemovalTest, A32BitMeshKeepingFewVerticesBecomes16BitAndAllMarkedLeavesAnEmptyBox) {
  auto wide = MakeStoredLine("wide", 65537);
  ASSERT_NE(wide->GetIndices32(), nullptr);
  // With 65537 vertices the last triangle ends at vertex 65534, so these two belong to none.
  // Removing them keeps all 65535 indices and brings the vertex count down to the 16-bit limit.
  const std::vector<int> marked = {65535, 65536};
  MarkPainted(*wide, marked);
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  wide->RemovePaintedVertices();
  EXPECT_EQ(wide->GetVertexCount(), 65535);
  ASSERT_NE(wide->GetIndices16(), nullptr);
  EXPECT_EQ(wide->GetIndices32(), nullptr);
  ASSERT_EQ(wide->GetIndexCount(), 65535);
  EXPECT_EQ(wide->GetIndices16()[65534], 65534);

  auto all = MakeStoredLine("all", 3);
  MarkPainted(*all, {0, 1, 2});
  all->RemovePaintedVertices();
  EXPECT_EQ(all->GetVertexCount(), 0);
  EXPECT_EQ(all->GetIndexCount(), 0);
  glm::vec3 min, max;
  all->GetBoundingBox(min, max);
  // With no vertices left the box is inverted at the float limits, so any point later added by
  // minimum and maximum would replace both corners.
  EXPECT_EQ(min, glm::vec3(3.4028235e38f));
  EXPECT_EQ(max, glm::vec3(-3.4028235e38f));
}

}  // namespace
