// Scene files: records, index widths, the visual-scene tree (names, urls,
// transforms, bindings) and damaged files, read through a factory double
// that records what it was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/decimaltext.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "nqframework/nqscene/nqmesh.h"
#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqscene/scenefilebuilder.h"
#include "support/dataarchive.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"

using testing_support::SceneFileBuilder;
using testing_support::SceneSubMesh;
using testing_support::VisualScene;
using Record = NQ::MeshMaterialRecord;

namespace {

// Hands out instances of a program-less material named after the record's
// diffuse texture, and keeps every record it was given.
class RecordingFactory : public NQ::IMaterialFactory {
 public:
  std::shared_ptr<NQ::MaterialInstance> CreateMaterialInstance(const Record& record,
                                                               const std::string& symbol) override {
    // Recorded before the refusal is looked at, so a test can inspect what was asked for even when
    // it gets no instance.
    records.push_back(record);
    symbols.push_back(symbol);
    if (refuse) return nullptr;
    // Naming the instance after the diffuse texture lets a test tell from a proxy's material which
    // record it was made from.
    return m_material->CreateInstance(record.channels[Record::DIFFUSE].texture);
  }
  NQ::SceneCache* GetSceneCache() override { return nullptr; }
  std::vector<Record> records;
  std::vector<std::string> symbols;
  bool refuse = false;

 private:
  // One material with a null program serves all the instances, which lets these tests run without
  // a GL context.
  std::shared_ptr<NQ::Material> m_material = std::make_shared<NQ::Material>("fake", nullptr);
};

SceneSubMesh Triangle(const std::string& symbol) {
  SceneSubMesh mesh;
  // Three vertices of three floats. No vertex size or other attribute is set, so the mesh has
  // positions only, 12 bytes a vertex.
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.indices = {0, 1, 2};
  mesh.symbol = symbol;
  return mesh;
}

Record Textured(const std::string& diffuse) {
  Record record;
  record.channels[Record::DIFFUSE].kind = Record::kTexture;
  record.channels[Record::DIFFUSE].texture = diffuse;
  // The factor and the leading number differ from the record's other values, so a field lost or
  // read from the wrong place shows up in the comparisons.
  record.channels[Record::TRANSPARENCY].factor = 0.25f;
  record.leading = 7;
  return record;
}

class SceneTest : public testing::Test {
 protected:
  // The scene gets a plain pointer to the factory. As m_factory is declared before m_scene, it
  // outlives the scene that uses it.
  SceneTest() { m_scene.SetMaterialFactory(&m_factory); }

  // Writes the file under a fresh name and loads it.
  std::unique_ptr<NQ::SceneNode> Load(const SceneFileBuilder& builder, bool loadFlag = false) {
    const std::string name = "scene" + std::to_string(m_files++) + ".bdae";
    m_folder.WriteFile(name, builder.Bytes());
    // All loads of a test go through the same m_scene, so geometries and effects from earlier
    // files are still in its tables when the next one is read.
    return std::unique_ptr<NQ::SceneNode>(m_scene.Load(name, loadFlag));
  }

  std::unique_ptr<NQ::SceneNode> LoadNodes(const std::string& nodes) {
    SceneFileBuilder builder;
    // No material is bound to "sym", so a node that uses this geometry gets its material from the
    // default record.
    builder.AddGeometry("geom", {Triangle("sym")});
    builder.SetVisualScene(VisualScene(nodes));
    return Load(builder);
  }

