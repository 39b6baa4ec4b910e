#pragma once
// CountingToolScene: the counting tool's scene. It shows the controller
// like the default scene, keeps the tool's counting colour (a colour id of
// the counting points, 0 Red to 6 Violet, or 7 for eraser mode) and shows
// on the controller's tablet readout the colour with its number of points
// in the current project, or "ERASER MODE". The logic and the menu read
// and change the colour through it.
//
// The readout is rendered only while a project is open; without one it
// keeps its last image.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"

class CountingToolScene : public DefaultToolScene {
 public:
  static constexpr int kEraserColor = 7;

  explicit CountingToolScene(Tool* tool) : DefaultToolScene(tool) {}

  // The default set-up, then the readout's texture and program.
  void Init(const pugi::xml_node& element) override;
  // Renders the readout while the Core has a current project.
  void Update(float seconds) override;
  // The default model, then its `display` node.
  void LoadControllerModel(bool isRight) override;
  // The controller model without the highlight pass (the body never
  // glows under this tool), the queue, then the readout on the display
  // node.
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  // The colour modulo 8.
  int GetColor() const { return m_color % 8; }
  bool IsEraser() const { return GetColor() == kEraserColor; }
  // Remembers the colour before (RestoreColor returns to it).
  void SetColor(int color);
  void RestoreColor() { m_color = m_previousColor; }

  // The readout's lines for a colour and its count.
  static std::vector<ReadoutLine> ReadoutLines(int color, int count);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  TabletReadout m_readout;
  int m_color = 0;
  int m_previousColor = 0;
};
