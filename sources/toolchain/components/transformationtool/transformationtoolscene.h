#pragma once
// TransformationToolScene: the transformation tool's scene, the default
// scene with the marker of the next registration point: while the logic
// is in a point-set mode (and no key-frame capture runs) a small sphere
// at the tip, red when a first point comes next and blue when a second
// one does.
//
// Thread: render thread only.
#include "toolchain/components/defaulttoolscene.h"

class TransformationToolScene : public DefaultToolScene {
 public:
  explicit TransformationToolScene(Tool* tool) : DefaultToolScene(tool) {}

  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;
};