  testing_support::RestoredMounts m_mounts;
  testing_support::TempFolder m_folder;
  // Takes the folder's path in its initialiser, so it has to stay declared after m_folder.
  testing_support::ScopedMount m_searchPath{m_folder.Path()};
  RecordingFactory m_factory;
  NQ::Scene m_scene;
  int m_files = 0;
};

TEST(DecimalTextTest, ReadsTheTransformNumbers) {
  // A missing digit on one side of the point is accepted, as in "7." and "-.5". An exponent mark
  // without digits spoils the whole number: "1e" is 0, not 1. The last entry, 20 digits long, is
  // too big for a signed 64-bit integer and must still come out near 1.23e19.
  const std::pair<const char*, float> cases[] = {
      {"1.5e2", 150.0f}, {"-.5", -0.5f},  {"+2", 2.0f},   {"  \t\r\n3.25", 3.25f}, {"7.", 7.0f},
      {"1e-3", 0.001f},  {"2E+2", 200.0f}, {"1e", 0.0f},  {".", 0.0f},            {"-", 0.0f},
      {"abc", 0.0f},     {"", 0.0f},      {"0.000001", 1e-6f}, {"12345678901234567890", 1.2345679e19f},
  };
  for (const auto& [text, expected] : cases) {
    const char* cursor = text;
    EXPECT_FLOAT_EQ(NQ::ReadDecimal(cursor), expected) << '"' << text << '"';
  }
  float values[4];
  // Any white space separates the numbers, a line break included. The text holds three for four
  // places, and the last place must be written too, not left as it was.
  NQ::ReadDecimals("1 -2.5\n3e1", values, 4);
  EXPECT_THAT(values, testing::ElementsAre(1.0f, -2.5f, 30.0f, 0.0f)) << "a missing number reads as 0";
}

TEST_F(SceneTest, IndexWidthFollowsTheIndexCount) {
  SceneFileBuilder builder;
  // The two counts lie on either side of the limit: 65535 indices are stored as short, 65536 as
  // int. Both meshes have just three vertices, so the vertex count plays no part in the choice.
  for (int count : {65535, 65536}) {
    SceneSubMesh mesh = Triangle("sym");
    mesh.indices.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) mesh.indices[size_t(i)] = i % 3;
    builder.AddGeometry("geom" + std::to_string(count), {mesh});
  }
  // No node uses the geometries, yet they are read into the scene's table, where the test picks
  // them up.
  builder.SetVisualScene(VisualScene(""));
  ASSERT_NE(Load(builder), nullptr);
  const NQ::Mesh& shortMesh = *m_scene.GetGeometries().at("geom65535").front().mesh;
  ASSERT_NE(shortMesh.m_rawShortIndices, nullptr);
  EXPECT_EQ(shortMesh.m_rawIntIndices, nullptr);
  // The last index is checked because a list cut short or read at the wrong width goes wrong there
  // first: 65534 % 3 is 2 here, and 65535 % 3 is 0 in the int mesh.
  EXPECT_EQ(shortMesh.m_rawShortIndices[65534], 65534 % 3);
  const NQ::Mesh& intMesh = *m_scene.GetGeometries().at("geom65536").front().mesh;
  ASSERT_NE(intMesh.m_rawIntIndices, nullptr);
  EXPECT_EQ(intMesh.m_rawShortIndices, nullptr);
  EXPECT_EQ(intMesh.m_rawIntIndices[65535], 65535 % 3);
  EXPECT_EQ(intMesh.m_verticesCount, 3);
  EXPECT_EQ(intMesh.m_vertexSize, 12);
  EXPECT_EQ(intMesh.m_offsets[NQ::Mesh::POSITION], 0);
  // An attribute the file does not give has offset -1, as 0 is a valid offset.
  EXPECT_EQ(intMesh.m_offsets[NQ::Mesh::NORMAL], -1);
}

