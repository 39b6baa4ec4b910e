#pragma once
// DecoratorToolScene: the decorator tool's scene. It holds the colour of
// new arrows and boxes (seven colours, index 0 to 6) and the thickness
// dial, the second dial of the touchpad's dial pair (50 steps of
// 0.0004 m; the first dial has 4 steps and sets nothing), and draws each
// frame what the user is about to place, one of, in this priority:
//   - an arrow start anchored: a dashed guide from the tip to the start in
//     the colour and a translucent arrow (head at the start) in the
//     preview colour;
//   - a box start anchored: a translucent dashed box between the start and
//     the tip;
//   - the placing cursor: a small translucent point at the tip;
//   - the delete cursor: a red cross at the tip.
// The previews' thickness follows the project's scale after anchoring, so
// it matches the world thickness the finished decoration will have. The
// logic turns the previews and cursors on and off; without a current
// project nothing is drawn and the dials do not run.
//
// Thread: render thread only.
#include <glm/vec4.hpp>

#include "toolchain/components/dialpairtoolscene.h"

class DecoratorToolScene : public DialPairToolScene {
 public:
  static constexpr int kColorCount = 7;
  static constexpr int kThicknessDial = 1;
  static constexpr int kThicknessSteps = 50;
  static constexpr float kThicknessPerStep = 0.0004f;
  static constexpr int kPreviewAlpha = 100;

  explicit DecoratorToolScene(Tool* tool) : DialPairToolScene(tool) {}

  // The default set-up, the dials (thickness at step 25 once they have
  // run, dial 1 the turned one) and colour 0.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // The tip of the tool's controller becomes the anchor (project
  // coordinates); one preview on, the other off.
  void SetArrowAnchor();
  void SetBoxAnchor();
  void ClearPreview();
  bool IsShowingArrowPreview() const { return m_arrowPreview; }
  bool IsShowingBoxPreview() const { return m_boxPreview; }
  // The project's scale when the start was anchored (set by the logic).
  void SetAnchorScale(float scale) { m_anchorScale = scale; }

  // Indices outside 0 to 6 change nothing.
  void SetColor(int index);
  int GetColorIndex() const { return m_colorIndex; }
  glm::ivec4 GetColor() const { return m_color; }
  glm::ivec4 GetPreviewColor() const { return m_previewColor; }
  // (thickness step + 1) x 0.0004: a world size in metres.
  float GetThickness() const;

  void SetShowDeleteCursor(bool show) { m_deleteCursor = show; }
  void SetShowPlacingCursor(bool show) { m_placingCursor = show; }

 private:
  void SetAnchor(bool box);
  void DrawArrowPreview(float radius);
  void DrawBoxPreview(float radius);
  void DrawPlacingCursor();
  void DrawDeleteCursor();

  bool m_arrowPreview = false;
  bool m_boxPreview = false;
  bool m_placingCursor = false;
  bool m_deleteCursor = false;
  float m_anchorScale = 1.0f;
  glm::vec4 m_anchor{0.0f};
  int m_colorIndex = 0;
  glm::ivec4 m_color{0};
  glm::ivec4 m_previewColor{0};
};
