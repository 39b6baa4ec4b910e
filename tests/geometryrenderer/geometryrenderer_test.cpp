// The geometry renderer's queues: End operations, clearing, clip planes,
// the avatar head. Nothing here touches GL.
#include "geometryrenderer/geometryrenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/logcapture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

using Indices = std::vector<uint32_t>;
using R = GeometryRenderer;

// Leaves the vertices pending; the caller picks the End operation that consumes them. Positions
// start again at x = 0 on each call while the renderer's indices run on, so tests that call this
// twice tell vertices apart by index.
void AddVertices(GeometryRenderer& renderer, int count) {
  for (int i = 0; i < count; ++i) renderer.AddVertex(glm::vec3(static_cast<float>(i), 0.0f, 0.0f), 0.01f, glm::ivec3(255));
}

// One row of the End table: how many vertices to add, which operation to call and the lists to
// compare. A list the row does not name is not compared.
struct EndCase {
  const char* name;
  int vertices;
  // Holds a pointer to a member function such as &R::EndPoints; calling it with a renderer runs
  // that member on the renderer.
  std::function<void(GeometryRenderer&)> end;
  // What each index list holds afterwards.
  std::vector<std::pair<R::IndexList, Indices>> expected;
};

TEST(GeometryRendererTest, EndOperationsTurnThePendingVerticesIntoTheirPrimitives) {
  const std::vector<EndCase> cases = {
      {"EndPoints of three", 3, &R::EndPoints, {{R::GlowPoints, {0, 1, 2}}}},
      {"EndLines of three", 3, &R::EndLines, {{R::GlowLines, {0, 1, 1, 2}}}},
      {"EndLines of one", 1, &R::EndLines, {{R::GlowLines, {}}}},
      {"EndCylinders of two", 2, &R::EndCylinders, {{R::GlowCylinders, {0, 1}}}},
      {"EndLinesWithPoints of three", 3, &R::EndLinesWithPoints,
       {{R::GlowPoints, {0, 1, 2}}, {R::GlowLines, {0, 1, 1, 2}}}},
      {"EndLinesWithPoints of none", 0, &R::EndLinesWithPoints, {{R::GlowPoints, {}}, {R::GlowLines, {}}}},
      {"EndSpheres of two", 2, &R::EndSpheres, {{R::LitSpheres, {0, 1}}}},
      {"EndLitCylinders of three", 3, &R::EndLitCylinders, {{R::LitCylinders, {0, 1, 1, 2}}}},
      {"EndTube of three", 3, &R::EndTube, {{R::LitSpheres, {0, 1, 2}}, {R::LitCylinders, {0, 1, 1, 2}}}},
      {"EndTube of none", 0, &R::EndTube, {{R::LitSpheres, {}}, {R::LitCylinders, {}}}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new renderer for each row makes the indices start at 0, as the table expects.
    GeometryRenderer renderer(0);
    AddVertices(renderer, c.vertices);
    c.end(renderer);
    // Point-like lists hold one index per vertex. Segment lists hold a pair per neighbouring two,
    // 2 * (n - 1) indices for n vertices: three give 0, 1, 1, 2 and one gives none.
    for (const auto& [list, indices] : c.expected) EXPECT_THAT(renderer.GetIndices(list), ElementsAreArray(indices));
    // Every vertex is consumed, also the one that made no segment.
    EXPECT_EQ(renderer.GetFirstPendingVertex(), static_cast<uint32_t>(c.vertices));
  }
}

// An End takes everything from the first pending vertex to the last one added. EndLines consumes 0
// and 1; vertices 2 and 3 come from separate calls but are consumed together by EndPoints.
TEST(GeometryRendererTest, LaterEndsSeeOnlyNewVerticesAndUnendedOnesJoinTheNextEndOfAnyKind) {
  GeometryRenderer renderer(0);
  AddVertices(renderer, 2);
  renderer.EndLines();
  AddVertices(renderer, 1);  // left pending
  AddVertices(renderer, 1);
  renderer.EndPoints();
  EXPECT_THAT(renderer.GetIndices(R::GlowLines), ElementsAre(0, 1));
  EXPECT_THAT(renderer.GetIndices(R::GlowPoints), ElementsAre(2, 3));
}

TEST(GeometryRendererTest, VerticesKeepTheLowColourBitsAndTheRgbFormIsOpaque) {
  GeometryRenderer renderer(0);
  // 256 + 7 = 263 does not fit in a byte: its low eight bits give 7, where clamping would give
  // 255.
  renderer.AddVertex(glm::vec3(1.0f, 2.0f, 3.0f), 0.5f, glm::ivec3(256 + 7, 255, 0));
  renderer.AddVertex(glm::vec3(0.0f), 0.0f, glm::ivec4(1, 2, 3, 4));
  const auto& v = renderer.GetVertices();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].position, glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(v[0].size, 0.5f);
  EXPECT_THAT(v[0].color, ElementsAre(7, 255, 0, 255));
  EXPECT_THAT(v[1].color, ElementsAre(1, 2, 3, 4));
}