TEST_F(SceneTest, NodesTakeTheirNamesAndGeometriesFromTheVisualScene) {
  const auto root = LoadNodes(
      "<node name=\"table\"><instance_geometry url=\"##geom\"/>"
      "<node/><node name=\"\"/><node/><node/></node>"
      "<node><instance_geometry url=\"#missing\"/></node>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "root");
  ASSERT_EQ(root->GetChildCount(), 2);
  NQ::SceneNode* table = root->GetChild(0);
  EXPECT_EQ(table->GetName(), "table");
  ASSERT_EQ(table->m_renderProxies.size(), 1u) << "a url with two leading '#' names geom";
  // The proxy points at the very mesh in the scene's table; loading a node makes no copy of it.
  EXPECT_EQ(table->m_renderProxies[0].GetMesh().get(), m_scene.GetGeometries().at("geom").front().mesh.get());
  ASSERT_EQ(table->GetChildCount(), 4);
  // A node without a name attribute is called after its parent, a dash and the number of children
  // the parent already has. Named siblings count too, so the last of the four becomes table-3.
  EXPECT_EQ(table->GetChild(0)->GetName(), "table-0");
  EXPECT_EQ(table->GetChild(1)->GetName(), "") << "an empty name attribute is a name";
  EXPECT_EQ(table->GetChild(3)->GetName(), "table-3") << "the parent already had three children";
  EXPECT_EQ(root->GetChild(1)->GetName(), "root-1");
  EXPECT_TRUE(root->GetChild(1)->m_renderProxies.empty()) << "an unknown geometry gives no proxies";
  // The root is the top of the loaded tree at each depth, not the direct parent.
  EXPECT_EQ(table->GetRoot(), root.get());
  EXPECT_EQ(table->GetChild(3)->GetRoot(), root.get());
}

TEST_F(SceneTest, NodesNestedTooDeepAreLeftOut) {
  std::string nodes;
  // Far deeper than the limit, so that a loader recursing without a bound would run into the
  // stack's limits.
  for (int i = 0; i < 5000; ++i) nodes += "<node name=\"n" + std::to_string(i) + "\">";
  for (int i = 0; i < 5000; ++i) nodes += "</node>";
  testing_support::LogCapture log;
  const auto root = LoadNodes(nodes);
  ASSERT_NE(root, nullptr);
  // The top node is n0, so a limit of 256 levels keeps n0 to n255. The deepest kept node must have
  // no children, and the log line names it.
  const std::string last = "n" + std::to_string(NQ::Scene::kMaxNodeDepth - 1);
  EXPECT_NE(root->FindByName(last), nullptr);
  EXPECT_EQ(root->FindByName(last)->GetChildCount(), 0);
  EXPECT_TRUE(log.Contains("nodes nested deeper than 256 levels under " + last + " are left out")) << log.Text();
}

TEST_F(SceneTest, EveryVisualSceneWithTheUrlsIdLoadsUnderOneRoot) {
  SceneFileBuilder builder;
  // Written out in full because the ids matter here. Two scenes carry the id "a" that the url asks
  // for and one carries "b"; the nodes of both "a" scenes are joined in file order and "b" is
  // passed over.
  builder.SetVisualScene(
      "<COLLADA><scene><instance_visual_scene url=\"#a\"/></scene><library_visual_scenes>"
      "<visual_scene id=\"a\"><node name=\"first\"/></visual_scene>"
      "<visual_scene id=\"b\"><node name=\"other\"/></visual_scene>"
      "<visual_scene id=\"a\"><node name=\"second\"/></visual_scene>"
      "</library_visual_scenes></COLLADA>");
  const auto root = Load(builder);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChild(0)->GetName(), "first");
  EXPECT_EQ(root->GetChild(1)->GetName(), "second");
}

TEST_F(SceneTest, TransformsReadMatricesAndTranslateRotateScale) {
  // Node m also carries a translate of 9 9 9, and the expected (5, 6, 7) shows that a matrix makes
  // the other elements count for nothing. The axis 0 0 2 in node z must be brought to unit length
  // before it is used.
  const auto root = LoadNodes(
      "<node name=\"m\"><matrix>1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1</matrix><translate>9 9 9</translate></node>"
      "<node name=\"none\"><rotate>0 0 0 90</rotate></node>"
      "<node name=\"z\"><rotate>0 0 2 90</rotate></node>"
      "<node name=\"trs\"><translate>1 2 3</translate><rotate>0 0 1 90</rotate><scale>2 2 2</scale></node>"
      "<node name=\"bad\"><translate>-.5 x</translate></node>");
  ASSERT_NE(root, nullptr);
  const auto local = [&](const char* name) { return root->FindByName(name)->m_localTransforms.front(); };
  // glm indexes by column, so [3] is the translation.
  EXPECT_EQ(local("m")[3], glm::vec4(5, 6, 7, 1)) << "row-major text: the last column is the translation";
  EXPECT_EQ(local("none"), glm::mat4(1.0f)) << "a zero axis gives no rotation";
  testing_support::ExpectNear(glm::vec3(local("z") * glm::vec4(1, 0, 0, 1)), glm::vec3(0, 1, 0));
  // T x R x S: scaled to 2, turned onto +y, moved by (1, 2, 3).
  testing_support::ExpectNear(glm::vec3(local("trs") * glm::vec4(1, 0, 0, 1)), glm::vec3(1, 4, 3));
  // Reading stops making sense at the "x": the first number stands and the places after it become
  // 0.
  EXPECT_EQ(local("bad")[3], glm::vec4(-0.5f, 0, 0, 1));
  // Nodes come out of the loader dirty, so their world transforms are worked out on first use.
  EXPECT_TRUE(root->FindByName("z")->IsDirty());
}

