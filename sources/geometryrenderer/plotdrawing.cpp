/*
 * Turns a plot's strips and points into AddVertex calls, closing each batch with the End call that
 * decides what its vertices become.
 */
#include "geometryrenderer/plotdrawing.h"

#include "foundation/multivariatedata/plotdrawlist.h"
#include "geometryrenderer/geometryrenderer.h"

void QueuePlotGeometry(const MVD::PlotDrawList& list, GeometryRenderer& renderer) {
  for (const std::vector<MVD::PlotVertex>& strip : list.cylinders) {
    for (const MVD::PlotVertex& vertex : strip)
      renderer.AddVertex(vertex.position, vertex.size, vertex.color);
    renderer.EndCylinders();
  }
  // Without points, no sphere group is ended.
  if (list.spheres.empty()) return;
  for (const MVD::PlotVertex& vertex : list.spheres)
    renderer.AddVertex(vertex.position, vertex.size, vertex.color);
  renderer.EndSpheres();
}
