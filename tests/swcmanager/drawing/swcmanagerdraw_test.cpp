// The skeleton's frame drawing into a geometry renderer, read back from its
// queues: what is drawn, in which primitive kind and order, sizes and
// colours; the skipped frames; the cut planes.
#include <gtest/gtest.h>

#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/colorpalette.h"
#include "projectfileio/metadatafixture.h"
#include "projects/baseproject.h"
#include "projects/usercoordinateframetransformation.h"
#include "support/freshsettings.h"
#include "swcmanager/swcmanager.h"

namespace {

// A project without a Core: only its placement is read by the drawing.
class SkeletonDrawProject : public BaseProject {
 public:
  // A null Core goes to the base class, so the project brings its own placement. The
  // transformation allocated here is owned by this class and released in the destructor.
  SkeletonDrawProject() : BaseProject(nullptr, false) { m_pTransformation = new UserCoordinateFrameTransformation(); }
  ~SkeletonDrawProject() override {
    LockGeometry();
    delete m_pTransformation;
  }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
  void SetScale(float scale) { m_pTransformation->SetScale(scale); }
};

// Drops the alpha byte, so the result compares directly with the three-component colours of
// GetiVec3Color. A test that cares about alpha reads color[3] itself.
glm::ivec3 DrawnColor(const GeometryVertex& vertex) {
  return glm::ivec3(vertex.color[0], vertex.color[1], vertex.color[2]);
}

class SWCManagerDrawTest : public testing::Test {
 protected:
  // The drawing takes these values from the process-wide settings, and some tests change them, so
  // they are set again before each test. With a multiplier of 1, no transform and no project
  // scale, a stored radius of 2 is queued as size 2.
  void SetUp() override {
    ConfigManager::SetBoolVariable("loopControl", false);
    ConfigManager::SetBoolVariable("componentColoring", false);
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetBoolVariable("cutSWC", false);
    ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
  }
  // Writes straight to the database; the manager sees the vertex after the next Load(). The
  // vertices lie on the x axis, so one coordinate is enough to tell them apart.
  void StoreVertex(int64_t id, float x, float radius, int32_t type = 3) {
    m_db.PutExperimentRecord("swcVertices::" + std::to_string(id), SWCP::Vertex(id, type, x, 0.0, 0.0, radius));
  }
  void StoreEdge(int64_t parent, int64_t child) {
    m_db.PutExperimentRecord("edge::" + std::to_string(parent) + "-" + std::to_string(child), SWCP::Edge(parent, child));
  }
  void Load() { m_manager.InjectDB(m_db); }
  // Draws one frame into m_renderer. A test that reads a second frame by index clears the renderer
  // first, because Vertex(0) would otherwise still belong to the earlier frame.
  void Draw() { m_manager.Update(m_renderer, m_project); }
  // Looks at the vertex buffer as well as the index lists, so a vertex that was queued without any
  // index also counts as drawn.
  bool NothingQueued() const {
    for (int list = 0; list < GeometryRenderer::kIndexListCount; ++list) {
      if (!m_renderer.GetIndices(static_cast<GeometryRenderer::IndexList>(list)).empty()) return false;
    }
    return m_renderer.GetVertices().empty();
  }
  const std::vector<uint32_t>& Queued(GeometryRenderer::IndexList list) const { return m_renderer.GetIndices(list); }
  const GeometryVertex& Vertex(uint32_t index) const { return m_renderer.GetVertices()[index]; }

