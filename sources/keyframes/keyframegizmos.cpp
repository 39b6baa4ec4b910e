#include "keyframes/keyframegizmos.h"

#include <array>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "scene/labeltexturefactory.h"

namespace {

// The corners of the unit cube in clip space, x fastest, then y, then z.
constexpr std::array<glm::vec3, 8> kGizmoCubeCorners = {
    glm::vec3(-1, -1, -1), glm::vec3(1, -1, -1), glm::vec3(-1, 1, -1), glm::vec3(1, 1, -1),
    glm::vec3(-1, -1, 1),  glm::vec3(1, -1, 1),  glm::vec3(-1, 1, 1),  glm::vec3(1, 1, 1)};
// How far the far corners are pulled towards the far face: the gizmo is a
// thin slice just in front of the camera.
constexpr float kGizmoDepthFraction = 0.0015f;
constexpr float kGizmoLineSize = 0.001f;
constexpr float kGizmoBillboardSize = 0.0012f;
constexpr int kGizmoEdgeAlpha = 75;
constexpr std::array<int, 5> kGizmoNearFace = {0, 1, 3, 2, 0};
constexpr std::array<std::pair<int, int>, 4> kGizmoFadingEdges = {{{0, 4}, {1, 5}, {3, 7}, {2, 6}}};
// Beside the lower right corner of the near face, in clip space.
constexpr glm::vec4 kGizmoLabelAnchor(0.825f, -0.75f, -1.0f, 1.0f);
constexpr glm::ivec2 kGizmoLabelPixels(40, 32);
constexpr glm::vec4 kPreviewAnchor(1.28f, -0.75f, -1.0f, 1.0f);
constexpr glm::ivec2 kPreviewPixels(64, 36);
const glm::ivec4 kGizmoWhite(255, 255, 255, 255);

glm::vec3 UnprojectGizmoPoint(const glm::mat4& projection, const glm::vec4& point) {
  const glm::vec4 h = projection * point;
  return glm::vec3(h) / h.w;
}

void QueueGizmoBillboard(GeometryRenderer* renderer, const glm::vec3& anchor, const NQ::TexturePtr& texture,
                    const glm::ivec2& pixels) {
  renderer->AddVertex(anchor, kGizmoBillboardSize, kGizmoWhite);
  renderer->SetBillboardTexture(texture, pixels, pixels / 2);
  renderer->EndBillboards();
}

void QueueGizmoLabel(Core* core, const glm::mat4& pose, const glm::mat4& projection, const std::string& label) {
  TextEngine& text = TextEngine::GetInstance();
  const NQ::TexturePtr texture =
      core->GetLabelTextureFactory()->GetLabelTexture(label, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                                      text.GetFontIndex("Large"), kGizmoLabelPixels, true);
  const glm::vec3 anchor = glm::vec3(pose * glm::vec4(UnprojectGizmoPoint(projection, kGizmoLabelAnchor), 1.0f));
  QueueGizmoBillboard(core->GetGeometryRenderer(), anchor, texture, kGizmoLabelPixels);
}

}  // namespace

void DrawKeyFrameCamera(Core* core, const glm::vec3& position, const glm::quat& rotation, const glm::ivec3& colour,
                        const std::string& label) {
  const BaseProject* project = core->GetProject();
  if (project == nullptr) return;
  const glm::mat4 pose = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
  const glm::mat4 projection = project->GetProjection();
  std::array<glm::vec3, 8> corners;
  for (size_t i = 0; i < corners.size(); ++i) {
    corners[i] = glm::vec3(pose * glm::vec4(UnprojectGizmoPoint(projection, glm::vec4(kGizmoCubeCorners[i], 1.0f)), 1.0f));
  }
  for (size_t i = 4; i < corners.size(); ++i) {
    corners[i] = kGizmoDepthFraction * corners[i] + (1.0f - kGizmoDepthFraction) * corners[i - 4];
  }
  GeometryRenderer* renderer = core->GetGeometryRenderer();
  const glm::ivec4 solid(colour, kGizmoEdgeAlpha);
  const glm::ivec4 faded(colour, 0);
  for (const int corner : kGizmoNearFace) renderer->AddVertex(corners[corner], kGizmoLineSize, solid);
  renderer->EndLines();
  for (const auto& [nearCorner, farCorner] : kGizmoFadingEdges) {
    renderer->AddVertex(corners[nearCorner], kGizmoLineSize, solid);
    renderer->AddVertex(corners[farCorner], kGizmoLineSize, faded);
    renderer->EndLines();
  }
  if (!label.empty()) QueueGizmoLabel(core, pose, projection, label);
}

void DrawKeyFramePreview(Core* core, const glm::mat4& camera, NQ::TexturePtr texture) {
  const BaseProject* project = core->GetProject();
  if (project == nullptr) return;
  const glm::vec3 anchor = glm::vec3(camera * glm::vec4(UnprojectGizmoPoint(project->GetProjection(), kPreviewAnchor), 1.0f));
  QueueGizmoBillboard(core->GetGeometryRenderer(), anchor, texture, kPreviewPixels);
}