TEST_F(SceneTest, BoundMaterialsComeFromTheEffectRecordWithTheNodesLoadFlag) {
  SceneFileBuilder builder;
  builder.AddEffect("wood-effect", Textured("wood.png"));
  builder.AddMaterial("wood", "wood-effect");
  // This material points at an effect that is not in the file. It must still yield an instance,
  // made from the empty record, and not drop the sub-mesh.
  builder.AddMaterial("orphan", "no-such-effect");
  // The three sub-meshes stand for three outcomes: bound to a known effect, bound to an unknown
  // one, and not bound at all. The factory is asked once for each, in this order.
  builder.AddGeometry("geom", {Triangle("top"), Triangle("legs"), Triangle("unbound")});
  builder.SetVisualScene(VisualScene(
      "<node name=\"table\"><instance_geometry url=\"#geom\"><bind_material><technique_common>"
      "<instance_material symbol=\"top\" target=\"#nothing\"/>"
      "<instance_material symbol=\"top\" target=\"#wood\"/>"
      "<instance_material symbol=\"legs\" target=\"#orphan\"/>"
      "</technique_common></bind_material></instance_geometry></node>"));
  testing_support::LogCapture log;
  const auto root = Load(builder, true);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(m_factory.records.size(), 3u);
  EXPECT_THAT(m_factory.symbols, testing::ElementsAre("top", "legs", "unbound"));
  const Record& top = m_factory.records[0];
  // The first binding of "top" leads to no material at all, so a texture here can only come from
  // the second.
  EXPECT_EQ(top.channels[Record::DIFFUSE].kind, Record::kTexture) << "a later duplicate symbol wins";
  EXPECT_EQ(top.channels[Record::DIFFUSE].texture, "wood.png");
  EXPECT_FLOAT_EQ(top.channels[Record::TRANSPARENCY].factor, 0.25f);
  EXPECT_EQ(top.leading, 7);
  // The flag is not part of the effect in the file; it comes from the argument of Load and is put
  // into the record handed to the factory.
  EXPECT_EQ(top.loadFlag, 1);
  EXPECT_EQ(m_factory.records[1].channels[Record::DIFFUSE].kind, 0) << "an unknown effect is the empty record";
  EXPECT_EQ(m_factory.records[2].channels[Record::DIFFUSE].kind, 0) << "no binding: the default record";
  EXPECT_TRUE(log.Contains("material unbound of node table has no binding")) << log.Text();
  NQ::SceneNode* table = root->FindByName("table");
  ASSERT_EQ(table->m_renderProxies.size(), 3u);
  EXPECT_EQ(table->m_renderProxies[0].GetMaterial()->GetName(), "wood.png");
  EXPECT_TRUE(table->GetLoadFlag());
}

TEST_F(SceneTest, AProxyWithoutAMaterialIsLeftOutWithALogLine) {
  // The factory still records the request but returns null, so the loader has no instance to put
  // on the proxy.
  m_factory.refuse = true;
  testing_support::LogCapture log;
  const auto root = LoadNodes("<node name=\"n\"><instance_geometry url=\"#geom\"/></node>");
  ASSERT_NE(root, nullptr);
  // Only the proxy goes; the node stays in the tree and can be found by name.
  EXPECT_TRUE(root->FindByName("n")->m_renderProxies.empty());
  EXPECT_TRUE(log.Contains("a mesh of node n has no material and is left out")) << log.Text();
}

TEST_F(SceneTest, ALaterFileReplacesAnEffectOnlyForTheNodesItBuilds) {
  // Both files use the same ids for effect, material and geometry, so the second load collides
  // with the first in all the scene's tables.
  const auto build = [&](const std::string& texture) {
    SceneFileBuilder builder;
    builder.AddEffect("fx", Textured(texture));
    builder.AddMaterial("mat", "fx");
    builder.AddGeometry("geom", {Triangle("sym")});
    builder.SetVisualScene(VisualScene(
        "<node name=\"n\"><instance_geometry url=\"#geom\"><bind_material><technique_common>"
        "<instance_material symbol=\"sym\" target=\"#mat\"/></technique_common></bind_material>"
        "</instance_geometry></node>"));
    return Load(builder);
  };
  const auto first = build("first.png");
  const auto second = build("second.png");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The first tree is looked at only after the second load. Its proxies hold material instances
  // made earlier, so replacing the table entry does not reach them.
  EXPECT_EQ(first->FindByName("n")->m_renderProxies[0].GetMaterial()->GetName(), "first.png");
  EXPECT_EQ(second->FindByName("n")->m_renderProxies[0].GetMaterial()->GetName(), "second.png");
  EXPECT_EQ(m_scene.GetEffects().at("fx").channels[Record::DIFFUSE].texture, "second.png");
}