// The four queues here number their vertices in one shared sequence: the billboard takes 0, the
// planes 1 to 4, the alpha planes 5 to 7 and the triangles 8 to 10. The vertex checks below follow
// from that.
TEST(GeometryRendererTest, BillboardsAndPlanesTakeTheTextureAndPixelsCurrentAtTheirEnd) {
  GeometryRenderer renderer(0);
  // A null texture will do, since the test looks at the queued records and never draws them.
  renderer.SetBillboardTexture(nullptr, glm::ivec2(256, 128), glm::ivec2(128, 64));
  AddVertices(renderer, 1);
  renderer.EndBillboards();
  renderer.SetBillboardTexture(nullptr, glm::ivec2(4, 4), glm::ivec2(2, 2));
  AddVertices(renderer, 4);
  renderer.EndPlanes();
  AddVertices(renderer, 3);
  renderer.EndAlphaPlanes(true);
  ASSERT_EQ(renderer.GetTextured(R::Billboards).size(), 1u);
  // The two pairs given to SetBillboardTexture are packed into one vector in order. The call with
  // (4, 4) that came after EndBillboards has not changed this record.
  EXPECT_EQ(renderer.GetTextured(R::Billboards)[0].pixels, glm::ivec4(256, 128, 128, 64));
  const auto& planes = renderer.GetTextured(R::Planes);
  ASSERT_EQ(planes.size(), 4u);  // one plane and a record that completes none
  EXPECT_EQ(planes[3].vertex, 4u);
  EXPECT_EQ(planes[3].pixels, glm::ivec4(4, 4, 2, 2));
  ASSERT_EQ(renderer.GetAlphaPlanes().size(), 3u);
  // The bool given to the End is stored in each record as 1 or 0, so groups with different depth
  // handling can share a queue.
  EXPECT_EQ(renderer.GetAlphaPlanes()[0].ignoreDepth, 1u);
  EXPECT_EQ(renderer.GetAlphaPlanes()[2].vertex, 7u);
  AddVertices(renderer, 3);
  renderer.EndTexturedTriangles(false);
  ASSERT_EQ(renderer.GetTexturedTriangles().size(), 3u);
  EXPECT_EQ(renderer.GetTexturedTriangles()[0].ignoreDepth, 0u);
  EXPECT_EQ(renderer.GetTexturedTriangles()[2].vertex, 10u);
  EXPECT_EQ(renderer.GetAlphaPlanes().size(), 3u) << "a queue of its own";
  renderer.Clear(false);
  EXPECT_TRUE(renderer.GetTexturedTriangles().empty());
}

