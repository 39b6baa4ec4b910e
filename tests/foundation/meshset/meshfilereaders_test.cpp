// The mesh file readers against files written by other programs (Debian's
// assimp-testmodels, ImageMagick, python3, and the FBX and STEP fixtures
// that Blender, gmsh and occt-draw wrote) and small hostile files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/geometric.hpp>

#include "foundation/meshset/fbxreader.h"
#include "foundation/meshset/glbreader.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/ngmeshreader.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/stepreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "misc/memorybudget.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/logcapture.h"
#include "support/meshreaderfixture.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using mesh_reader_testing::kReaderFixtures;
using mesh_reader_testing::kReaderModels;
using mesh_reader_testing::MeshFileReaderTest;
using mesh_reader_testing::StoredCorners;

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

  EXPECT_FALSE(ReadObj("bad.obj", kReaderModels + "invalid/malformed.obj"));
  EXPECT_EQ(Meta("bad.obj"), glm::ivec2(0));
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
  // The colour scan reads a megabyte at a time: this file's first "v" line
  // runs across the first megabyte's end.
  const std::string straddling = "# " + std::string((1 << 20) - 10, 'x') +
                                 "\nv 0 0 0 12 34 56\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n";
  // A line continued with a backslash whose line end falls into the next
  // megabyte the file is read in.
  const std::string tail = "34 56\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n";
  const std::string head = "v 0 0 0 12 \\";
  const std::string comment = "# " + std::string((1 << 20) - 3 - head.size(), 'x') + "\n";
  const std::string continuedAtBoundary = comment + head + "\n" + tail;
  const std::string returnAtBoundary = comment.substr(1) + head + "\r\n" + tail;
  const ObjReadCase cases[] = {
      {"a colour line across the scan's read boundary", straddling.c_str(), nullptr, {3, 1}, 5, {12, 34, 56}, 0},
      {"a colour continued on the next line", "v 0 0 0 \\\n12 34 56\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2\\\r\n3\n",
       nullptr, {3, 1}, 5, {12, 34, 56}, 0},
      {"a continued line's end in the next megabyte", continuedAtBoundary.c_str(), nullptr, {3, 1}, 5, {12, 34, 56}, 0},
      {"a continued line's CR LF across the megabyte", returnAtBoundary.c_str(), nullptr, {3, 1}, 5, {12, 34, 56},
       0},
      {"integer colours are bytes", "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n", nullptr, {3, 1}, 5,
       {1, 0, 0}, 0},
      {"real colours are x 255", "v 0 0 0 1.0 0.5 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n", nullptr, {3, 1}, 5,
       {255, 127, 0}, 0},
      // Other writers' HDR or signed colours, and bytes past 255, saturate
      // rather than wrap around (300 would be 44, 1.5 x 255 would be 126).
      {"byte colours past 255 or below 0 saturate", "v 0 0 0 300 -4 255\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n",
       nullptr, {3, 1}, 5, {255, 0, 255}, 0},
      {"real colours past 1 or below 0 saturate", "v 0 0 0 1.5 -0.5 nan.\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\nf 1 2 3\n",
       nullptr, {3, 1}, 5, {255, 0, 0}, 0},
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
    // Each case's mesh replaces the one before: a refused file would leave
    // that one in the store.
    ASSERT_TRUE(ReadObj("t.obj", (folder_ / "t.obj").string())) << refusal_;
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

// One vertex per distinct corner (position, texture coordinate), numbered
// in order of first use within its object: a position with a second
// texture coordinate is a new vertex, and the second object's corners are
// its own even where they repeat the first's.
TEST_F(MeshFileReaderTest, ObjVerticesAreTheDistinctCornersOfEachObjectInOrderOfFirstUse) {
  folder_.WriteFile("t.obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                             "f 1/1 2/2 3/3\nf 2/2 1/4 3/3\no b\nf 3/3 1/1 2/2\n");
  ReadObj("t.obj", (folder_ / "t.obj").string());
  EXPECT_EQ(Meta("t.obj"), glm::ivec2(7, 3));
  const auto mesh = Stored("t.obj");
  ASSERT_TRUE(mesh && mesh->IsLoaded());
  ASSERT_EQ(mesh->GetIndexCount(), 9);
  std::vector<uint32_t> indices;
  for (int i = 0; i < 9; ++i) {
    indices.push_back(mesh->GetIndices16() ? mesh->GetIndices16()[i] : mesh->GetIndices32()[i]);
  }
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6}));
  // Vertex 3 is position 1 again; vertex 4 is the second object's position 3.
  const float* vertices = mesh->GetVertices();
  const int stride = mesh->GetStride();
  EXPECT_EQ(glm::vec3(vertices[3 * stride], vertices[3 * stride + 1], vertices[3 * stride + 2]), glm::vec3(0.0f));
  EXPECT_EQ(glm::vec3(vertices[4 * stride], vertices[4 * stride + 1], vertices[4 * stride + 2]),
            glm::vec3(0.0f, 1.0f, 0.0f));
}

// What is no surface is left out and named: lines and points, and faces of
// fewer than three corners (the parser left those out without a word).
TEST_F(MeshFileReaderTest, ObjLinesPointsAndFacesOfFewerThanThreeCornersAreLeftOutWithAWarning) {
  folder_.WriteFile("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 3\nl 1 2 3\np 1\nf 1 2 3\n");
  ASSERT_TRUE(ReadObj("t.obj", (folder_ / "t.obj").string())) << refusal_;
  EXPECT_EQ(Meta("t.obj"), glm::ivec2(3, 1));
  EXPECT_TRUE(log_.Contains("t.obj: 2 lines and points left out (they are no surface)")) << log_.Text();
  EXPECT_TRUE(log_.Contains("t.obj: 2 faces of fewer than three corners left out")) << log_.Text();
}

// A UTF-8 byte order mark, which some Windows tools write first, is no
// text: the line after it is read (the first vertex, the first material),
// in the OBJ file and in its MTL file alike.
TEST_F(MeshFileReaderTest, AUtf8ByteOrderMarkIsNoText) {
  const std::string mark = "\xEF\xBB\xBF";
  folder_.WriteFile("m.mtl", mark + "newmtl a\nKd 0 0 1\n");
  folder_.WriteFile("t.obj", mark + "v 5 5 5\nv 1 0 0\nv 0 1 0\nv 0 0 1\nmtllib m.mtl\nusemtl a\nf 1 2 3\n");
  ASSERT_TRUE(ReadObj("t.obj", (folder_ / "t.obj").string())) << refusal_;
  EXPECT_EQ(Meta("t.obj"), glm::ivec2(3, 1));
  const auto mesh = Stored("t.obj");
  ASSERT_TRUE(mesh && mesh->IsLoaded());
  EXPECT_EQ(StoredCorners(*mesh)[0], glm::vec3(5.0f));
  EXPECT_EQ(db_.GetExperimentValue("meshColors::t.obj", glm::vec3(0.0f)), glm::vec3(0.0f, 0.0f, 255.0f));
}