  testing_support::FreshSettings m_settings;
  testing_support::MetadataFixture m_fixture;
  // Members are constructed in declaration order, and this initialiser calls m_fixture, so the
  // fixture has to stay declared above it.
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  SWCManager m_manager;
  SkeletonDrawProject m_project;
  GeometryRenderer m_renderer{10};
};

TEST_F(SWCManagerDrawTest, EachEdgeIsALitCylinderAndEachVertexALitSphere) {
  StoreVertex(1, 0.0f, 2.0f);
  StoreVertex(2, 10.0f, 1.0f, 4);
  StoreEdge(1, 2);
  Load();
  Draw();
  // The parent end first, then the child.
  ASSERT_EQ(Queued(GeometryRenderer::LitCylinders), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(Vertex(0).position, glm::vec3(0.0f));
  EXPECT_EQ(Vertex(0).size, 2.0f);
  EXPECT_EQ(Vertex(1).position, glm::vec3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(DrawnColor(Vertex(1)), GetiVec3Color(4));
  // The spheres get vertices of their own behind those of the cylinders instead of sharing the
  // edge's ends. One edge and two samples therefore make four vertices: 0 and 1 for the cylinder,
  // 2 and 3 for the spheres.
  ASSERT_EQ(Queued(GeometryRenderer::LitSpheres), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(DrawnColor(Vertex(2)), GetiVec3Color(3));
  EXPECT_TRUE(Queued(GeometryRenderer::GlowPoints).empty());
}

// The per-vertex look is kept between frames; every change shows in the
// next one.
TEST_F(SWCManagerDrawTest, EditsTransformsAndColouringShowInTheNextFrame) {
  // Without an edge there are no cylinders, so buffer positions 0 and 1 are the spheres of
  // vertices 1 and 2 until the edge is inserted below.
  StoreVertex(1, 0.0f, 1.0f);
  StoreVertex(2, 5.0f, 1.0f);
  Load();
  // Clearing first makes the indices start at 0 again, so the expectations read the new frame and
  // not leftovers of the last one.
  const auto redraw = [this] {
    m_renderer.Clear(false);
    Draw();
  };
  Draw();
  m_manager.UpdateType(1, 4);
  redraw();
  EXPECT_EQ(DrawnColor(Vertex(0)), GetiVec3Color(4));
  m_manager.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 3.0f, 0.0f)));
  redraw();
  EXPECT_EQ(Vertex(1).position, glm::vec3(5.0f, 3.0f, 0.0f));
  // The new position is given in scene coordinates, with the transform already included. It
  // therefore comes back as (7, 3, 0); were it taken as a skeleton position, the shift by 3 would
  // be added again and y would be 6.
  m_manager.UpdatePosition(2, glm::vec3(7.0f, 3.0f, 0.0f));
  redraw();
  EXPECT_EQ(Vertex(1).position, glm::vec3(7.0f, 3.0f, 0.0f));
  // The vertices are not joined yet, so vertex 2 forms component 2 and changes from the colour of
  // its type 3 to palette colour 2.
  ConfigManager::SetBoolVariable("componentColoring", true);
  redraw();
  EXPECT_EQ(DrawnColor(Vertex(1)), GetiVec3Color(2));
  // Child 2 joins parent 1. The new cylinder takes buffer positions 0 and 1 and moves the spheres
  // to 2 and 3, so Vertex(2) below is the sphere of vertex 1, in the colour of component 1.
  m_manager.InsertEdge(2, 1);
  redraw();
  ASSERT_EQ(Queued(GeometryRenderer::LitCylinders).size(), 2u);
  EXPECT_EQ(DrawnColor(Vertex(2)), GetiVec3Color(1));
  // The edge goes with its vertex: a cylinder left behind would add two more vertices to the
  // single sphere expected here.
  m_manager.DeletePoint(1);
  redraw();
  ASSERT_EQ(m_renderer.GetVertices().size(), 1u);
  EXPECT_EQ(Vertex(0).position, glm::vec3(7.0f, 3.0f, 0.0f));
}

TEST_F(SWCManagerDrawTest, AHiddenOrEmptySkeletonQueuesNothing) {
  // Nothing has been loaded at this point, so this is the empty case; the second draw has a vertex
  // but is hidden.
  Draw();
  EXPECT_TRUE(NothingQueued());
  StoreVertex(1, 0.0f, 1.0f);
  Load();
  m_manager.SetShowSWC(false);
  Draw();
  EXPECT_TRUE(NothingQueued());
}

// No database is injected: helper nodes are enough to make a frame draw. They follow the
// skeleton's transform, so (1, 2, 3) shifted by 1 along x is drawn at (2, 2, 3).
TEST_F(SWCManagerDrawTest, HelperNodesAloneAreDrawnAsGreySpheres) {
  m_manager.SetHelperNodes({{1.0, 2.0, 3.0}});
  m_manager.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
  Draw();
  ASSERT_EQ(Queued(GeometryRenderer::LitSpheres).size(), 1u);
  EXPECT_EQ(Vertex(0).position, glm::vec3(2.0f, 2.0f, 3.0f));
  EXPECT_EQ(DrawnColor(Vertex(0)), glm::ivec3(200, 200, 200));
}

TEST_F(SWCManagerDrawTest, SizesFollowTheMultiplierAndBothScales) {
  StoreVertex(1, 0.0f, 2.0f);
  Load();
  ConfigManager::SetFloatVariable("radiusMultiplier", 0.5f);
  Draw();
  EXPECT_EQ(Vertex(0).size, 1.0f);
  // Without this the second frame would be queued behind the first, and Vertex(0) would still show
  // the size 1 that came from 2 * 0.5.
  m_renderer.Clear(false);
  ConfigManager::SetFloatVariable("radiusMultiplier", 1.0f);
  m_manager.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  // The skeleton's own scale of 2 and the project's scale of 3 multiply: radius 2 becomes 2 * 2 *
  // 3 = 12.
  m_project.SetScale(3.0f);
  Draw();
  EXPECT_FLOAT_EQ(Vertex(0).size, 2.0f * 2.0f * 3.0f);
}

TEST_F(SWCManagerDrawTest, ComponentColoursFoldIntoTwoHundredAndFiftyFiveSlots) {
  for (int64_t id = 1; id <= 256; ++id) StoreVertex(id, static_cast<float>(id), 1.0f);
  Load();
  ConfigManager::SetBoolVariable("componentColoring", true);
  Draw();
  // Vertex n (position n - 1) is alone in component n.
  EXPECT_EQ(DrawnColor(Vertex(0)), GetiVec3Color(1));
  // The palette slot is the component number modulo 255: component 256 shares slot 1 with
  // component 1, component 255 falls on slot 0, and component 3 keeps slot 3.
  EXPECT_EQ(DrawnColor(Vertex(255)), GetiVec3Color(1));
  EXPECT_EQ(DrawnColor(Vertex(254)), GetiVec3Color(0));
  EXPECT_EQ(DrawnColor(Vertex(2)), GetiVec3Color(3));
  EXPECT_EQ(m_manager.GetColorByComponent(255), GetiVec3Color(0));
  // 9999 is neither a vertex nor a component here. The answer is colour 0, not the slot 54 that
  // folding 9999 by 255 would give.
  EXPECT_EQ(m_manager.GetColorByComponent(9999), GetiVec3Color(0));
}

TEST_F(SWCManagerDrawTest, ShollSpheresFollowTheLitSpheresAsGlowPointsLargestFirst) {
  StoreVertex(1, 0.0f, 1.0f);
  StoreVertex(2, 6.0f, 1.0f);
  StoreVertex(3, 12.0f, 1.0f);
  StoreEdge(1, 2);
  StoreEdge(2, 3);
  Load();
  m_manager.SetShollOrigin(1);
  m_manager.SetShollRadius(5.0f);
  // The farthest vertex is 12 from the origin vertex. Steps of 5 need three spheres, 5, 10 and 15,
  // the last being the first to reach past it.
  ASSERT_EQ(m_manager.GetShollSphereCount(), 3);
  m_manager.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 0.0f, 0.0f)));
  Draw();
  const std::vector<uint32_t>& spheres = Queued(GeometryRenderer::LitSpheres);
  const std::vector<uint32_t>& glow = Queued(GeometryRenderer::GlowPoints);
  ASSERT_EQ(spheres.size(), 3u);
  ASSERT_EQ(glow.size(), 3u);
  // Indices grow in queueing order, so the first glow point lying above the last lit sphere shows
  // that the Sholl spheres were added after the skeleton.
  EXPECT_GT(glow.front(), spheres.back());
  const float radii[] = {15.0f, 10.0f, 5.0f};
  for (size_t i = 0; i < 3; ++i) {
    const GeometryVertex& point = Vertex(glow[i]);
    EXPECT_EQ(point.size, radii[i]);
    // The centre is expected at 0 although the transform, set after the origin was chosen, moves
    // the skeleton by 100 along x.
    EXPECT_EQ(point.position, glm::vec3(0.0f));
    EXPECT_EQ(point.color[3], 25);
  }
}