TEST(GeometryRendererTest, BoxesAreEndedFromTheFirstPendingBox) {
  GeometryRenderer renderer(0);
  renderer.AddBox(glm::mat4(2.0f), glm::ivec3(10, 20, 30));
  renderer.EndBoxes();
  renderer.AddBox(glm::mat4(1.0f), glm::ivec4(1, 2, 3, 4));
  renderer.EndBoxes();
  // The second EndBoxes adds index 1 alone. If it started from the first box again, the list would
  // be 0, 0, 1. Boxes are numbered apart from vertices, and none were added here.
  EXPECT_THAT(renderer.GetIndices(R::Boxes), ElementsAre(0, 1));
  EXPECT_THAT(renderer.GetBoxes()[0].color, ElementsAre(10, 20, 30, 255));
}

// A skeleton of 5 spheres and 4 two-vertex cylinders drawn first after a
// full clear, then glow geometry of the frame.
TEST(GeometryRendererTest, ClearKeepingLitGeometryKeepsTheSavedSkeletonOnly) {
  // The skeleton takes 5 + 4 * 2 = 13 vertices, with 5 sphere indices and 8 cylinder indices.
  // These are the sizes that Clear(true) has to return to.
  GeometryRenderer renderer(10);
  AddVertices(renderer, 5);
  renderer.EndSpheres();
  for (int i = 0; i < 4; ++i) {
    AddVertices(renderer, 2);
    renderer.EndLitCylinders();
  }
  // Has to come after the skeleton's last End and before the first glow vertex. The saved counts
  // describe the front of the queues, so whatever is added later lies behind them and is dropped.
  renderer.SaveLitGeometryCounts();
  AddVertices(renderer, 3);
  renderer.EndLines();
  renderer.AddBox(glm::mat4(1.0f), glm::ivec3(1));
  renderer.EndBoxes();
  renderer.SetSwcAlpha(0.5f);
  renderer.SetClipPlanes({glm::vec4(1.0f)}, 1);

  renderer.Clear(true);
  EXPECT_EQ(renderer.GetVertices().size(), 13u);
  // The line's vertices 13 to 15 are gone, so the pending position has to step back from 16 to 13.
  // Otherwise the next End would begin beyond the vertices that remain.
  EXPECT_EQ(renderer.GetFirstPendingVertex(), 13u);
  EXPECT_EQ(renderer.GetIndices(R::LitSpheres).size(), 5u);
  EXPECT_EQ(renderer.GetIndices(R::LitCylinders).size(), 8u);
  EXPECT_THAT(renderer.GetIndices(R::GlowLines), IsEmpty());
  EXPECT_THAT(renderer.GetIndices(R::Boxes), IsEmpty());
  EXPECT_THAT(renderer.GetBoxes(), IsEmpty());

  renderer.Clear(false);
  EXPECT_THAT(renderer.GetVertices(), IsEmpty());
  EXPECT_EQ(renderer.GetFirstPendingVertex(), 0u);
  EXPECT_THAT(renderer.GetIndices(R::LitSpheres), IsEmpty());
  // Neither clear touches the opacity or the clip planes.
  EXPECT_FLOAT_EQ(renderer.GetSwcAlpha(), 0.5f);
  EXPECT_EQ(renderer.GetClipPlaneCount(), 1);
}