TEST_F(MeshFileReaderTest, AnObjMaterialWhoseImageIsMissingKeepsItsLayer) {
  Image("b.png", "8x8 xc:blue");
  folder_.WriteFile("t.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n");
  folder_.WriteFile("m.mtl", "newmtl a\nmap_Kd gone.png\nnewmtl b\nmap_Kd -s 1 1 1 .\\b.png\n");
  ReadObj("t.obj", (folder_ / "t.obj").string());
  EXPECT_TRUE(log_.Contains("Image file ./b.png found"));
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(8, 8, 2));
}

// Image names hold blanks ("left eye.png"); only the last word was looked
// for, and other programs' textured OBJ files came in untextured.
TEST_F(MeshFileReaderTest, AnObjMaterialImageNameWithBlanksIsFound) {
  boost::filesystem::rename(Image("eye.png", "8x8 xc:blue"), folder_ / "left eye.png");
  Image("b.png", "4x4 xc:red");
  folder_.WriteFile("t.obj",
                    "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n");
  folder_.WriteFile("m.mtl", "newmtl a\nmap_Kd left eye.png \r\nnewmtl b\nmap_Kd -cc on b.png\n");
  ASSERT_TRUE(ReadObj("t.obj", (folder_ / "t.obj").string())) << refusal_;
  EXPECT_TRUE(log_.Contains("Image file left eye.png found")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Image file b.png found")) << "an option the reader keeps before the name";
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(8, 8, 2));
}

// Other programs write an MTL file's name with its blanks as they are
// ("mtllib my model.mtl"), which the parser took for two files: the mesh
// came in without its colours, or was refused when a blank ended the line.
// Several files on one line still read as several.
TEST_F(MeshFileReaderTest, AnObjMaterialLibraryNameWithBlanksIsFound) {
  struct Case {
    const char* what;
    const char* line;
    glm::vec3 colour;
  };
  const Case cases[] = {
      {"one name with blanks", "mtllib my  model.mtl \r", glm::vec3(0, 0, 255)},
      {"one name escaped", "mtllib my\\ model.mtl", glm::vec3(0, 0, 255)},
      {"a missing file, then one there", "mtllib gone.mtl b.mtl", glm::vec3(0, 255, 0)},
      {"a name with blanks on a later line", "mtllib gone.mtl\nmtllib my  model.mtl", glm::vec3(0, 0, 255)},
      // The parser's empty word after the last blank is no name outside the
      // folder: the mesh comes in without the missing file's materials.
      {"a missing file and a blank", "mtllib gone.mtl ", glm::vec3(0, 0, 0)},
  };
  folder_.WriteFile("my  model.mtl", "newmtl a\nKd 0 0 1\n");
  folder_.WriteFile("my model.mtl", "newmtl a\nKd 0 0 1\n");
  folder_.WriteFile("b.mtl", "newmtl a\nKd 0 1 0\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A mesh of a name of its own: a mesh imported again keeps the colour
    // stored before where its file names none.
    const std::string name = std::string(c.what) + ".obj";
    folder_.WriteFile(name, std::string(c.line) + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
    ASSERT_TRUE(ReadObj(name, (folder_ / name).string())) << refusal_;
    EXPECT_EQ(db_.GetExperimentValue("meshColors::" + name, glm::vec3(0.0f)), c.colour);
  }
}

// An MTL line ending in a backslash goes on on the next line, as an OBJ
// line does: an image name and a colour written over two lines.
TEST_F(MeshFileReaderTest, AnObjMaterialLineEndingInABackslashGoesOnOnTheNextLine) {
  Image("b.png", "8x8 xc:blue");
  folder_.WriteFile("t.obj",
                    "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl a\nf 1/1 2/2 3/3\n");
  folder_.WriteFile("m.mtl", "newmtl a\nmap_Kd -s 1 1 1 \\\nb.png\nnewmtl b\nKd 0 \\\r\n1 0\n");
  ASSERT_TRUE(ReadObj("t.obj", (folder_ / "t.obj").string())) << refusal_;
  EXPECT_TRUE(log_.Contains("Has 2 materials.")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Image file b.png found")) << log_.Text();
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(8, 8, 2));
  EXPECT_EQ(db_.GetExperimentValue("meshColors::t.obj", glm::vec3(0.0f)), glm::vec3(0.0f, 255.0f, 0.0f));
}

// A host or the command line may name the file relative to the working
// folder; its MTL file and images lie beside it there.
TEST_F(MeshFileReaderTest, ABareObjFileNameFindsItsMaterialsInTheWorkingFolder) {
  Image("b.png", "8x8 xc:blue");
  folder_.WriteFile("t.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl b\nf 1/1 2/2 3/3\n");
  folder_.WriteFile("m.mtl", "newmtl b\nmap_Kd b.png\n");
  const boost::filesystem::path working = boost::filesystem::current_path();
  boost::filesystem::current_path(folder_.Path());
  ReadObj("t.obj", "t.obj");
  boost::filesystem::current_path(working);
  EXPECT_TRUE(log_.Contains("Has 1 materials."));
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(8, 8, 1));
}

