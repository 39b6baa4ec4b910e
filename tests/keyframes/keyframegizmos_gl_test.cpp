// Key-frame gizmos of both tracks queued into the Core's geometry renderer
// over an opened project: how many lines and labels, in which colours, and
// the preview beside the last added key frame, and what applying a state
// refreshes in the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/cameratrack.h"
#include "keyframes/keyframecontextvalues.h"
#include "keyframes/worldstatetrack.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projects/voxelprojectglfixture.h"
#include "scene/labeltexturefactory.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// Each gizmo: the near face as a closed strip of 5 vertices (4 segments)
// and 4 fading edges of one segment each.
constexpr size_t kGizmoVertexCount = 5 + 4 * 2;
constexpr size_t kGizmoLineIndexCount = (4 + 4) * 2;

class KeyFrameGizmoGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  GeometryRenderer& Renderer() { return *TheCore().GetGeometryRenderer(); }
  // The colours of the vertices from `first` on, without their alpha.
  // The cached texture of a gizmo label: the one a billboard shows when the
  // label was drawn with that text.
  NQ::TexturePtr GizmoLabel(const std::string& text) {
    return TheCore().GetLabelTextureFactory()->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0, 0, 0, 1),
                                                              TextEngine::GetInstance().GetFontIndex("Large"),
                                                              glm::ivec2(40, 32), true);
  }
  size_t CountColour(size_t first, const glm::ivec3& colour) {
    const auto& vertices = Renderer().GetVertices();
    return std::count_if(vertices.begin() + first, vertices.end(), [&](const GeometryVertex& v) {
      return v.color[0] == colour.r && v.color[1] == colour.g && v.color[2] == colour.b;
    });
  }
};

TEST_F(KeyFrameGizmoGLTest, CameraTrackDrawsNumberedGizmosThenTheCurrentTimeOneUnlabelled) {
  CameraTrack track(&TheCore());
  Renderer().Clear(false);
  track.Draw(0);
  EXPECT_TRUE(Renderer().GetVertices().empty());
  for (const int i : {0, 1, 2}) {
    track.AddKeyFrame(i * 3000, 0, glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i), 0.0f, 0.0f)));
  }
  // Without a project nothing is drawn.
  track.Draw(1500);
  EXPECT_TRUE(Renderer().GetVertices().empty());

  ASSERT_NE(OpenMain(*s_project), nullptr);
  Renderer().Clear(false);
  const size_t labelsBefore = TheCore().GetLabelTextureFactory()->GetCachedCount();
  track.Draw(1500);
  EXPECT_EQ(Renderer().GetIndices(GeometryRenderer::GlowLines).size(), 4 * kGizmoLineIndexCount);
  EXPECT_EQ(Renderer().GetTextured(GeometryRenderer::Billboards).size(), 3u);
  EXPECT_EQ(Renderer().GetVertices().size(), 3 * (kGizmoVertexCount + 1) + kGizmoVertexCount);
  EXPECT_EQ(TheCore().GetLabelTextureFactory()->GetCachedCount(), labelsBefore + 3);
  // The current time's gizmo comes last, in red.
  const size_t currentFirst = Renderer().GetVertices().size() - kGizmoVertexCount;
  EXPECT_EQ(CountColour(currentFirst, glm::ivec3(200, 0, 0)), kGizmoVertexCount);
  EXPECT_EQ(CountColour(0, glm::ivec3(255, 255, 255)), 3 * (kGizmoVertexCount + 1));
  const auto& labels = Renderer().GetTextured(GeometryRenderer::Billboards);
  for (const TexturedPrimitive& label : labels) EXPECT_EQ(label.pixels, glm::ivec4(40, 32, 20, 16));
  EXPECT_EQ(labels[0].texture, GizmoLabel(" 1 "));
  EXPECT_EQ(labels[1].texture, GizmoLabel(" 2 "));
  EXPECT_EQ(labels[2].texture, GizmoLabel(" 3 "));
  // The fading edges end transparent.
  EXPECT_EQ(Renderer().GetVertices()[currentFirst + 6].color[3], 0);
  EXPECT_EQ(Renderer().GetVertices()[currentFirst + 5].color[3], 75);
}

TEST_F(KeyFrameGizmoGLTest, WorldStateTrackDrawsItsKeyFrameTheCurrentTimeAndThePreview) {
  ASSERT_NE(OpenMain(*s_project), nullptr);
  KeyFrameContextValues context;
  WorldStateTrack track(&TheCore(), &context);
  StateSync::WorldState* shared = TheCore().GetWorldState();
  shared->SetField(StateSync::GlobalStateRecord::HeadTransform,
                   glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 1.0f, 0.0f)));
  track.AddKeyFrame(0, 0, true);
  shared->SetIsRemoteState(false);
  CutPlaneManager* cutPlanes = TheCore().GetProject()->GetCutPlaneManager();
  cutPlanes->SetAreMenusDirty({false, false});
  Renderer().Clear(false);
  track.Draw(0);
  // Applying the state refreshes both cut-plane menus.
  EXPECT_EQ(cutPlanes->GetAreMenusDirty(), std::make_pair(true, true));
  EXPECT_EQ(Renderer().GetIndices(GeometryRenderer::GlowLines).size(), 2 * kGizmoLineIndexCount);
  ASSERT_EQ(Renderer().GetTextured(GeometryRenderer::Billboards).size(), 1u);
  EXPECT_EQ(Renderer().GetTextured(GeometryRenderer::Billboards)[0].texture, GizmoLabel("1"));
  EXPECT_EQ(CountColour(kGizmoVertexCount + 1, glm::ivec3(230, 0, 0)), kGizmoVertexCount);
  EXPECT_EQ(Renderer().GetVertices()[0].position, Renderer().GetVertices()[kGizmoVertexCount + 1].position);
  EXPECT_TRUE(shared->GetIsRemoteState());

  context.SetPreviewTexture(LabelTextureFactory::CreateTexture(glm::ivec2(64, 36)));
  Renderer().Clear(false);
  track.Draw(0);
  const auto& billboards = Renderer().GetTextured(GeometryRenderer::Billboards);
  ASSERT_EQ(billboards.size(), 2u);
  EXPECT_EQ(billboards[1].pixels, glm::ivec4(64, 36, 32, 18));
  EXPECT_EQ(billboards[1].texture, context.GetPreviewTexture());
}

}  // namespace