// Every truncation of a small valid file, and records whose arrays or
// attributes do not fit: no tree, a log line, nothing read past the data.
TEST_F(SceneTest, DamagedFilesGiveNoTreeAndALogLine) {
  SceneFileBuilder builder;
  builder.AddName("k", "v");
  builder.AddEffect("fx", Textured("a.png"));
  builder.AddMaterial("mat", "fx");
  builder.AddGeometry("geom", {Triangle("sym")});
  builder.SetVisualScene(VisualScene("<node/>"));
  const std::string whole = builder.Bytes();
  // Goes from the empty file to one byte short of the whole. The complete file is left out, as it
  // would load.
  for (size_t length = 0; length < whole.size(); ++length) {
    testing_support::LogCapture log;
    const std::string name = "cut" + std::to_string(length) + ".bdae";
    m_folder.WriteFile(name, whole.substr(0, length));
    // A new scene for each cut, so that records read from a longer or shorter prefix cannot fill
    // in for missing ones.
    NQ::Scene scene;
    scene.SetMaterialFactory(&m_factory);
    EXPECT_EQ(scene.Load(name, false), nullptr) << length;
    EXPECT_TRUE(log.Contains("cannot be read: IO Error. Failed on Read")) << length << ": " << log.Text();
  }

  SceneSubMesh outside = Triangle("sym");
  // The normal would end at byte 13 of a 12-byte vertex, so reading it from the last vertex would
  // run past the data.
  outside.offsets[3] = 10;  // a 3-byte normal at 10 in a 12-byte vertex
  SceneFileBuilder badOffset;
  badOffset.AddGeometry("geom", {outside});
  testing_support::LogCapture log;
  EXPECT_EQ(Load(badOffset), nullptr);
  EXPECT_TRUE(log.Contains("Bad mesh record: attribute outside the vertex")) << log.Text();
  // A file that is not there is reported with a message of its own, apart from the read error of a
  // damaged one.
  EXPECT_EQ(std::unique_ptr<NQ::SceneNode>(m_scene.Load("no-such-file.bdae", false)), nullptr);
  EXPECT_TRUE(log.Contains("Missing scene file: no-such-file.bdae"));
}