struct TextureStackCase {
  const char* what;
  // name, convert arguments ("" for an empty entry, null for a file that
  // is no image)
  std::vector<std::pair<const char*, const char*>> images;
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
      {"an image that does not decode leaves its layer zero",
       {{"a.png", "8x8 xc:red"}, {"b.png", nullptr}, {"c.jpg", "8x8 xc:blue"}}, {8, 8, 3}, true, "cannot be decoded"},
      {"nothing to decode", {{"", ""}, {"", ""}}, {0, 0, 0}, false, "Image files not found, aborting"},
  };
  for (const TextureStackCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("m");
    std::vector<std::string> list;
    for (const auto& [name, spec] : c.images) {
      if (!spec) folder_.WriteFile(name, "not a picture");
      list.push_back(!*name ? std::string() : spec ? Image(name, spec) : (folder_ / name).string());
    }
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

// A texture image whose header claims more pixels than a texture may hold
// is refused before it is decoded (a 20000 x 20000 PNG whose file could
// hold it took 1.6 GB and ended the process under a memory cap).
TEST_F(MeshFileReaderTest, ATextureImageLargerThanATextureMayBeIsRefusedBeforeDecoding) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 29);
  png += std::string(4, '\0') + std::string(2 << 20, '\0');
  std::string jpeg("\xFF\xD8\xFF\xC0\0\x11\x08\x4e\x20\x4e\x20\x03", 12);
  jpeg += std::string(2 << 20, '\0');
  for (const auto& [name, bytes] : {std::make_pair("huge.png", png), std::make_pair("huge.jpg", jpeg)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LoadImages({folder_.WriteFile(name, bytes).string()}));
    EXPECT_TRUE(log_.Contains(std::string(name) + " is not used as a texture: ")) << log_.Text();
    EXPECT_EQ(Texture("m").size, glm::ivec3(0));
  }
}

