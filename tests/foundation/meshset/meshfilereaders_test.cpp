// The mesh file readers against files written by other programs (Debian's
// assimp-testmodels, ImageMagick, python3) and small hostile files.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "foundation/meshset/glbreader.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/logcapture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

const std::string kReaderModels = "/usr/share/assimp/models/";

class MeshFileReaderTest : public testing::Test {
 protected:
  MeshFileReaderTest() : db_(ProjectIO::DBAccessor::Create(folder_ / "p.vqg")), meshes_(folder_ / "p_meshes") {}

  void ReadObj(const std::string& name, const std::string& path) {
    SurfaceMesh mesh(name);
    ObjReader(mesh, db_, meshes_).Read(path);
  }
  void ReadGlb(const std::string& name, const std::string& path) {
    SurfaceMesh mesh(name);
    GlbReader(mesh, db_, meshes_).Read(path);
  }
  bool LoadImages(const std::vector<std::string>& images) {
    SurfaceMesh mesh("m");
    return MaterialTextureImages(mesh, db_, meshes_).Load(images);
  }
  // (vertices, triangles) of the stored meta; (0, 0) when none.
  glm::ivec2 Meta(const std::string& name) const {
    return db_.GetExperimentValue("meshMeta::" + name, glm::ivec2(0));
  }
  std::unique_ptr<SurfaceMesh> Stored(const std::string& name) const {
    MeshDataRecord record;
    record.indexSize = -1;
    if (!MeshRecordStore(db_, meshes_).ReadGeometry(name, record)) return nullptr;
    const bool keepGoing = false;
    return std::make_unique<SurfaceMesh>(record, name, keepGoing);
  }
  MeshTextureRecord Texture(const std::string& name) const {
    MeshTextureRecord record;
    MeshRecordStore(db_, meshes_).ReadMaterial(name, record);
    return record;
  }
  std::string Image(const std::string& name, const std::string& spec) const {
    const std::string path = (folder_ / name).string();
    testing_support::CommandOutput("/usr/bin/convert -size " + spec + " " + path);
    return path;
  }

  testing_support::TempFolder folder_;
  ProjectIO::DBAccessor db_;
  boost::filesystem::path meshes_;
  testing_support::LogCapture log_;
};

TEST_F(MeshFileReaderTest, ObjFilesOfOtherProgramsKeepTheirMaterialsColoursAndCounts) {
  ReadObj("spider.obj", kReaderModels + "OBJ/spider.obj");
  EXPECT_TRUE(log_.Contains("Has 5 materials."));
  int found = 0;
  for (const std::string& call : log_.Calls()) {
    found += call.rfind("Image file ./", 0) == 0 && call.find(" found") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(found, 5);
  EXPECT_EQ(Meta("spider.obj").y, 1368);
  const MeshTextureRecord spider = Texture("spider.obj");
  EXPECT_EQ(spider.size, glm::ivec3(768, 768, 5));

  ReadObj("cube.obj", kReaderModels + "OBJ/cube_with_vertexcolors.obj");
  EXPECT_TRUE(log_.Contains("Has 0 materials."));
  EXPECT_EQ(Meta("cube.obj"), glm::ivec2(24, 12));
  const auto cube = Stored("cube.obj");
  ASSERT_TRUE(cube && cube->IsLoaded());
  ASSERT_EQ(cube->GetStride(), 5);
  uint8_t rgb[4];
  std::memcpy(rgb, cube->GetVertices() + 4, 4);
  EXPECT_EQ(glm::ivec3(rgb[0], rgb[1], rgb[2]), glm::ivec3(123, 109, 120));

  ReadObj("bad.obj", kReaderModels + "invalid/malformed.obj");
  EXPECT_TRUE(log_.Contains("Error reading OBJ file"));
}

struct ObjReadCase {
  const char* what;
  const char* obj;
  const char* mtl;
  glm::ivec2 meta;
  int stride;
  // First vertex's colour bytes (stride 5) and material byte.
  glm::ivec3 colour;
  int material;
};

TEST_F(MeshFileReaderTest, ObjVerticesFollowTheColourAndMaterialRules) {
  const ObjReadCase cases[] = {
      {"integer colours are bytes", "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n", nullptr, {3, 1}, 5,
       {1, 0, 0}, 0},
      {"real colours are x 255", "v 0 0 0 1.0 0.5 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n", nullptr, {3, 1}, 5,
       {255, 127, 0}, 0},
      {"colours on some lines only are dropped", "v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr, {3, 1}, 4,
       {0, 0, 0}, 0},
      {"a triangle without material gets layer 0, not the paint mark",
       "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nusemtl b\nf 2 4 3\n",
       "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n", {4, 2}, 4, {0, 0, 0}, 0},
      {"two objects join, the second shifted", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\no b\nv 0 0 1\nv 1 0 1\n"
       "v 0 1 1\nv 1 1 1\nf 4 5 6\nf 5 7 6\n", nullptr, {7, 3}, 4, {0, 0, 0}, 0},
  };
  for (const ObjReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.WriteFile("t.obj", c.obj);
    if (c.mtl) folder_.WriteFile("m.mtl", c.mtl);
    ReadObj("t.obj", (folder_ / "t.obj").string());
    EXPECT_EQ(Meta("t.obj"), c.meta);
    const auto mesh = Stored("t.obj");
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    ASSERT_EQ(mesh->GetStride(), c.stride);
    int8_t packed[4];
    std::memcpy(packed, mesh->GetVertices() + 3, 4);
    EXPECT_EQ(packed[3], c.material);
    if (c.stride == 5) {
      uint8_t rgb[4];
      std::memcpy(rgb, mesh->GetVertices() + 4, 4);
      EXPECT_EQ(glm::ivec3(rgb[0], rgb[1], rgb[2]), c.colour);
    }
  }
}

TEST_F(MeshFileReaderTest, AnObjMaterialWhoseImageIsMissingKeepsItsLayer) {
  Image("b.png", "8x8 xc:blue");
  folder_.WriteFile("t.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n");
  folder_.WriteFile("m.mtl", "newmtl a\nmap_Kd gone.png\nnewmtl b\nmap_Kd -s 1 1 1 .\\b.png\n");
  ReadObj("t.obj", (folder_ / "t.obj").string());
  EXPECT_TRUE(log_.Contains("Image file ./b.png found"));
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(8, 8, 2));
}

