// The proofreading steps that act on the opened project: the file named
// after it, the undo that rewrites it, the teleport to the next branch and
// the drawing by proofreading state.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projectfileio/metadatafixture.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/usercoordinateframetransformation.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"

namespace {

// A project without a Core: its name and placement are all that is read.
class ProofreadPlacedProject : public BaseProject {
 public:
  // The name matters: the proofreading file is named after it, here P_proofread.json.
  ProofreadPlacedProject() : BaseProject(nullptr, false) {
    m_pTransformation = new UserCoordinateFrameTransformation();
    SetProjectName("P");
  }
  ~ProofreadPlacedProject() override {
    LockGeometry();
    delete m_pTransformation;
  }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
};

class SWCProofreadProjectTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetBoolVariable("componentColoring", false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
    // The Y: root 1 - 2 - branch 3 - 4 - leaf 5, and 3 - 6 - leaf 7; the
    // first branch of 3 leaves along x, the second along y.
    const std::vector<std::pair<int64_t, glm::vec3>> vertices = {
        {1, {-2, 0, 0}}, {2, {-1, 0, 0}}, {3, {0, 0, 0}}, {4, {1, 0, 0}},
        {5, {2, 0, 0}},  {6, {0, 1, 0}},  {7, {0, 2, 0}},
    };
    // The vertices share type 1 and radius 1, so differences in the drawing can come only from the
    // proofreading state.
    for (const auto& [id, at] : vertices)
      m_db.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, 1, at.x, at.y, at.z, 1.0f));
    for (const auto& [parent, child] : std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {3, 6}, {6, 7}})
      m_db.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child),
                               SWCP::Edge(parent, child));
    // Comes last because the manager reads the records when the database is injected; records put
    // afterwards would not be in its skeleton.
    m_manager.InjectDB(m_db);
  }
  // GetVertex packs the radius into x and the position into y, z and w, hence the shifted
  // components. The project's placement is applied on top, which is what a teleport changes.
  glm::vec3 World(int64_t id) const {
    const glm::vec4 vertex = m_manager.GetVertex(id);
    return glm::vec3(m_project.GetTransformation()->GetCorrectedTransform() *
                     glm::vec4(vertex.y, vertex.z, vertex.w, 1.0f));
  }

  testing_support::FreshSettings m_settings;
  // The proofreading file is written below the local application data folder. The redirection
  // keeps it out of the real one and lets the test look for it under m_folders.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  SWCManager m_manager{true};
  ProofreadPlacedProject m_project;
};

TEST_F(SWCProofreadProjectTest, VisitsAndUndoGoToTheProjectsFile) {
  m_manager.SetVisited(3);
  m_manager.WriteJSON(&m_project);
  const boost::filesystem::path file = m_folders.LocalAppData() / "P_proofread.json";
  ASSERT_TRUE(boost::filesystem::exists(file));
  // The database keeps no visits, so whatever this second manager knows beyond the root must come
  // from the JSON file.
  SWCManager reopened(true);
  reopened.InjectDB(m_db);
  EXPECT_TRUE(reopened.ReadJSON(&m_project));
  EXPECT_TRUE(reopened.IsReady(5));
  // The root counts as visited from the load on, and vertex 3 was visited by hand, which makes
  // two. Visiting branch point 3 is also what makes leaf 5 ready.
  EXPECT_EQ(reopened.GetVisitedCount(), 2);

  // The undo must rewrite the file as well as the memory: a third manager reading it finds the
  // root alone, a count of 1.
  EXPECT_TRUE(m_manager.UndoLastVisit(&m_project));
  SWCManager afterUndo(true);
  afterUndo.InjectDB(m_db);
  EXPECT_TRUE(afterUndo.ReadJSON(&m_project));
  EXPECT_EQ(afterUndo.GetVisitedCount(), 1);
  EXPECT_FALSE(m_manager.ReadJSON(nullptr));
}

TEST_F(SWCProofreadProjectTest, ATeleportPutsTheNextBranchInFrontOfTheViewerPointingUp) {
  ITransformation* placement = m_project.GetTransformation();
  // Starting from a shifted and scaled placement shows that the teleport works out the new
  // position from world coordinates; with an identity placement, an error there could go
  // unnoticed.
  placement->SetPosition(glm::vec3(3.0f, -1.0f, 2.0f));
  placement->SetScale(0.5f);
  NQ::Camera camera;
  camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 viewer(0.5f, 0.0f, 1.6f);
  // With 3 and 5 visited, the first arm of the Y is finished, and the arm through 6 to leaf 7 is
  // what remains.
  m_manager.SetVisited(3);
  m_manager.SetVisited(5);
  // Branch point 3 still has the branch to 6 and 7 unchecked.
  m_manager.TeleportToNextNode(&m_project, &camera, viewer);
  // The branch point lands a quarter unit along the line of sight: (0.5, 0, 1.6) plus 0.25 * (0,
  // 1, 0) is (0.5, 0.25, 1.6). The arm from 3 to 6, along y in the skeleton, is turned onto the
  // camera's up vector z.
  testing_support::ExpectNear(World(3), viewer + 0.25f * camera.GetDirection());
  testing_support::ExpectNear(glm::normalize(World(6) - World(3)), camera.GetUp());

  // Now both leaves are visited and no target is left. The call must leave the placement alone,
  // even though the viewer passed in is a different one.
  m_manager.SetVisited(7);
  const glm::vec3 before = placement->GetPosition();
  m_manager.TeleportToNextNode(&m_project, &camera, glm::vec3(9.0f));
  EXPECT_EQ(placement->GetPosition(), before);
}

TEST_F(SWCProofreadProjectTest, TheDrawingShowsNodesByTheirState) {
  GeometryRenderer renderer(10);
  m_manager.Update(renderer, m_project);
  // Root visited and branch point ready, twice as large; leaves not
  // ready and left out; chain vertices unchecked brown.
  std::vector<glm::ivec4> colors;
  for (const GeometryVertex& vertex : renderer.GetVertices())
    colors.emplace_back(vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]);
  // The spheres are queued after the cylinders, so they are the last vertices. Seven samples less
  // the leaves 5 and 7 leave five, in the order 1, 2, 3, 4, 6.
  const std::vector<glm::ivec4> spheres(colors.end() - 5, colors.end());
  EXPECT_EQ(spheres, (std::vector<glm::ivec4>{{90, 90, 90, 255}, {160, 93, 27, 255}, {90, 20, 255, 255},
                                               {160, 93, 27, 255}, {160, 93, 27, 255}}));
}

}  // namespace
