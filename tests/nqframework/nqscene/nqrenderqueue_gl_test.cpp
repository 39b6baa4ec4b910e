// The render queue and sky box on a real context: the green-screen clear,
// the cube-map sky and its id switches, queue order, and a scene file
// drawn with factory materials.
#include "nqframework/nqscene/nqrenderqueue.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "materialmanager/materialfactory.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqmesh.h"
#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenecache.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqscene/scenefilebuilder.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqtexture/pvrfile.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using testing::ElementsAre;
// Four pixels across let a half-width quad cover two whole columns: column 0 stands for the left
// half in the tests and column 3 for the right.
constexpr int kSize = 4;

// Positions of a quad spanning x0..x1 over the full height, at depth 0.
testing_support::SceneSubMesh Quad(float x0, float x1, const std::string& symbol) {
  testing_support::SceneSubMesh mesh;
  mesh.positions = {x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  // The symbol is the name that an instance_material element in the visual scene binds to a
  // material; tests that build their mesh directly leave it empty.
  mesh.symbol = symbol;
  return mesh;
}

// The same quad with normals facing +z (signed bytes 0, 0, 127 and a pad
// byte after each position), as lit materials need.
testing_support::SceneSubMesh LitQuad(float x0, float x1, const std::string& symbol) {
  const testing_support::SceneSubMesh flat = Quad(x0, x1, symbol);
  testing_support::SceneSubMesh mesh = flat;
  mesh.positions.clear();
  const int8_t normal[4] = {0, 0, 127, 0};
  float packed = 0.0f;
  // The four bytes travel through a float because the builder takes its vertex data as floats.
  // Only the bit pattern matters; the value as a number is meaningless and must not be computed
  // with.
  std::memcpy(&packed, normal, 4);
  for (size_t v = 0; v < 4; ++v) {
    // Copies the three position floats of vertex v, so that the packed normal follows each of
    // them.
    mesh.positions.insert(mesh.positions.end(), flat.positions.begin() + long(v * 3), flat.positions.begin() + long(v * 3 + 3));
    mesh.positions.push_back(packed);
  }
  // Twelve bytes of position and four of normal. The normal's offset has to be set along with the
  // size, or the new bytes would be skipped as unused.
  mesh.vertexSize = 16;
  mesh.offsets[3] = 12;
  return mesh;
}

// Outputs the proxy's first colour where u_WVP puts the vertices.
const char* kFlatVertex =
    "#version 430\nin vec3 a_pos;\nuniform mat4 u_WVP;\nvoid main() { gl_Position = u_WVP * vec4(a_pos, 1.0); }\n";
const char* kFlatFragment =
    "#version 430\nuniform vec4 u_color;\nout vec4 o_color;\nvoid main() { o_color = u_color; }\n";

class RenderQueueGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    // The temporary folder is where the tests write their sky boxes and scenes, and the second
    // path adds the resources that come with the tests. RestoredMounts is already constructed by
    // now, so it has seen the search paths as they were before.
    NQ::FileSystem::AddResourcesSearchPath(m_folder.Path());
    NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    // The context is new for each test, so a program remembered in static state from an earlier
    // one must not count as still in use.
    NQ::Shader::ResetCurrentProgram();
    // Runs after m_folders has redirected the user folders, since members are constructed before
    // SetUp. The tests then change settings on top of what is loaded here.
    ConfigManager::LoadConfig();
    ASSERT_EQ(m_target.Init(kSize, kSize, true, false, true, false), 0);
    m_target.Bind();
    glViewport(0, 0, kSize, kSize);
    Clear(0.0f, 0.0f, 0.0f);
  }
  // Runs before the members are destroyed, so the target is unbound while it and its context still
  // exist.
  void TearDown() override { m_target.Unbind(); }

  static void Clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    // Depth is cleared along with colour, so that what an earlier draw left there cannot hide the
    // next one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  static std::vector<uint8_t> Pixel(int x, int y) {
    std::vector<uint8_t> rgba(4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // A one-colour cube map "Textures/skybox_<id>.pvr" below the temp folder.
  void WriteSkybox(int id, uint8_t r, uint8_t g, uint8_t b) {
    testing_support::PVRLayout layout;
    layout.faces = 6;
    std::string faces;
    // The faces follow one another in the file's data, each a single pixel in the same colour, so
    // the result does not depend on where the camera looks.
    for (int face = 0; face < 6; ++face) faces += testing_support::Pixels(1, r, g, b);
    boost::filesystem::create_directories(m_folder / "Textures");
    m_folder.WriteFile("Textures/skybox_" + std::to_string(id) + ".pvr", testing_support::PVRFile(layout, faces));
  }

  // Members are destroyed in reverse order: the framebuffer goes while the context is alive, and
  // the search paths and user folders are restored after the temporary folder is gone.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  testing_support::TempFolder m_folder;
  testing_support::LogCapture m_log;
  NQ::FBO m_target;
  NQ::Camera m_camera;
};