TEST_F(MeshFileReaderTest, GlbFilesOfOtherProgramsKeepTheirTextureAndIndexWidth) {
  ReadGlb("box.glb", kReaderModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
  EXPECT_EQ(Meta("box.glb"), glm::ivec2(24, 12));
  const MeshTextureRecord box = Texture("box.glb");
  EXPECT_EQ(box.size, glm::ivec3(212, 211, 1));
  EXPECT_EQ(box.dataType, Raster::RGBA8);
  const auto stored = Stored("box.glb");
  ASSERT_TRUE(stored && stored->GetStride() == 6);

  // Every primitive of every placed mesh: more vertices than 16-bit
  // indices reach, whatever the file's index width.
  ReadGlb("engine.glb", kReaderModels + "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
  EXPECT_EQ(Meta("engine.glb"), glm::ivec2(84657, 121496));
  const auto engine = Stored("engine.glb");
  ASSERT_TRUE(engine && engine->IsLoaded());
  EXPECT_NE(engine->GetIndices32(), nullptr);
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
  // gltfpack merges the objects into one mesh of several primitives, placed
  // by one node; the file's own JSON says how many triangles they hold.
  const std::string triangles = testing_support::Python3Output(
      "import sys,struct,json\n"
      "d=open(sys.argv[1],\"rb\").read(); g=json.loads(d[20:20+struct.unpack_from(\"<I\",d,12)[0]])\n"
      "print(sum(g[\"accessors\"][p[\"indices\"]][\"count\"]//3 for m in g[\"meshes\"] for p in m[\"primitives\"]))\n",
      (folder_ / "plain.glb").string());
  ReadGlb("plain.glb", (folder_ / "plain.glb").string());
  EXPECT_EQ(std::to_string(Meta("plain.glb").y) + "\n", triangles);
  EXPECT_EQ(Texture("plain.glb").size, glm::ivec3(768, 768, 5));
  ReadGlb("packed.glb", (folder_ / "packed.glb").string());
  EXPECT_EQ(refusal_.rfind("Failed reading GLB file: packed.glb ; ", 0), 0u) << refusal_;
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
    const char* reason = "";  // the start of the refusal
  };
  const GlbCase cases[] = {
      {"a strided position view reads element by element", "0,1,2,1,3,2", 5123, "", true},
      {"byte indices", "0,1,2", 5121, "", true},
      {"an index beyond the positions", "0,1,7", 5123, "", false, "Failed reading GLB file: t.glb ; "},
      {"a range beyond its view", "0,1,2", 5123, "g[\"accessors\"][0][\"count\"]=40\n", false,
       "Failed reading GLB file: t.glb ; "},
      {"quantized positions", "0,1,2", 5123, "g[\"accessors\"][0][\"componentType\"]=5122\n", false,
       "Failed reading GLB file: t.glb ; "},
      {"a mesh without primitives", "0,1,2", 5123, "g[\"meshes\"][0][\"primitives\"]=[]\n", false,
       "no triangles placed in the file's scene"},
      {"a negative accessor", "0,1,2", 5123, "g[\"meshes\"][0][\"primitives\"][0][\"attributes\"][\"TEXCOORD_0\"]=-1\n",
       false, "Failed reading GLB file: t.glb ; "},
      // Embedded images are decoded once the file is parsed: one that does
      // not decode, or whose view reaches past the buffer, still refuses it.
      {"an embedded image that does not decode", "0,1,2", 5123,
       "g[\"bufferViews\"].append({\"buffer\":0,\"byteOffset\":0,\"byteLength\":16})\n"
       "g[\"images\"]=[{\"bufferView\":2,\"mimeType\":\"image/png\"}]\n",
       false, "Failed reading GLB file: t.glb ; Unknown image format"},
      {"an embedded image beyond its buffer", "0,1,2", 5123,
       "g[\"bufferViews\"].append({\"buffer\":0,\"byteOffset\":16,\"byteLength\":1<<20})\n"
       "g[\"images\"]=[{\"bufferView\":2,\"mimeType\":\"image/png\"}]\n",
       false, "Failed reading GLB file: t.glb ; image 0 outside its buffer"},
  };
  for (const GlbCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("t.glb");
    ReadGlb("t.glb", WriteTestGlb(folder_, c.indices, c.componentType, c.extra));
    EXPECT_EQ(Meta("t.glb").x != 0, c.stored);
    if (!c.stored) {
      EXPECT_EQ(refusal_.rfind(c.reason, 0), 0u) << refusal_;
      continue;
    }
    const auto mesh = Stored("t.glb");
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    EXPECT_EQ(mesh->GetVertices()[mesh->GetStride() * 3], 1.0f);      // x of (1, 1, 0), not the padding 9
    EXPECT_EQ(mesh->GetVertices()[mesh->GetStride() * 3 + 1], 1.0f);
  }
}

std::string WholeFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int StoredLayer(SurfaceMesh& mesh, int vertex) {
  int8_t packed[4];
  std::memcpy(packed, mesh.GetVertices() + size_t(mesh.GetStride()) * vertex + 3, 4);
  return packed[3];
}

TEST_F(MeshFileReaderTest, NgFragmentsAreScaledAndRefusedWhenTheyReachPastTheirEnd) {
  // One python run writes every file: name, n, positions, indices, tail.
  testing_support::Python3Output(
      "import sys,struct,os\n"
      "def w(name,n,pos,idx,tail=b\"\"):\n"
      "  open(os.path.join(sys.argv[1],name),\"wb\").write(struct.pack(\"<I\",n)"
      "+b\"\".join(struct.pack(\"<3f\",*p) for p in pos)+struct.pack(\"<%dI\"%len(idx),*idx)+tail)\n"
      "tri=[(8,16,24),(0,0,0),(8,0,0)]\n"
      "w(\"tri.ng\",3,tri,[0,1,2])\n"
      "w(\"tail.ng\",3,tri,[0,1,2],b\"\\0\\0\")\n"
      "w(\"corner.ng\",3,tri,[0,1,2,0])\n"
      "line=lambda n:tri[:1]+[(i,0,0) for i in range(1,n)]\n"
      "w(\"short16.ng\",65535,line(65535),[0,1,65534])\n"
      "w(\"wide32.ng\",65536,line(65536),[0,1,65535])\n"
      "w(\"empty.ng\",0,[],[])\n"
      "w(\"short.ng\",10,[(0,0,0)]*3,[])\n"
      "w(\"index.ng\",3,tri,[0,1,3])\n",
      folder_.Path().string());
  struct NgCase {
    const char* name;
    bool stored;
    glm::ivec2 meta;
    bool shortIndices;
    uint32_t lastIndex;
    glm::vec3 lastCorner;
  };
  const NgCase cases[] = {
      {"tri.ng", true, {3, 1}, true, 2, {1, 0, 0}},
      // Index bytes that make no whole triangle: a file cut short.
      {"tail.ng", false, {0, 0}, true, 0, {}},
      {"corner.ng", false, {0, 0}, true, 0, {}},
      {"short16.ng", true, {65535, 1}, true, 65534, {65534 / 8.0f, 0, 0}},
      {"wide32.ng", true, {65536, 1}, false, 65535, {65535 / 8.0f, 0, 0}},
      {"empty.ng", false, {0, 0}, true, 0, {}},
      {"short.ng", false, {0, 0}, true, 0, {}},
      {"index.ng", false, {0, 0}, true, 0, {}},
  };
  for (const NgCase& c : cases) {
    SCOPED_TRACE(c.name);
    Read<NgMeshReader>(c.name, (folder_ / c.name).string());
    EXPECT_EQ(Meta(c.name), c.meta);
    const auto mesh = Stored(c.name);
    EXPECT_EQ(mesh != nullptr, c.stored);
    if (!c.stored) {
      EXPECT_EQ(refusal_.rfind(std::string("Error reading ngmesh file: ") + c.name, 0), 0u) << refusal_;
      continue;
    }
    ASSERT_TRUE(mesh->IsLoaded());
    if (c.meta.y == 0) continue;
    EXPECT_EQ(mesh->GetIndices16() != nullptr, c.shortIndices);
    const std::vector<glm::vec3> corners = StoredCorners(*mesh);
    EXPECT_EQ(corners[0], glm::vec3(1, 2, 3));
    EXPECT_EQ(corners[2], c.lastCorner);
    EXPECT_EQ(c.shortIndices ? mesh->GetIndices16()[2] : mesh->GetIndices32()[2], c.lastIndex);
  }
  EXPECT_FALSE(Read<NgMeshReader>("corner.ng", (folder_ / "corner.ng").string()));
  EXPECT_EQ(refusal_, "Error reading ngmesh file: corner.ng: its 16 bytes of indices after its 3 vertices make no "
                      "whole number of triangles");
  EXPECT_FALSE(Read<NgMeshReader>("gone.ng", (folder_ / "gone.ng").string()));
  EXPECT_EQ(refusal_, "Error reading ngmesh file: gone.ng cannot be opened");
}

// A fragment's positions and indices take its size again in memory: a file
// larger than the memory budget is refused by its size, before any of it is
// read, and one of exactly the budget is stored.
TEST_F(MeshFileReaderTest, AnNgFragmentLargerThanTheMemoryBudgetIsRefusedByItsSize) {
  const uint32_t count = 3;
  const float coordinates[9] = {8, 16, 24, 0, 0, 0, 8, 0, 0};
  const uint32_t indices[3] = {0, 1, 2};
  std::string bytes(reinterpret_cast<const char*>(&count), sizeof(count));
  bytes.append(reinterpret_cast<const char*>(coordinates), sizeof(coordinates));
  bytes.append(reinterpret_cast<const char*>(indices), sizeof(indices));
  const std::string path = folder_.WriteFile("tri.ng", bytes).string();
  MemoryBudget::Set(bytes.size() - 1);
  const bool readOverBudget = Read<NgMeshReader>("tri.ng", path);
  MemoryBudget::Set(0);
  EXPECT_FALSE(readOverBudget);
  EXPECT_EQ(refusal_, "Error reading ngmesh file: tri.ng is larger than the memory a model may take");
  EXPECT_EQ(Meta("tri.ng"), glm::ivec2(0));
  MemoryBudget::Set(bytes.size());
  const bool readAtBudget = Read<NgMeshReader>("tri.ng", path);
  MemoryBudget::Set(0);
  EXPECT_TRUE(readAtBudget) << refusal_;
  EXPECT_EQ(Meta("tri.ng"), glm::ivec2(3, 1));
}

double StoredArea(SurfaceMesh& mesh) {
  const std::vector<glm::vec3> corners = StoredCorners(mesh);
  double area = 0.0;
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    area += 0.5 * double(glm::length(glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t])));
  }
  return area;
}

// A regular polygon of `corners` corners about the origin (radius 1) and a
// unit square beside it (the square first when asked), each its own object
// when asked, with `end` ending every line.
std::string RoundPolygonAndSquare(int corners, bool squareFirst, bool objects, const std::string& end) {
  std::string text;
  for (int k = 0; k < corners; ++k) {
    const double angle = 2.0 * M_PI * k / corners;
    char line[64];
    std::snprintf(line, sizeof(line), "v %.17g %.17g 0", std::cos(angle), std::sin(angle));
    text += line + end;
  }
  text += "v 2 0 0" + end + "v 3 0 0" + end + "v 3 1 0" + end + "v 2 1 0" + end;
  std::string polygon = (objects ? "o round" + end : "") + "f";
  for (int k = 1; k <= corners; ++k) polygon += " " + std::to_string(k);
  polygon += end;
  const int s = corners + 1;
  const std::string square = (objects ? "o square" + end : "") + "f " + std::to_string(s) + " " +
                             std::to_string(s + 1) + " " + std::to_string(s + 2) + " " + std::to_string(s + 3) + end;
  return text + (squareFirst ? square + polygon : polygon + square);
}

