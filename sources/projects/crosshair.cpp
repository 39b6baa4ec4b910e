#include "projects/crosshair.h"

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"

namespace {

// Half the length of each line and the vertex size, in room units (metres).
constexpr float kHalfLength = 0.025f;
constexpr float kVertexSize = 0.003f;
const glm::ivec4 kColor(100, 10, 10, 255);

}  // namespace

void Crosshair::Update() {
  if (!m_visible || m_core == nullptr) return;
  BaseProject* project = m_core->GetProject();
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  if (project == nullptr || renderer == nullptr || project->GetTransformation() == nullptr) return;
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(m_position);
  // The lines stay with this user: a local sync records them and sends nothing.
  UserGeometrySync sync;
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 offset(0.0f);
    offset[axis] = kHalfLength;
    renderer->AddVertex(centre - offset, kVertexSize, kColor);
    renderer->AddVertex(centre + offset, kVertexSize, kColor);
    sync.EndLines();
    renderer->EndLines();
  }
}