TEST_F(RenderQueueGLTest, GreenScreenClearsToTheSettingsColourWithoutItsAlpha) {
  // Read as ARGB this is alpha 0x33, red 0, green 0xFF and blue 0. If the alpha were used, the
  // last component would read 0.2 instead of the expected 1.0.
  ConfigManager::SetIntVariable("greenScreenColorARGB", 0x3300FF00);
  NQ::RenderQueue queue;
  queue.LoadSkybox(true, NQ::Skybox::kNone);
  // Switched on beforehand so that the check after the draw can tell whether DrawSkybox leaves
  // this state as it found it.
  glEnable(GL_FRAMEBUFFER_SRGB);
  queue.DrawSkybox(m_camera, NQ::Skybox::kGreenScreen);
  float rgba[4] = {};
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, rgba);
  EXPECT_THAT(rgba, ElementsAre(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB)) << "sRGB writes are on again";
  glDisable(GL_FRAMEBUFFER_SRGB);
}

TEST_F(RenderQueueGLTest, TheSkyBoxKeepsItsTextureWhileSwitchedOff) {
  // At brightness 1 the pixel shows the texture's own colour, unscaled.
  ConfigManager::SetFloatVariable("skyboxBrightness", 1.0f);
  WriteSkybox(3, 0, 0, 200);
  NQ::RenderQueue queue;
  queue.LoadSkybox(true, NQ::Skybox::kNone);
  // LoadSkybox was given kNone, so the change to sky 3 comes with this draw, which has to fetch
  // the texture.
  queue.DrawSkybox(m_camera, 3);
  // Stored as sRGB: 200 samples as linear 147.
  EXPECT_THAT(Pixel(2, 2), ElementsAre(0, 0, 147, 255)) << m_log.Text();
  // Holding a reference here keeps the texture alive, so an equal pointer later does mean the same
  // texture and not a new one placed at the same address.
  const NQ::TexturePtr texture = queue.GetSkybox().GetTexture();
  ASSERT_NE(texture, nullptr);

  Clear(0.0f, 0.0f, 0.0f);
  queue.DrawSkybox(m_camera, NQ::Skybox::kNone);
  EXPECT_THAT(Pixel(2, 2), ElementsAre(0, 0, 0, 255)) << "nothing drawn";
  EXPECT_EQ(queue.GetSkybox().GetTexture(), texture) << "still referenced";
  queue.DrawSkybox(m_camera, 3);
  EXPECT_THAT(Pixel(2, 2), ElementsAre(0, 0, 147, 255));
  EXPECT_EQ(queue.GetSkybox().GetTexture(), texture) << "not read again";
  // A sky drawn with depth writes off has to turn them on again: glClear obeys the mask too, so
  // the next frame's depth clear would otherwise do nothing.
  GLint depthWrites = 0;
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_EQ(depthWrites, GL_TRUE);
}