TEST(GeometryRendererTest, ClipPlaneCountIsHeldToTheCapacityAndToThePlanesGiven) {
  // Created before SetClipPlanes is called, so that the message about the capacity is captured.
  testing_support::LogCapture log;
  GeometryRenderer renderer(2);
  const std::vector<glm::vec4> three = {glm::vec4(1.0f), glm::vec4(2.0f), glm::vec4(3.0f)};
  renderer.SetClipPlanes(three, 3);
  EXPECT_EQ(renderer.GetClipPlaneCount(), 2);
  EXPECT_THAT(renderer.GetClipPlanes(), ElementsAre(glm::vec4(1.0f), glm::vec4(2.0f)));
  EXPECT_TRUE(log.Contains("3 clip planes asked for; this renderer holds 2."));

  // An empty list sets the count and copies nothing.
  renderer.SetClipPlanes({}, 1);
  EXPECT_EQ(renderer.GetClipPlaneCount(), 1);
  EXPECT_EQ(renderer.GetClipPlanes()[0], glm::vec4(1.0f));
  // A negative count is held at 0.
  renderer.SetClipPlanes(three, -4);
  EXPECT_EQ(renderer.GetClipPlaneCount(), 0);

  // With a capacity of 0 a request for three planes leaves none.
  GeometryRenderer room(0);
  room.SetClipPlanes(three, 3);
  EXPECT_EQ(room.GetClipPlaneCount(), 0);
  renderer.ClearClipPlanes();
  EXPECT_EQ(renderer.GetClipPlaneCount(), 0);
}

// Two closed loops of five vertices and four edges of two make 5 + 5 + 8 = 18 vertices. Each
// vertex also gets a sphere, so there are 18 of those indices. The loops have 4 segments each and
// the edges 1, 12 in all, with two indices per segment.
TEST(GeometryRendererTest, AvatarWithoutFaceIsTheHeadFrameOfSixTubes) {
  GeometryRenderer renderer(0);
  glm::mat4 head(1.0f);
  head[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
  renderer.DrawAvatar(glm::ivec3(200, 100, 51), head, 0.5f, false, 0);
  const auto& vertices = renderer.GetVertices();
  ASSERT_EQ(vertices.size(), 18u);
  EXPECT_EQ(renderer.GetIndices(R::LitSpheres).size(), 18u);
  // Two rectangles of four segments, four edges of one.
  EXPECT_EQ(renderer.GetIndices(R::LitCylinders).size(), 2u * 12u);
  // The front corner in the halved colour, the back corner in a fifth of it.
  EXPECT_EQ(vertices[0].position, glm::vec3(1.0f - 0.18f, 2.0f - 0.12f, 3.0f));
  // The factor 0.5 gives 100, 50 and 25.5, and the fraction is cut off to 25. The back corner's
  // fifth of that is 20, 10 and 5.1, stored as 5.
  EXPECT_THAT(vertices[0].color, ElementsAre(100, 50, 25, 255));
  EXPECT_EQ(vertices[6].position, glm::vec3(1.0f - 0.12f, 2.0f - 0.06f, 3.0f + 0.12f));
  EXPECT_THAT(vertices[6].color, ElementsAre(20, 10, 5, 255));
  EXPECT_EQ(vertices[0].position, vertices[4].position);  // the front loop closes
}

TEST(GeometryRendererTest, AvatarHatIsAConeAndThreeTasselsInTheHeadsAxes) {
  GeometryRenderer renderer(0);
  // Head turned a quarter about z: local x runs along room y.
  glm::mat4 head(0.0f);
  head[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  head[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  head[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  // The matrix started as all zeros, so the last column needs its 1 as well, or the matrix would
  // not be a plain rotation.
  head[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  renderer.DrawAvatarHat(glm::ivec3(100), head);
  const auto& vertices = renderer.GetVertices();
  ASSERT_EQ(vertices.size(), 8u);
  // This head takes a local point (x, y, z) to (-y, x, z), so -0.225 in room x is 0.225 along the
  // head's own y, while z passes through unchanged.
  EXPECT_NEAR(vertices[0].position.x, -0.225f, 1e-6f);
  EXPECT_NEAR(vertices[0].position.z, -0.0072f, 1e-6f);
  EXPECT_FLOAT_EQ(vertices[1].size, 0.0632f);
  // Four separate pairs, one for the cone and one for each tassel. A single chain of eight
  // vertices would repeat the inner indices, as in 0, 1, 1, 2.
  EXPECT_THAT(renderer.GetIndices(R::LitCylinders), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
}

}  // namespace
