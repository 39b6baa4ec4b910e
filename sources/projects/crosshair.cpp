#include "projects/crosshair.h"

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "projects/itransformation.h"
#include "projects/owningproject.h"

namespace {

// Half the length of each line and the vertex size, in room units (metres).
constexpr float kHalfLength = 0.025f;
constexpr float kVertexSize = 0.003f;
const glm::ivec4 kColor(100, 10, 10, 255);

}  // namespace

void Crosshair::Update() {
  const ITransformation* placement = m_project.GetTransformation();
  if (!m_visible || m_roomRenderer == nullptr || placement == nullptr) return;
  const glm::vec3 centre = placement->LocalToWorld(m_position);
  // The lines stay with this user: a local sync records them and sends nothing.
  UserGeometrySync sync;
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 offset(0.0f);
    offset[axis] = kHalfLength;
    m_roomRenderer->AddVertex(centre - offset, kVertexSize, kColor);
    m_roomRenderer->AddVertex(centre + offset, kVertexSize, kColor);
    sync.EndLines();
    m_roomRenderer->EndLines();
  }
}
