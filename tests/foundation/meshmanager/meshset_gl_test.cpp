// The mesh set on a real context: translucent meshes over opaque ones, cut
// planes, the highlight of a selected mesh, the culling of back faces and
// an imported texture the right way up.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/meshrecordstore.h"
#include "support/aheadview.h"
#include "support/cubemesh.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"

namespace {

constexpr int kMeshSetPictureSize = 64;

class MeshSetGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    testing_support::UseSourceShaders();
    m_view = std::make_unique<testing_support::AheadView>(kMeshSetPictureSize, 90.0f);
    m_set = std::make_shared<MeshSet>(nullptr, false, &m_manager);
  }
  void TearDown() override { m_set.reset(); }

  std::shared_ptr<SurfaceMesh> AddCube(const std::string& name, const glm::vec3& centre, float half,
                                       const glm::vec3& colour, float opacity, bool insideOut = false,
                                       int faceCount = 6) {
    m_manager.SetStoredMeshColor(name, colour);
    auto mesh = testing_support::MakeCubeMesh(name, centre, half, insideOut, faceCount);
    mesh->Upload(true);
    m_set->AddMesh(mesh);
    mesh->opacity = opacity;
    return mesh;
  }

  // One frame as the application draws it: the highlight pass of the
  // previous frame gives the culling its view.
  testing_support::GLPixels Draw() {
    const NQ::Camera& camera = m_view->Camera();
    m_set->DrawHighlighted(camera);
    m_set->Update(nullptr, camera.GetPosition(), 0.0f);
    m_view->Begin();
    glDepthFunc(GL_LEQUAL);
    m_set->Render(camera);
    m_set->DrawHighlighted(camera);
    return m_view->End();
  }

  testing_support::FreshSettings m_settings;
  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  MeshManager m_manager;
  std::shared_ptr<MeshSet> m_set;
  std::unique_ptr<testing_support::AheadView> m_view;
};

constexpr int kMid = kMeshSetPictureSize / 2;

TEST_F(MeshSetGLTest, ATranslucentCubeBlendsOverTheOpaqueOneBehindIt) {
  AddCube("red", glm::vec3(0, 6, 0), 2.0f, glm::vec3(255, 0, 0), 1.0f);
  AddCube("green", glm::vec3(0, 3, 0), 0.5f, glm::vec3(0, 255, 0), 0.5f);
  const testing_support::GLPixels pixels = Draw();
  const testing_support::Rgba centre = pixels.At(kMid, kMid);
  EXPECT_GT(centre[0], 15) << "the red cube shows through";
  EXPECT_GT(centre[1], 15) << "the green cube is blended over it";
  const testing_support::Rgba redOnly = pixels.At(kMid + 8, kMid);
  EXPECT_GT(redOnly[0], 40);
  EXPECT_LT(redOnly[1], 5);
  for (const auto& [x, y] : {std::pair{1, 1}, {kMeshSetPictureSize - 2, 1}, {1, kMeshSetPictureSize - 2}}) {
    const testing_support::Rgba corner = pixels.At(x, y);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << x << ", " << y;
  }
}

TEST_F(MeshSetGLTest, ACutPlaneRemovesHalfOfEachMesh) {
  AddCube("red", glm::vec3(0, 6, 0), 2.0f, glm::vec3(255, 0, 0), 1.0f);
  AddCube("green", glm::vec3(0, 3, 0), 0.5f, glm::vec3(0, 255, 0), 0.5f);
  // Keeps x >= 0: the right half of the picture.
  m_set->SetCutPlane(glm::vec4(1, 0, 0, 0), 0);
  m_set->SetCutPlaneCount(1);
  const testing_support::GLPixels pixels = Draw();
  const testing_support::Rgba left = pixels.At(kMid - 4, kMid);
  const testing_support::Rgba right = pixels.At(kMid + 4, kMid);
  EXPECT_EQ(left[0] + left[1] + left[2], 0) << "both cubes are cut away on the left";
  EXPECT_GT(right[0], 15);
  EXPECT_GT(right[1], 15);
}

TEST_F(MeshSetGLTest, ASelectedMeshShowsTheHighlightColour) {
  AddCube("picked", glm::vec3(0, 4, 0), 1.0f, glm::vec3(200, 200, 200), 1.0f)->SetHighlighted(true);
  const testing_support::Rgba centre = Draw().At(kMid, kMid);
  EXPECT_EQ(centre[0], 255);
  EXPECT_NEAR(centre[1], 153, 1);
  EXPECT_NEAR(centre[2], 5, 1);
}

TEST_F(MeshSetGLTest, AnInsideOutFaceDrawsOnlyWithBackFacesOn) {
  // The face towards the camera, wound the wrong way round.
  AddCube("inverted", glm::vec3(0, 4, 0), 1.0f, glm::vec3(0, 0, 255), 1.0f, true, 1);
  ConfigManager::SetBoolVariable("renderMeshBackFaces", false);
  EXPECT_EQ(Draw().At(kMid, kMid)[2], 0);
  ConfigManager::SetBoolVariable("renderMeshBackFaces", true);
  EXPECT_GT(Draw().At(kMid, kMid)[2], 40);
}

// A square facing the camera, imported from an OBJ file whose texture is
// red above and blue below, shows red at the top: OBJ counts v from the
// image's bottom row (it showed upside down).
TEST_F(MeshSetGLTest, AnImportedTextureShowsTheRightWayUp) {
  testing_support::TempFolder folder;
  // Two by two pixels: red above, blue below.
  boost::filesystem::copy_file(VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/halves.png", folder / "halves.png");
  folder.WriteFile("square.mtl", "newmtl m\nmap_Kd halves.png\n");
  const boost::filesystem::path obj = folder.WriteFile(
      "square.obj", "mtllib square.mtl\nv -2 4 -2\nv 2 4 -2\nv 2 4 2\nv -2 4 2\n"
                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3 4/4\n");
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "p.vqg");
  MeshManager importer;
  importer.InjectDB(db, folder / "p_meshes", false);
  ASSERT_TRUE(importer.ImportMeshFilesSync({obj}));
  const MeshRecordStore store(db, folder / "p_meshes");
  MeshDataRecord geometry;
  MeshTextureRecord material;
  ASSERT_TRUE(store.ReadGeometry("square.obj", geometry));
  ASSERT_TRUE(store.ReadMaterial("square.obj", material));
  const bool keepGoing = false;
  auto mesh = std::make_shared<SurfaceMesh>(geometry, "square.obj", keepGoing);
  mesh->CreateMaterialTexture(material);
  mesh->Upload(true);
  m_set->AddMesh(mesh);
  mesh->opacity = 1.0f;
  const testing_support::GLPixels pixels = Draw();
  const testing_support::Rgba top = pixels.At(kMid, kMid + 8);
  const testing_support::Rgba bottom = pixels.At(kMid, kMid - 8);
  EXPECT_GT(top[0], 40);
  EXPECT_LT(top[2], 20);
  EXPECT_GT(bottom[2], 40);
  EXPECT_LT(bottom[0], 20);
}

}  // namespace