// `text` with its face lines continued on the next line (`continuation`,
// a backslash and a line end) after every hundredth corner, the blank
// before the corner left out.
std::string Continued(std::string text, const std::string& continuation) {
  for (const char* corner : {" 100 ", " 200 ", " 300"}) {
    const size_t at = text.find(corner);
    if (at != std::string::npos) text.replace(at, 1, continuation);
  }
  return text;
}

double RoundPolygonAndSquareArea(int corners) { return 0.5 * corners * std::sin(2.0 * M_PI / corners) + 1.0; }

// Faces naming what the file does not hold, numbers the parser misreads,
// and files holding no surface: refused with the cause, nothing stored (the
// first two read outside the vertex array, or crashed, before).
TEST_F(MeshFileReaderTest, ObjFilesNamingWhatIsNotThereOrHoldingNoSurfaceAreRefused) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  std::string utf16 = std::string("\xFF\xFE", 2);
  std::string utf16be = std::string("\xFE\xFF", 2);
  for (const char c : triangle + "f 1 2 3\n") {
    utf16 += std::string(1, c) + std::string(1, '\0');
    utf16be += std::string(1, '\0') + std::string(1, c);
  }
  static constexpr char kNulFace[] = "f 1 2 3\0 4 5\n";
  std::string noise(4096, '\0');
  uint32_t state = 12345;
  for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* name;
    std::string text;
    const char* cause;
  };
  const Case cases[] = {
      {"far.obj", triangle + "f 1 2 2147483647\n", "a face names vertex 2147483647"},
      {"onepast.obj", triangle + "f 1 2 4\n", "a face names vertex 4 "},
      {"pentagon.obj", triangle + "f 1 2 3 9 8\n", "a face names vertex 9 "},
      {"uv.obj", triangle + "vt 0 0\nf 1/1 2/2 3/1\n", "a face names vertex 2 (texture coordinate 2"},
      {"normal.obj", triangle + "vn 0 0 1\nf 1//1 2//1 3//7\n", "normal 7)"},
      {"nofaces.obj", triangle, "no faces"},
      // The parser's own refusal comes before its warnings, all in one
      // line: the material warning alone was shown, the cause cut off.
      {"zero.obj", triangle + "usemtl Missing\nf 0 1 2\n", "zero value for face index. line 5.)"},
      {"lines.obj", triangle + "l 1 2 3\n", "no faces"},
      {"noise.obj", noise, ""},
      {"utf16.obj", utf16, "the file is UTF-16 text"},
      {"utf16be.obj", utf16be, "the file is UTF-16 text"},
      {"infinite.obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n", "vertex 1 has a coordinate that is not finite"},
      // The parser reads a coordinate that is no number as 0, or as far as
      // it is one, and wraps an index past an int onto another vertex.
      {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "\"v\" line 1 has the coordinate \"nan\""},
      {"comma.obj", "v 0 0 0\nv 1,5 0 0\nv 0 1 0\nf 1 2 3\n", "\"v\" line 2 has the coordinate \"1,5\""},
      {"twopoints.obj", "v 0 0 0\nv 1.5.2 0 0\nv 0 1 0\nf 1 2 3\n", "\"v\" line 2 has the coordinate \"1.5.2\""},
      {"short.obj", "v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n", "\"v\" line 2 has fewer than three coordinates"},
      {"wrapped.obj", triangle + "f 1 2 99999999999999999999\n",
       "\"f\" line 1 has the corner \"99999999999999999999\", which is not"},
      {"suffix.obj", triangle + "f 1 2 3\nf 1 2x 3\n", "\"f\" line 2 has the corner \"2x\", which is not"},
      // The parser ends a line at a NUL: past a polygon whose corner count
      // it wrapped, its faces and the file's "f" lines no longer agree.
      {"nul.obj", RoundPolygonAndSquare(300, false, false, "\n") + std::string(kNulFace, sizeof(kNulFace) - 1),
       "the corners of its faces cannot be counted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadObj(c.name, folder_.WriteFile(c.name, c.text).string()));
    EXPECT_NE(refusal_.find(c.cause), std::string::npos) << refusal_;
    EXPECT_EQ(refusal_.find('\n'), std::string::npos) << refusal_;
    EXPECT_EQ(Meta(c.name), glm::ivec2(0));
    EXPECT_EQ(Stored(c.name), nullptr);
  }
}