TEST_F(RenderQueueGLTest, ProxiesDrawInQueueOrderAndTheQueueEmpties) {
  NQ::Shader flat;
  flat.CompileSources("", "flat", kFlatVertex, kFlatFragment);
  ASSERT_TRUE(flat.IsLinked());
  testing_support::SceneSubMesh left = Quad(-1, 0, ""), whole = Quad(-1, 1, "");
  // Builds a mesh straight from the quad's arrays, without a scene file: 4 vertices of 3 floats
  // are the 48 bytes copied, and the indices are narrowed to 16 bits.
  const auto meshOf = [](const testing_support::SceneSubMesh& quad) {
    auto mesh = std::make_shared<NQ::Mesh>();
    mesh->m_verticesCount = 4;
    mesh->m_vertexSize = 12;
    mesh->m_offsets[NQ::Mesh::POSITION] = 0;
    mesh->m_vertexData = std::make_unique<uint8_t[]>(48);
    std::memcpy(mesh->m_vertexData.get(), quad.positions.data(), 48);
    mesh->m_indicesCount = 6;
    mesh->m_rawShortIndices = std::make_unique<uint16_t[]>(6);
    std::copy(quad.indices.begin(), quad.indices.end(), mesh->m_rawShortIndices.get());
    return mesh;
  };
  NQ::SceneNode root("root", false);
  // The order in this vector is the drawing order under test: the red quad over the full width
  // first, then the green one over the left half.
  root.m_renderProxies.resize(2);
  root.m_renderProxies[0].SetMesh(meshOf(whole));
  root.m_renderProxies[0].SetColor(glm::vec4(1, 0, 0, 1));
  root.m_renderProxies[1].SetMesh(meshOf(left));
  root.m_renderProxies[1].SetColor(glm::vec4(0, 1, 0, 1));
  root.UploadMeshes(true);
  // Both quads lie at depth 0. With the default depth comparison the second would fail against the
  // first at equal depth, and the picture would not show the order.
  glDisable(GL_DEPTH_TEST);

  NQ::RenderQueue queue;
  queue.AddNode(root);
  // The last argument says whether to empty the queue after drawing. The camera is left untouched,
  // and the checked columns rely on it mapping -1..1 onto the whole target.
  queue.DrawWithShader(m_camera, &flat, false);
  EXPECT_THAT(Pixel(0, 1), ElementsAre(0, 255, 0, 255)) << "the later proxy over the earlier one";
  EXPECT_THAT(Pixel(3, 1), ElementsAre(255, 0, 0, 255));
  EXPECT_EQ(queue.GetProxies().size(), 2u) << "kept for a second draw";
  Clear(0, 0, 0);
  queue.DrawWithShader(m_camera, &flat, true);
  EXPECT_THAT(Pixel(3, 1), ElementsAre(255, 0, 0, 255));
  EXPECT_TRUE(queue.GetProxies().empty());
  // Drawing here also checks the path without a shader override on a queue that has nothing in it.
  queue.Draw(m_camera);
  EXPECT_TRUE(queue.GetProxies().empty()) << "an empty queue draws nothing and stays empty";
}