struct TextureStackCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> images;  // name, convert arguments ("" for an empty entry)
  glm::ivec3 size;
  bool stored;
  const char* logged;
};

TEST_F(MeshFileReaderTest, MaterialImagesStackToTheLargestSize) {
  const TextureStackCase cases[] = {
      {"one image keeps its size", {{"a.png", "100x50 xc:red"}}, {100, 50, 1}, true, "Image file a.png decoded"},
      {"a png and a jpeg", {{"a.png", "100x50 xc:red"}, {"b.jpg", "30x70 xc:green"}}, {100, 70, 2}, true,
       "material texture images combined"},
      {"the width rounds up to a multiple of 4", {{"a.png", "30x70 xc:red"}, {"b.png", "10x10 xc:red"}}, {32, 70, 2},
       true, nullptr},
      {"an empty entry keeps layer 0", {{"", ""}, {"a.png", "16x16 xc:white"}}, {16, 16, 2}, true, nullptr},
      {"an upper-case extension decodes", {{"A.PNG", "4x4 xc:red"}}, {4, 4, 1}, true, nullptr},
      {"another kind of image stops silently", {{"a.bmp", "4x4 xc:red"}, {"b.png", "4x4 xc:red"}}, {0, 0, 0}, false,
       nullptr},
      {"nothing to decode", {{"", ""}, {"", ""}}, {0, 0, 0}, false, "Image files not found, aborting"},
  };
  for (const TextureStackCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("m");
    std::vector<std::string> list;
    for (const auto& [name, spec] : c.images) list.push_back(*name ? Image(name, spec) : std::string());
    const size_t before = log_.Calls().size();
    EXPECT_EQ(LoadImages(list), c.stored);
    const MeshTextureRecord record = Texture("m");
    EXPECT_EQ(record.size, c.size);
    if (c.logged) {
      EXPECT_TRUE(log_.Contains(c.logged));
    }
    if (!c.stored && !c.logged) {
      EXPECT_EQ(log_.Calls().size(), before);
    }
  }
}