// The models the build packs (written by scripts/make-scene-models): each
// loads from the archive with every sub-mesh bound to its own material, and
// indices inside its vertices. The table top, probed as a collision mesh,
// stands where the model puts it.
TEST(SceneModelsTest, TheShippedModelsLoadFromTheArchive) {
  // Keeps the archive mounted until the end of the test, since models are loaded from it after the
  // loop as well.
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  // Each path goes with names of nodes that must be found in its tree. The lists are samples: a
  // model may hold more nodes than are named here.
  const std::pair<const char*, std::vector<const char*>> models[] = {
      {"models/room/room_0_windows.bdae",
       {"room", "windows", "wall_px001", "wall_px002", "Plane007", "Box001", "TV", "Object004", "WalkingDummyMin",
        "WalkingDummyMax"}},
      {"models/ConferenceTable/ConferenceTable.bdae", {"ConferenceTable", "top", "leg-3"}},
      {"models/RoundTable/RoundTable.bdae", {"RoundTable", "top", "pedestal"}},
      {"models/OfficeChair/OfficeChair.bdae", {"OfficeChair", "seat", "base"}},
      {"models/DroneCamera/CameraModel.bdae", {"CameraModel", "body", "rotor-0"}},
      {"models/FlipMenu/Sphere.bdae", {"Sphere"}},
      {"models/Wristwatch/Wristwatch.bdae",
       {"WatchBody", "WatchBody2", "segDisplay_0", "segDisplay_1", "segDisplay_2", "segDisplay_3"}},
      {"models/FlipMenu/Hand.bdae", {"Open", "Closed"}},
      {"models/FlipMenu/Podium.bdae", {"Podium"}},
      {"models/FlipMenu/Cut.bdae", {"Cut"}},
      {"models/Microphone/Microphone.bdae", {"MicSign"}},
  };
  for (const auto& [path, nodes] : models) {
    testing_support::LogCapture log;
    // New for each model, so the records and geometries checked below belong to this file alone.
    RecordingFactory factory;
    NQ::Scene scene;
    scene.SetMaterialFactory(&factory);
    const std::unique_ptr<NQ::SceneNode> root(scene.Load(path, false));
    ASSERT_NE(root, nullptr) << path << log.Text();
    EXPECT_FALSE(log.Contains("W: ")) << path << log.Text();
    for (const char* node : nodes) EXPECT_NE(root->FindByName(node), nullptr) << path << " " << node;
    for (const Record& record : factory.records) {
      // An unbound symbol would arrive as the default record with kind 0, which passes neither
      // branch. A texture kind with an empty name is refused too.
      const Record::ChannelValue& diffuse = record.channels[Record::DIFFUSE];
      EXPECT_TRUE(diffuse.kind == Record::kColor || (diffuse.kind == Record::kTexture && !diffuse.texture.empty()))
          << path << ": every symbol bound";
    }
    for (const auto& [id, subMeshes] : scene.GetGeometries()) {
      for (const NQ::Scene::SubMesh& subMesh : subMeshes) {
        const NQ::Mesh& mesh = *subMesh.mesh;
        // Short indices are required of the shipped models, and the bounds check below reads that
        // array directly. Its values are unsigned, so the upper bound is the only one to test.
        ASSERT_NE(mesh.m_rawShortIndices, nullptr) << path << " " << id;
        for (int i = 0; i < mesh.m_indicesCount; ++i) ASSERT_LT(mesh.m_rawShortIndices[i], mesh.m_verticesCount);
        // Textured meshes (the watch's digits) carry their coordinates after the normal.
        const bool textured = mesh.m_offsets[NQ::Mesh::UV] >= 0;
        // Position and packed normal make 16 bytes; the two floats of a uv add 8 more, starting at
        // 16.
        EXPECT_EQ(mesh.m_vertexSize, textured ? 24 : 16) << path << " " << id;
        if (textured) {
          EXPECT_EQ(mesh.m_offsets[NQ::Mesh::UV], 16) << path << " " << id;
        }
        EXPECT_EQ(mesh.m_offsets[NQ::Mesh::NORMAL], 12);
      }
    }
  }
  NQ::Scene scene;
  RecordingFactory factory;
  scene.SetMaterialFactory(&factory);
  // The returned tree is deleted at once. What the checks need is in the scene's tables, which
  // keep their own hold on the meshes.
  std::unique_ptr<NQ::SceneNode>(scene.Load("models/room/room_0_windows.bdae", false));
  const auto& windows = scene.GetGeometries().at("window-geometry");
  // Follows the chain by hand: the sub-mesh's symbol gives the material, the material the effect,
  // the effect its record. A missing link makes at() throw and fails the test.
  EXPECT_FLOAT_EQ(scene.GetEffects().at(scene.GetMaterials().at(windows[1].symbol))
                      .channels[Record::TRANSPARENCY].factor, 0.9f) << "glass panes";

  std::unique_ptr<NQ::SceneNode>(scene.Load("models/ConferenceTable/ConferenceTable.bdae", false));
  const NQ::Mesh& top = *scene.GetGeometries().at("top-geometry").front().mesh;
  std::vector<float> positions;
  // Steps by the vertex size, as normals lie between the positions, and copies just the first 12
  // bytes of each vertex. This needs the arrays in main memory, which nothing here has uploaded or
  // released.
  for (int v = 0; v < top.m_verticesCount; ++v) {
    float xyz[3];
    std::memcpy(xyz, top.m_vertexData.get() + v * top.m_vertexSize, sizeof(xyz));
    positions.insert(positions.end(), xyz, xyz + 3);
  }
  std::vector<int32_t> indices(top.m_rawShortIndices.get(), top.m_rawShortIndices.get() + top.m_indicesCount);
  NQ::CollisionMesh collision;
  collision.SetGeometry(positions, indices);
  float distance = 0.0f;
  int crossings = 0;
  // The ray starts at height 2 and goes straight down. The table's surface at 0.76 is hit after
  // 1.24, and the second crossing is the underside, so the top is a closed slab and not a single
  // sheet.
  ASSERT_TRUE(collision.RayIntersectCount({0.3f, 0.2f, 2.0f}, {0, 0, -1}, distance, crossings));
  EXPECT_NEAR(distance, 2.0f - 0.76f, 1e-5f);
  EXPECT_EQ(crossings, 2);
}

}  // namespace