// The whole way: a scene file with a lit colour and a glass material, a
// hidden node, factory materials, meshes shared between nodes uploaded
// once, and the queue drawing the visible ones.
TEST_F(RenderQueueGLTest, ASceneFileDrawsWithFactoryMaterials) {
  // Needs the context from the fixture and the search paths set in SetUp, since its materials are
  // built on construction.
  MaterialFactory factory;
  ASSERT_EQ(factory.GetMaterials().size(), 5u) << m_log.Text();
  testing_support::SceneFileBuilder builder;
  NQ::MeshMaterialRecord glass;
  // The transparency channel is what separates the two effects: with this record the factory picks
  // the glass display, and with the empty record the lit colour, as the names checked below show.
  glass.channels[NQ::MeshMaterialRecord::TRANSPARENCY] = {NQ::MeshMaterialRecord::kColor, glm::vec4(1), 0.9f, ""};
  builder.AddEffect("plain-fx", NQ::MeshMaterialRecord());
  builder.AddEffect("glass-fx", glass);
  builder.AddMaterial("plain", "plain-fx");
  builder.AddMaterial("glass", "glass-fx");
  builder.AddGeometry("left", {LitQuad(-1, 0, "m")});
  builder.AddGeometry("right", {LitQuad(0, 1, "m")});
  // Ends right after the '#', so each node appends the id of its own material.
  const std::string bind = "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#";
  builder.SetVisualScene(testing_support::VisualScene(
      "<node name=\"a\"><instance_geometry url=\"#left\">" + bind + "plain\"/></technique_common></bind_material>"
      "</instance_geometry></node>"
      "<node name=\"b\"><instance_geometry url=\"#left\">" + bind + "plain\"/></technique_common></bind_material>"
      "</instance_geometry></node>"
      "<node name=\"hidden\"><instance_geometry url=\"#right\">" + bind +
      "glass\"/></technique_common></bind_material></instance_geometry></node>"));
  m_folder.WriteFile("room.bdae", builder.Bytes());

  NQ::Scene scene;
  scene.SetMaterialFactory(&factory);
  // Load hands over a raw pointer, and the unique_ptr takes ownership of the whole tree.
  std::unique_ptr<NQ::SceneNode> root(scene.Load("room.bdae", false));
  ASSERT_NE(root, nullptr) << m_log.Text();
  // Nodes a and b share the mesh of geometry "left", so this walk reaches it twice, the second
  // time with its arrays already released.
  root->UploadMeshes(true);
  NQ::SceneNode* hidden = root->FindByName("hidden");
  EXPECT_EQ(hidden->m_renderProxies[0].GetMaterial()->GetName(), "MaterialFactoryGlassDisplay");
  EXPECT_EQ(root->FindByName("a")->m_renderProxies[0].GetMaterial()->GetName(), "MaterialFactoryLitColor");
  const auto& shared = root->FindByName("b")->m_renderProxies[0].GetMesh();
  EXPECT_EQ(static_cast<NQ::Mesh*>(shared.get())->GetBuffers().GetIndexCount(), 6) << "the second upload kept it";
  // Set before AddNode, which collects the proxies to draw; a hidden node adds none.
  hidden->m_visible = false;

  // Nodes a and b put the same quad at the same depth, so the depth test is left out of the
  // picture.
  glDisable(GL_DEPTH_TEST);
  NQ::RenderQueue queue;
  RenderStats::GetInstance().UpdateFPS(0.0f);
  queue.AddNode(*root).Draw(m_camera);
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 2) << "a and b, not the hidden node";
  // The exact shade depends on the lighting, so the test only asks for something other than the
  // clear colour.
  EXPECT_NE(Pixel(0, 1), std::vector<uint8_t>({0, 0, 0, 255})) << "the lit colour covers the left half";
  EXPECT_THAT(Pixel(3, 1), ElementsAre(0, 0, 0, 255));
  EXPECT_FALSE(m_log.Contains("E: ")) << m_log.Text();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Two quads, "a" on the left and "b" on the right, in the plain material.
std::string TwoQuadScene() {
  testing_support::SceneFileBuilder builder;
  builder.AddEffect("plain-fx", NQ::MeshMaterialRecord());
  builder.AddMaterial("plain", "plain-fx");
  builder.AddGeometry("left", {LitQuad(-1, 0, "m")});
  builder.AddGeometry("right", {LitQuad(0, 1, "m")});
  const std::string bind =
      "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#plain\"/></technique_common>"
      "</bind_material>";
  // The child a-child has no geometry. It is there so that a copied tree has a nested node whose
  // parent and root can be checked.
  builder.SetVisualScene(testing_support::VisualScene(
      "<node name=\"a\"><instance_geometry url=\"#left\">" + bind + "</instance_geometry>"
      "<node name=\"a-child\"/></node>"
      "<node name=\"b\"><instance_geometry url=\"#right\">" + bind + "</instance_geometry></node>"));
  return builder.Bytes();
}