TEST_F(MeshFileReaderTest, GlbFilesOfOtherProgramsImportTheirFirstPrimitives) {
  ReadGlb("box.glb", kReaderModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  EXPECT_EQ(Meta("box.glb"), glm::ivec2(24, 12));
  const MeshTextureRecord box = Texture("box.glb");
  EXPECT_EQ(box.size, glm::ivec3(212, 211, 1));
  EXPECT_EQ(box.dataType, Raster::RGBA8);
  const auto stored = Stored("box.glb");
  ASSERT_TRUE(stored && stored->GetStride() == 6);

  ReadGlb("engine.glb", kReaderModels + "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
  EXPECT_EQ(Meta("engine.glb"), glm::ivec2(53068, 71356));
  const auto engine = Stored("engine.glb");
  ASSERT_TRUE(engine && engine->IsLoaded());
  EXPECT_NE(engine->GetIndices16(), nullptr);
}

TEST_F(MeshFileReaderTest, GltfpackOutputImportsUnlessItIsQuantized) {
  // gltfpack cannot follow the "\\" of spider.mtl: a copy names the images
  // with "/".
  for (const char* file : {"spider.obj", "wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
                           "engineflare1.jpg"}) {
    boost::filesystem::copy_file(kReaderModels + "OBJ/" + file, folder_ / file);
  }
  std::string mtl = testing_support::CommandOutput("cat " + kReaderModels + "OBJ/spider.mtl");
  std::replace(mtl.begin(), mtl.end(), '\\', '/');
  folder_.WriteFile("spider.mtl", mtl);
  const std::string obj = (folder_ / "spider.obj").string();
  testing_support::CommandOutput("/usr/bin/gltfpack -i " + obj + " -o " + (folder_ / "plain.glb").string() +
                                 " -noq -te 2>&1");
  testing_support::CommandOutput("/usr/bin/gltfpack -i " + obj + " -o " + (folder_ / "packed.glb").string() +
                                 " -te 2>&1");
  // gltfpack merges the objects into one mesh of several primitives, of
  // which the first is read; the file's own JSON says how many triangles
  // that is.
  const std::string firstTriangles = testing_support::Python3Output(
      "import sys,struct,json\n"
      "d=open(sys.argv[1],\"rb\").read(); g=json.loads(d[20:20+struct.unpack_from(\"<I\",d,12)[0]])\n"
      "print(sum(g[\"accessors\"][m[\"primitives\"][0][\"indices\"]][\"count\"]//3 for m in g[\"meshes\"]))\n",
      (folder_ / "plain.glb").string());
  ReadGlb("plain.glb", (folder_ / "plain.glb").string());
  EXPECT_EQ(std::to_string(Meta("plain.glb").y) + "\n", firstTriangles);
  EXPECT_EQ(Texture("plain.glb").size, glm::ivec3(768, 768, 5));
  ReadGlb("packed.glb", (folder_ / "packed.glb").string());
  EXPECT_TRUE(log_.Contains("Failed reading GLB file: packed.glb ; "));
  EXPECT_EQ(Meta("packed.glb"), glm::ivec2(0));
}

// A one-mesh GLB written by python: positions interleaved with a padding
// float (stride 16), the given indices and index component type.
std::string WriteTestGlb(const testing_support::TempFolder& folder, const std::string& indices, int componentType,
                         const std::string& extra) {
  const std::string path = (folder / "t.glb").string();
  const std::string script =
      "import sys,json,struct\n"
      "idx=[" + indices + "]\n"
      "pos=[(0,0,0),(1,0,0),(0,1,0),(1,1,0)]\n"
      "vb=b\"\".join(struct.pack(\"<4f\",*p,9.0) for p in pos)\n"
      "fmt={5121:\"B\",5123:\"H\",5125:\"I\"}[" + std::to_string(componentType) + "]\n"
      "ib=struct.pack(\"<\"+fmt*len(idx),*idx)\n"
      "ib+=b\"\\0\"*((-len(ib))%4)\n"
      "binary=vb+ib\n"
      "g={\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
      "\"buffers\":[{\"byteLength\":len(binary)}],"
      "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":len(vb),\"byteStride\":16},"
      "{\"buffer\":0,\"byteOffset\":len(vb),\"byteLength\":len(ib)}],"
      "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"},"
      "{\"bufferView\":1,\"componentType\":" + std::to_string(componentType) + ",\"count\":len(idx),\"type\":\"SCALAR\"}],"
      "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}]}\n" + extra +
      "j=json.dumps(g).encode(); j+=b\" \"*((-len(j))%4)\n"
      "out=struct.pack(\"<III\",0x46546C67,2,12+8+len(j)+8+len(binary))+struct.pack(\"<II\",len(j),0x4E4F534A)+j"
      "+struct.pack(\"<II\",len(binary),0x004E4942)+binary\n"
      "open(sys.argv[1],\"wb\").write(out)\n";
  testing_support::Python3Output(script, path);
  return path;
}

TEST_F(MeshFileReaderTest, GlbAccessorsAreCheckedBeforeAnythingIsRead) {
  struct GlbCase {
    const char* what;
    const char* indices;
    int componentType;
    const char* extra;
    bool stored;
  };
  const GlbCase cases[] = {
      {"a strided position view reads element by element", "0,1,2,1,3,2", 5123, "", true},
      {"byte indices", "0,1,2", 5121, "", true},
      {"an index beyond the positions", "0,1,7", 5123, "", false},
      {"a range beyond its view", "0,1,2", 5123, "g[\"accessors\"][0][\"count\"]=40\n", false},
      {"quantized positions", "0,1,2", 5123, "g[\"accessors\"][0][\"componentType\"]=5122\n", false},
      {"a mesh without primitives", "0,1,2", 5123, "g[\"meshes\"][0][\"primitives\"]=[]\n", false},
      {"a negative accessor", "0,1,2", 5123, "g[\"meshes\"][0][\"primitives\"][0][\"attributes\"][\"TEXCOORD_0\"]=-1\n",
       false},
  };
  for (const GlbCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("t.glb");
    ReadGlb("t.glb", WriteTestGlb(folder_, c.indices, c.componentType, c.extra));
    EXPECT_EQ(Meta("t.glb").x != 0, c.stored);
    if (!c.stored) {
      EXPECT_TRUE(log_.Contains("Failed reading GLB file: t.glb ; "));
      continue;
    }
    const auto mesh = Stored("t.glb");
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    EXPECT_EQ(mesh->GetVertices()[mesh->GetStride() * 3], 1.0f);      // x of (1, 1, 0), not the padding 9
    EXPECT_EQ(mesh->GetVertices()[mesh->GetStride() * 3 + 1], 1.0f);
  }
}

}  // namespace
