#pragma once
// Queues a scatterplot's draw list (foundation/multivariatedata/
// plotdrawlist.h) on a geometry renderer: every cylinder strip as one
// group of cylinders and all points as one group of lit spheres. The label
// billboards of the list are not queued here: they need label textures,
// which the caller renders and places with SetBillboardTexture.
// Same thread rules as GeometryRenderer's adding operations.
namespace MVD {
struct PlotDrawList;
}  // namespace MVD

class GeometryRenderer;

void QueuePlotGeometry(const MVD::PlotDrawList& list, GeometryRenderer& renderer);