// Polygons are cut so that their triangles cover them: a concave quad (a
// dart) and an L-shaped hexagon keep their areas, in any plane; polygons of
// 256 corners or more, whose counts the parser keeps modulo 256, keep
// theirs and the faces after them (the square was lost, and the polygon cut
// short, before).
TEST_F(MeshFileReaderTest, ObjPolygonsConcaveOrNotKeepTheirArea) {
  struct Case {
    const char* name;
    std::string text;
    double area;
    int triangles;
  };
  const Case cases[] = {
      {"round256.obj", RoundPolygonAndSquare(256, false, false, "\n"), RoundPolygonAndSquareArea(256), 256},
      {"round300.obj", RoundPolygonAndSquare(300, true, true, "\n"), RoundPolygonAndSquareArea(300), 300},
      {"round600crlf.obj", RoundPolygonAndSquare(600, false, true, "\r\n"), RoundPolygonAndSquareArea(600), 600},
      {"round520cr.obj", RoundPolygonAndSquare(520, false, false, "\r"), RoundPolygonAndSquareArea(520), 520},
      {"dart.obj", "v 0 0 0\nv 2 1 0\nv 0 2 0\nv 1 1 0\nf 1 2 3 4\n", 1.0, 2},
      {"dartback.obj", "v 0 0 0\nv 1 1 0\nv 0 2 0\nv 2 1 0\nf 4 3 2 1\n", 1.0, 2},
      {"ell.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 3.0, 4},
      {"ellxz.obj", "v 0 0 0\nv 0 0 2\nv 1 0 2\nv 1 0 1\nv 2 0 1\nv 2 0 0\nf 1 2 3 4 5 6\n", 3.0, 4},
      {"square.obj", "v 0 0 0\nv 3 0 0\nv 3 3 0\nv 0 3 0\nf 1 2 3 4\n", 9.0, 2},
      // Continued lines: the parser and the count of corners past 255 join
      // the same lines.
      {"round300continued.obj", Continued(RoundPolygonAndSquare(300, false, false, "\n"), "\\\n"),
       RoundPolygonAndSquareArea(300), 300},
      {"round300continuedcr.obj", Continued(RoundPolygonAndSquare(300, true, false, "\r"), "\\\r"),
       RoundPolygonAndSquareArea(300), 300},
      {"squarecontinued.obj", "v 0 0 0\nv 3 0 0\\\r\n\nv 3 3 0\nv 0 3 0\nf 1\\\n2 \\\n 3 4\n", 9.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ReadObj(c.name, folder_.WriteFile(c.name, c.text).string()));
    EXPECT_EQ(Meta(c.name).y, c.triangles);
    const auto mesh = Stored(c.name);
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    EXPECT_NEAR(StoredArea(*mesh), c.area, 1e-6);
  }
}

TEST_F(MeshFileReaderTest, StepBoxesAreTriangulatedOutwardAndPlaced) {
  Read<StepReader>("box.step", kReaderFixtures + "box.step");
  EXPECT_EQ(Meta("box.step"), glm::ivec2(36, 12));
  const auto box = Stored("box.step");
  ASSERT_TRUE(box && box->IsLoaded());
  ASSERT_NE(box->GetIndices16(), nullptr);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(box->GetIndices16()[i], i);
  glm::vec3 low(1e9f);
  glm::vec3 high(-1e9f);
  const std::vector<glm::vec3> corners = StoredCorners(*box);
  for (size_t t = 0; t < corners.size(); t += 3) {
    const glm::vec3 normal = glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]);
    const glm::vec3 centre = (corners[t] + corners[t + 1] + corners[t + 2]) / 3.0f;
    EXPECT_GT(glm::dot(normal, centre - glm::vec3(5, 10, 15)), 0.0f) << "triangle " << t / 3;
    for (int k = 0; k < 3; ++k) {
      low = glm::min(low, corners[t + k]);
      high = glm::max(high, corners[t + k]);
    }
  }
  EXPECT_EQ(low, glm::vec3(0, 0, 0));
  EXPECT_EQ(high, glm::vec3(10, 20, 30));

  Read<StepReader>("assembly.step", kReaderFixtures + "assembly.step");
  const auto placed = Stored("assembly.step");
  ASSERT_TRUE(placed && placed->IsLoaded());
  float minX = 1e9f;
  float maxX = -1e9f;
  for (const glm::vec3& p : StoredCorners(*placed)) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  EXPECT_FLOAT_EQ(minX, 10.0f);
  EXPECT_FLOAT_EQ(maxX, 20.0f);

  // Two roots: the first root's box is not added again with the second's.
  Read<StepReader>("tworoots.step", kReaderFixtures + "tworoots.step");
  EXPECT_EQ(Meta("tworoots.step"), glm::ivec2(72, 24));
}

TEST_F(MeshFileReaderTest, StepCurvedModelsMeetTheDeflectionAndOtherModelsFailCleanly) {
  Read<StepReader>("sphere.step", kReaderFixtures + "sphere.step");
  const auto sphere = Stored("sphere.step");
  ASSERT_TRUE(sphere && sphere->IsLoaded());
  const std::vector<glm::vec3> corners = StoredCorners(*sphere);
  double area = 0.0;
  for (size_t t = 0; t < corners.size(); t += 3) {
    area += 0.5 * glm::length(glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]));
  }
  // gmsh's occ.getMass of the sphere's surface when the fixture was written.
  EXPECT_NEAR(area, 31415.9265, 0.02 * 31415.9265);
  float farthest = 0.0f;
  for (const glm::vec3& p : corners) farthest = std::max(farthest, std::abs(glm::length(p) - 50.0f));
  EXPECT_LE(farthest, 1.0f);

  Read<StepReader>("bigsphere.step", kReaderFixtures + "bigsphere.step");
  EXPECT_GE(Meta("bigsphere.step").y, 21846);
  const auto big = Stored("bigsphere.step");
  ASSERT_TRUE(big && big->IsLoaded());
  EXPECT_NE(big->GetIndices32(), nullptr);

  EXPECT_FALSE(Read<StepReader>("curves.step", kReaderFixtures + "curves.step"));
  EXPECT_EQ(refusal_, "No triangulation on the shape");
  EXPECT_EQ(Stored("curves.step"), nullptr);

  EXPECT_FALSE(Read<StepReader>("text.step", folder_.WriteFile("text.step", "not a model\n").string()));
  EXPECT_EQ(refusal_.rfind("Failed loading the stp file.", 0), 0u) << refusal_;
  EXPECT_EQ(Stored("text.step"), nullptr);
}

