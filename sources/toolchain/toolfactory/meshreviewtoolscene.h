#pragma once
// MeshReviewToolScene: the surface review tool's scene. It shows the
// controller like the default scene, keeps the review point colour (0 Red
// to 6 Violet, 7 the eraser; read modulo 8) and the action (always
// "Count": nothing in this tool changes it) and shows both on the
// controller's tablet readout: "Action: Count" and the colour's name, or
// "ERASER MODE" in red.
//
// The readout is rendered every frame while a project is open; without
// one it keeps its last image.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/tabletreadout.h"

class MeshReviewToolScene : public DefaultToolScene {
 public:
  static constexpr int kEraserColor = 7;

  explicit MeshReviewToolScene(Tool* tool) : DefaultToolScene(tool) {}

  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  void LoadControllerModel(bool isRight) override;
  // The controller model, the queue, then the readout on the display node.
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;

  // The colour modulo 8 (with the dividend's sign, as stored).
  int GetColorIndex() const { return m_colorIndex % 8; }
  void SetColorIndex(int index) { m_colorIndex = index; }
  int GetActionIndex() const { return m_actionIndex; }

  // The readout's lines for an action and a colour.
  static std::vector<ReadoutLine> ReadoutLines(int action, int color);
  const TabletReadout& GetReadout() const { return m_readout; }

 private:
  TabletReadout m_readout;
  int m_actionIndex = 0;
  int m_colorIndex = 0;
};