TEST_F(SWCManagerDrawTest, ShollSpheresBeyondAHundredAndTwentyFiveAreSwitchedOff) {
  StoreVertex(1, 0.0f, 1.0f);
  StoreVertex(2, 1000.0f, 1.0f);
  StoreEdge(1, 2);
  Load();
  m_manager.SetShollOrigin(1);
  m_manager.SetShollRadius(5.0f);
  // A distance of 1000 in steps of 5 would need 200 spheres. Past the limit the count drops to 0;
  // it is not cut down to 125.
  EXPECT_EQ(m_manager.GetShollSphereCount(), 0);
  Draw();
  EXPECT_TRUE(Queued(GeometryRenderer::GlowPoints).empty());
}

TEST_F(SWCManagerDrawTest, WhileTheLockIsHeldTheFrameDrawsNothing) {
  StoreVertex(1, 0.0f, 1.0f);
  Load();
  {
    std::unique_lock<std::mutex> held = m_manager.Lock();
    // The frame has to come from another thread, because trying a std::mutex that the calling
    // thread already owns is undefined. The join also proves that Update skips the frame instead
    // of waiting: with the lock still held, a waiting Update would hang the test here.
    std::thread drawing([this] { Draw(); });
    drawing.join();
  }
  EXPECT_TRUE(NothingQueued());
  Draw();
  EXPECT_FALSE(NothingQueued());
}

TEST_F(SWCManagerDrawTest, WithoutCutSWCOrAVolumeTheClipPlanesAreCleared) {
  for (bool cut : {false, true}) {
    ConfigManager::SetBoolVariable("cutSWC", cut);
    // One plane is set beforehand, so the count of 0 shows that UpdateSynchronous removed it and
    // not merely that none was ever there.
    m_renderer.SetClipPlanes({glm::vec4(1.0f, 0.0f, 0.0f, 0.0f)}, 1);
    m_manager.UpdateSynchronous(m_renderer, &m_project);
    EXPECT_EQ(m_renderer.GetClipPlaneCount(), 0);
  }
}

}  // namespace