class FbxReaderTest : public MeshFileReaderTest {
 protected:
  // Entries the FBX reader left in the temporary folder.
  int ScratchEntries() const {
    int count = 0;
    const boost::filesystem::path temp = NQ::FileSystem::GetSystemPath(NQ::Location::Temp);
    for (const auto& entry : boost::filesystem::directory_iterator(temp)) {
      count += entry.path().filename().string().rfind("velquor-fbx-", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  testing_support::RedirectedUserFolders users_;
};

TEST_F(FbxReaderTest, FilesOfOtherProgramsStoreTheirTrianglesAndLeaveOutMissingTextures) {
  Read<FbxReader>("box.fbx", kReaderModels + "FBX/box.fbx");
  const std::string info = testing_support::CommandOutput("/usr/bin/assimp info " + kReaderModels + "FBX/box.fbx");
  const size_t faces = info.find("Faces:");
  ASSERT_NE(faces, std::string::npos);
  EXPECT_EQ(Meta("box.fbx").y, std::stoi(info.substr(faces + 6)));

  // spider.fbx names its textures by Windows paths, embedding none.
  Read<FbxReader>("spider.fbx", kReaderModels + "FBX/spider.fbx");
  int without = 0;
  for (const std::string& call : log_.Calls()) {
    without += call.find("; Importing without textures.") != std::string::npos ? 1 : 0;
  }
  EXPECT_GE(without, 1);
  const auto spider = Stored("spider.fbx");
  ASSERT_TRUE(spider && spider->IsLoaded());
  EXPECT_GT(spider->GetIndexCount(), 0);
  EXPECT_FALSE(spider->HasTextureCoordinates());
  EXPECT_EQ(Texture("spider.fbx").size, glm::ivec3(0));

  Read<FbxReader>("text.fbx", folder_.WriteFile("text.fbx", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").string());
  EXPECT_EQ(Stored("text.fbx"), nullptr);
  EXPECT_FALSE(Read<FbxReader>("gone.fbx", (folder_ / "gone.fbx").string()));
  EXPECT_EQ(refusal_, "Error reading FBX file: gone.fbx");

  // A file cut short is refused with the parser's own reason (it was "not
  // an FBX file the parser reads", as for a file of another kind).
  std::ifstream whole(kReaderModels + "FBX/box.fbx", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(Read<FbxReader>("cut.fbx", folder_.WriteFile("cut.fbx", bytes.substr(0, 600)).string()));
  const std::string said = "Error reading FBX file: cut.fbx ; ";
  EXPECT_EQ(refusal_.rfind(said, 0), 0u) << refusal_;
  EXPECT_GT(refusal_.size(), said.size() + 8) << refusal_;
  EXPECT_EQ(ScratchEntries(), 0);
}

TEST_F(FbxReaderTest, EachPolygonKeepsItsMaterialsLayerAndTheEmbeddedImagesStack) {
  Read<FbxReader>("two.fbx", kReaderFixtures + "twomaterials.fbx");
  int extracted = 0;
  for (const std::string& call : log_.Calls()) extracted += call.rfind("Texture image ", 0) == 0 &&
                                                             call.find(" extracted to ") != std::string::npos;
  EXPECT_EQ(extracted, 3);
  EXPECT_TRUE(log_.Contains("material texture images combined"));
  EXPECT_EQ(Texture("two.fbx").size, glm::ivec3(100, 70, 3));
  const auto mesh = Stored("two.fbx");
  ASSERT_TRUE(mesh && mesh->IsLoaded());
  ASSERT_TRUE(mesh->HasTextureCoordinates());
  // The parser gives every polygon corner a vertex of its own: the first
  // mesh's two materials cover two quads (eight corners) each, the second
  // mesh's one material twelve quads.
  std::vector<int> layers;
  for (int v = 0; v < mesh->GetVertexCount(); ++v) layers.push_back(StoredLayer(*mesh, v));
  std::vector<int> expected(8, 0);
  expected.resize(16, 1);
  expected.resize(64, 2);
  EXPECT_EQ(layers, expected);
  EXPECT_EQ(ScratchEntries(), 0);
}

// An ASCII FBX file of one geometry per entry: its vertices (x, y, 0), the
// polygon-vertex indices as FBX stores them and, for a textured geometry,
// each polygon's material. Every material of a textured geometry gets a
// texture of its own, named t<n>.png across the file, embedding `png`.
struct FbxTestGeometry {
  std::vector<glm::vec2> vertices;
  std::vector<int> polygonIndices;
  std::vector<int> polygonMaterials;
};

std::string FbxTestList(const std::vector<int>& values) {
  std::string list;
  for (const int v : values) list += (list.empty() ? "" : ",") + std::to_string(v);
  return list;
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t word = 0;
    for (size_t k = 0; k < 3; ++k) word = (word << 8) | (k < n ? uint8_t(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(word >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The UV and material layers of a geometry (into its block) and its
// materials, textures and embedded images (after it), numbered from
// `texture`.
void AppendFbxTestMaterials(const FbxTestGeometry& geometry, const std::string& model, const std::string& png,
                            int& texture, std::string& layers, std::string& objects, std::string& connections) {
  std::vector<int> uvIndices(geometry.polygonIndices.size());
  for (size_t i = 0; i < uvIndices.size(); ++i) uvIndices[i] = int(i % 3);
  layers += "LayerElementUV: 0 {\nMappingInformationType: \"ByPolygonVertex\"\n"
             "ReferenceInformationType: \"IndexToDirect\"\nUV: *6 {\na: 0,0,1,0,0,1\n}\nUVIndex: *" +
             std::to_string(uvIndices.size()) + " {\na: " + FbxTestList(uvIndices) + "\n}\n}\n"
             "LayerElementMaterial: 0 {\nMappingInformationType: \"ByPolygon\"\n"
             "ReferenceInformationType: \"IndexToDirect\"\nMaterials: *" +
             std::to_string(geometry.polygonMaterials.size()) + " {\na: " + FbxTestList(geometry.polygonMaterials) +
             "\n}\n}\nLayer: 0 {\nLayerElement: {\nType: \"LayerElementUV\"\nTypedIndex: 0\n}\n"
             "LayerElement: {\nType: \"LayerElementMaterial\"\nTypedIndex: 0\n}\n}\n";
  const int materials = *std::max_element(geometry.polygonMaterials.begin(), geometry.polygonMaterials.end()) + 1;
  for (int m = 0; m < materials; ++m, ++texture) {
    const std::string n = std::to_string(texture);
    const std::string name = "t" + n + ".png";
    connections += "C: \"OO\"," + std::to_string(300000 + texture) + "," + model + "\nC: \"OP\"," +
                   std::to_string(400000 + texture) + "," + std::to_string(300000 + texture) +
                   ", \"DiffuseColor\"\nC: \"OO\"," + std::to_string(500000 + texture) + "," +
                   std::to_string(400000 + texture) + "\n";
    objects += "Material: " + std::to_string(300000 + texture) + ", \"Material::m" + n + "\", \"\" {\n}\n" +
               "Texture: " + std::to_string(400000 + texture) + ", \"Texture::t" + n + "\", \"\" {\nFileName: \"" +
               name + "\"\nRelativeFilename: \"" + name + "\"\n}\nVideo: " + std::to_string(500000 + texture) +
               ", \"Video::v" + n + "\", \"Clip\" {\nType: \"Clip\"\nFileName: \"" + name +
               "\"\nRelativeFilename: \"" + name + "\"\nContent: , \"" + Base64(png) + "\"\n}\n";
  }
}

std::string AsciiFbx(const std::vector<FbxTestGeometry>& geometries, const std::string& png = {}) {
  std::string objects;
  std::string connections;
  int texture = 0;
  for (size_t g = 0; g < geometries.size(); ++g) {
    const std::string id = std::to_string(100000 + g);
    const std::string model = std::to_string(200000 + g);
    std::vector<int> vertices;
    for (const glm::vec2& v : geometries[g].vertices) vertices.insert(vertices.end(), {int(v.x), int(v.y), 0});
    objects += "Geometry: " + id + ", \"Geometry::g" + id + "\", \"Mesh\" {\nVertices: *" +
               std::to_string(vertices.size()) + " {\na: " + FbxTestList(vertices) + "\n}\nPolygonVertexIndex: *" +
               std::to_string(geometries[g].polygonIndices.size()) + " {\na: " +
               FbxTestList(geometries[g].polygonIndices) + "\n}\n";
    std::string materialObjects;
    std::string materialConnections;
    if (!geometries[g].polygonMaterials.empty()) {
      AppendFbxTestMaterials(geometries[g], model, png, texture, objects, materialObjects, materialConnections);
    }
    objects += "}\nModel: " + model + ", \"Model::m" + id + "\", \"Mesh\" {\n}\n" + materialObjects;
    connections += "C: \"OO\"," + id + "," + model + "\nC: \"OO\"," + model + ",0\n" + materialConnections;
  }
  return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\nFBXHeaderVersion: 1003\nFBXVersion: 7400\n}\n"
         "Objects: {\n" + objects + "}\nConnections: {\n" + connections + "}\n";
}

TEST_F(FbxReaderTest, FaceIndicesAreShiftedByTheVertexBaseAndWidenPast65535Vertices) {
  // The parser makes one vertex per polygon corner: a triangle, then
  // 21,844 triangles (65,535 corners in all), or 21,843 and a quad (65,536).
  for (const bool quad : {false, true}) {
    SCOPED_TRACE(quad ? "65,536 vertices" : "65,535 vertices");
    MeshRecordStore(db_, meshes_).DeleteMesh("w.fbx");
    FbxTestGeometry second{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {}, {}};
    for (int t = 0; t < (quad ? 21843 : 21844); ++t) {
      second.polygonIndices.insert(second.polygonIndices.end(), {0, 1, -3});
    }
    if (quad) second.polygonIndices.insert(second.polygonIndices.end(), {0, 1, 2, -4});
    folder_.WriteFile("w.fbx", AsciiFbx({{{{0, 0}, {1, 0}, {0, 5}}, {0, 1, -3}, {}}, second}));
    Read<FbxReader>("w.fbx", (folder_ / "w.fbx").string());
    EXPECT_EQ(Meta("w.fbx"), glm::ivec2(quad ? 65536 : 65535, quad ? 21846 : 21845));
    const auto mesh = Stored("w.fbx");
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    ASSERT_EQ(mesh->GetIndices16() != nullptr, !quad);
    const std::vector<glm::vec3> corners = StoredCorners(*mesh);
    const std::vector<glm::vec3> firstSix(corners.begin(), corners.begin() + 6);
    EXPECT_EQ(firstSix, (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 5, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}));
    uint32_t highest = 0;
    for (int i = 0; i < mesh->GetIndexCount(); ++i) {
      highest = std::max(highest, quad ? mesh->GetIndices32()[i] : uint32_t(mesh->GetIndices16()[i]));
    }
    EXPECT_EQ(highest, quad ? 65535u : 65534u);
  }
}

TEST_F(FbxReaderTest, FourMaterialsAGeometryAnd128LayersAMeshGetTextures) {
  const std::string png = WholeFileBytes(Image("p.png", "2x2 xc:red"));
  // One material a triangle, the triangles of a geometry one after the
  // other; the parser gives each material's triangles their own corners.
  const auto geometry = [](int materials) {
    FbxTestGeometry out{{{0, 0}, {1, 0}, {0, 1}}, {}, {}};
    for (int m = 0; m < materials; ++m) {
      out.polygonIndices.insert(out.polygonIndices.end(), {0, 1, -3});
      out.polygonMaterials.push_back(m);
    }
    return out;
  };
  folder_.WriteFile("six.fbx", AsciiFbx({geometry(6)}, png));
  Read<FbxReader>("six.fbx", (folder_ / "six.fbx").string());
  EXPECT_EQ(Texture("six.fbx").size, glm::ivec3(4, 2, 4));
  const auto six = Stored("six.fbx");
  ASSERT_TRUE(six && six->IsLoaded() && six->GetVertexCount() == 18);
  std::vector<int> layers;
  for (int v = 0; v < 18; ++v) layers.push_back(StoredLayer(*six, v));
  // Materials 4 and 5 are not visited: their triangles show the last
  // layer the geometry handed out.
  EXPECT_EQ(layers, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}));

  // 33 geometries of four materials: layers 0 to 127 (bit 7 is the paint
  // mark), the last geometry's textures dropped.
  folder_.WriteFile("many.fbx", AsciiFbx(std::vector<FbxTestGeometry>(33, geometry(4)), png));
  Read<FbxReader>("many.fbx", (folder_ / "many.fbx").string());
  EXPECT_TRUE(log_.Contains("many.fbx: the textures from material 0 of geometry 32 on are dropped"));
  EXPECT_EQ(Texture("many.fbx").size, glm::ivec3(4, 2, 128));
  const auto many = Stored("many.fbx");
  ASSERT_TRUE(many && many->IsLoaded() && many->GetVertexCount() == 33 * 12);
  EXPECT_EQ(StoredLayer(*many, 31 * 12 + 11), 127);
  EXPECT_EQ(StoredLayer(*many, 32 * 12), 0);
  EXPECT_EQ(ScratchEntries(), 0);
}

TEST_F(FbxReaderTest, AnImageNamedAfterASettingsFileNeverReachesIt) {
  const boost::filesystem::path settings = users_.LocalAppData() / "config.xml";
  boost::filesystem::create_directories(settings.parent_path());
  const std::string kept = "<settings>the user's own</settings>";
  folder_.WriteFile("kept.xml", kept);
  boost::filesystem::copy_file(folder_ / "kept.xml", settings);
  std::string bytes = WholeFileBytes(kReaderFixtures + "twomaterials.fbx");
  for (size_t at = bytes.find("wide_a.png"); at != std::string::npos; at = bytes.find("wide_a.png", at)) {
    bytes.replace(at, 10, "config.xml");
  }
  Read<FbxReader>("renamed.fbx", folder_.WriteFile("renamed.fbx", bytes).string());
  EXPECT_EQ(WholeFileBytes(settings.string()), kept);
  // The geometry is stored; an image of another kind than PNG or JPEG
  // stops the texture step without a texture.
  EXPECT_EQ(Meta("renamed.fbx").y, 32);
  EXPECT_EQ(Texture("renamed.fbx").size, glm::ivec3(0));
  EXPECT_EQ(ScratchEntries(), 0);
}

}  // namespace