TEST_F(RenderQueueGLTest, TheFactorysSceneCacheReadsAFileOnceAndEachCopyIsShownAlone) {
  MaterialFactory factory;
  // The cache belongs to the factory and this pointer does not own it, so it must not be used once
  // the factory is gone.
  NQ::SceneCache* const cache = factory.GetSceneCache();
  ASSERT_NE(cache, nullptr);
  m_folder.WriteFile("pair.bdae", TwoQuadScene());
  std::unique_ptr<NQ::SceneNode> first = cache->Instance("pair.bdae", true);
  ASSERT_NE(first, nullptr) << m_log.Text();
  // A changed file is not read again: the copies come from the first read.
  m_folder.WriteFile("pair.bdae", "not a scene");
  std::unique_ptr<NQ::SceneNode> second = cache->Instance("pair.bdae", true);
  ASSERT_NE(second, nullptr) << m_log.Text();
  ASSERT_NE(second.get(), first.get());

  NQ::SceneNode* const secondA = second->FindByName("a");
  ASSERT_NE(secondA, nullptr);
  // Only the nodes are copied. The mesh is one object behind a shared pointer, so a second copy
  // costs no second upload.
  EXPECT_EQ(secondA->m_renderProxies[0].GetMesh(), first->FindByName("a")->m_renderProxies[0].GetMesh())
      << "the copies share the uploaded mesh";
  EXPECT_TRUE(second->GetLoadFlag());
  NQ::SceneNode* const secondChild = second->FindByName("a-child");
  ASSERT_NE(secondChild, nullptr);
  EXPECT_EQ(secondChild->GetParent(), secondA);
  EXPECT_EQ(secondChild->GetRoot(), second.get()) << "the copy is a tree of its own";

  // Hiding and moving nodes of one copy leaves the other as loaded.
  first->FindByName("b")->m_visible = false;
  // Five units up is far outside the -1..1 the target shows. If the copies shared their
  // transforms, the second copy would move away as well and its pixels would stay black.
  first->m_localTransforms[0] = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 5.0f, 0.0f));
  // A transform written directly into the node is not noticed by itself; marking it dirty makes
  // the world matrices be worked out again.
  first->MarkDirty();
  glDisable(GL_DEPTH_TEST);
  NQ::RenderQueue queue;
  // Just the second copy is queued. Column 3 would stay black if hiding b in the first copy had
  // reached this one.
  queue.AddNode(*second).Draw(m_camera);
  EXPECT_NE(Pixel(0, 1), std::vector<uint8_t>({0, 0, 0, 255})) << "the second copy's a";
  EXPECT_NE(Pixel(3, 1), std::vector<uint8_t>({0, 0, 0, 255})) << "the second copy's b";
  EXPECT_FALSE(m_log.Contains("E: ")) << m_log.Text();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderQueueGLTest, AMissingSceneFileIsLookedForOnceAndAnswersNull) {
  MaterialFactory factory;
  NQ::SceneCache* const cache = factory.GetSceneCache();
  EXPECT_EQ(cache->Instance("absent.bdae", true), nullptr);
  // The file now exists and is valid, so the null below can only come from the remembered failure.
  m_folder.WriteFile("absent.bdae", TwoQuadScene());
  EXPECT_EQ(cache->Instance("absent.bdae", true), nullptr) << "the failure is kept for the factory's life";
  EXPECT_EQ(cache->Instance("", true), nullptr);
  // The same path with the other flag has no remembered failure, so the file written above is now
  // read.
  EXPECT_NE(cache->Instance("absent.bdae", false), nullptr) << "each load flag is a file of its own";
}

}  // namespace
