#pragma once
// MeshCorrectorToolScene: the mesh corrector tool's scene. The touchpad's
// dial pair sets the brush size: dial 1 has 50 steps of 0.0008 (radius
// (step + 1) x 0.0008 world units, 0.0008 to 0.04, wrapping past either
// end) and starts in the middle of step 25 (0.0208); dial 0 has 4 steps
// and sets nothing. A touch shorter than 0.3 s never turns a dial. The
// logic reads the radius every frame for the brush sphere and the cut
// disc, and drives the busy indicator. The dials keep their values across
// projects and do not run without a current project.
//
// Thread: render thread only.
#include "toolchain/components/dialpairtoolscene.h"

class MeshCorrectorToolScene : public DialPairToolScene {
 public:
  static constexpr int kBrushDial = 1;
  static constexpr int kBrushSteps = 50;
  static constexpr int kSpareDialSteps = 4;
  static constexpr float kBrushRadiusPerStep = 0.0008f;
  static constexpr float kStartBrushRadius = 26 * kBrushRadiusPerStep;

  explicit MeshCorrectorToolScene(Tool* tool) : DialPairToolScene(tool) {}

  // The default set-up, then the dials; each further call flips the dial
  // the pad turns.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  float GetBrushRadius() const;
};
