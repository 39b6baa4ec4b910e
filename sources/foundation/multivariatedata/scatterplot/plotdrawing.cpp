#include "foundation/multivariatedata/scatterplot/plotdrawing.h"

#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"

namespace {

// Label texts are measured and rendered at this resolution, so that a
// label's size in the room does not depend on the monitor.
constexpr int kLabelDPI = 72;

void QueueLabel(const MVD::PlotLabel& label, GeometryRenderer& renderer, LabelTextureFactory& labels,
                TextEngine& text) {
  const int font = text.GetFontIndex(label.font);
  const glm::ivec2 size = text.MeasureString(label.text, label.textColor, font);
  // The factory takes the background in 0..1, the text colour in 0..255.
  const NQ::TexturePtr texture = labels.GetLabelTexture(label.text, glm::vec4(label.textColor),
                                                        glm::vec4(label.background) / 255.0f, font, size, true);
  if (!texture) return;
  glm::vec3 position = label.position;
  position.z += static_cast<float>(size.y) * label.raisePerPixel;
  renderer.SetBillboardTexture(texture, size, size / 2);
  renderer.AddVertex(position, label.size, glm::ivec4(255));
  renderer.EndBillboards();
}

}  // namespace

void QueuePlotDrawing(const MVD::PlotDrawList& list, GeometryRenderer& renderer, LabelTextureFactory* labels) {
  for (const std::vector<MVD::PlotVertex>& strip : list.cylinders) {
    for (const MVD::PlotVertex& vertex : strip) renderer.AddVertex(vertex.position, vertex.size, vertex.color);
    renderer.EndCylinders();
  }
  if (!list.spheres.empty()) {
    for (const MVD::PlotVertex& vertex : list.spheres) renderer.AddVertex(vertex.position, vertex.size, vertex.color);
    renderer.EndSpheres();
  }
  TextEngine& text = TextEngine::GetInstance();
  if (labels == nullptr || !text.IsInitialised() || list.labels.empty()) return;
  // The GUI's own text keeps the resolution it was given.
  const glm::ivec2 dpi = text.GetDPI();
  text.SetDPI(kLabelDPI, kLabelDPI);
  for (const MVD::PlotLabel& label : list.labels) QueueLabel(label, renderer, *labels, text);
  text.SetDPI(dpi.x, dpi.y);
}
