#pragma once
// Queues a scatterplot's draw list (foundation/multivariatedata/
// plotdrawlist.h) on a geometry renderer: every cylinder strip as one
// group of cylinders, all points as one group of lit spheres, then each
// label as a billboard of its own texture. Labels need the label factory
// and an initialised text engine; without either (no GL) they are left
// out and the geometry is still queued.
// Render thread, outside a render pass (label textures may be rendered).
namespace MVD {
struct PlotDrawList;
}  // namespace MVD

class GeometryRenderer;
class LabelTextureFactory;

void QueuePlotDrawing(const MVD::PlotDrawList& list, GeometryRenderer& renderer, LabelTextureFactory* labels);
