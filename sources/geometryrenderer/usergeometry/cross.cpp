/*
 * Draws a segment per axis by offsetting the centre both ways.
 */
#include "geometryrenderer/usergeometry/cross.h"

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"

void AddCross(GeometryRenderer& renderer, UserGeometrySync& sync, const glm::vec3& centre, float halfLength,
              float size, const glm::ivec4& color) {
  for (int axis = 0; axis < 3; ++axis) {
    glm::vec3 offset(0.0f);
    offset[axis] = halfLength;
    renderer.AddVertex(centre + offset, size, color);
    renderer.AddVertex(centre - offset, size, color);
    // Goes before the renderer's EndLines, while the two vertices are still pending for the sink
    // to read.
    sync.EndLines();
    renderer.EndLines();
  }
}
