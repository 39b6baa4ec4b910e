#pragma once
// NQ::FloatFBO: a framebuffer over one single-channel 32-bit float texture
// (GL_R32F, linear filtering), the target of the dense-voxel renderer. It
// does not use the colour and depth textures of NQ::FBO; each Init or
// resize makes a new framebuffer and texture.
//
// Results: Init returns 0 when complete and 1 otherwise (logged, with the
// framebuffer left bound).
//
// Thread: render thread only, with the GL context current, destruction
// included.
#include <cstdint>

#include "nqframework/nqrender/nqfbo.h"

namespace NQ {

class FloatFBO : public FBO {
 public:
  FloatFBO() = default;
  ~FloatFBO() override;

  int Init(int width, int height);
  // When the size changes or the last Init failed: Init again, then
  // restore the framebuffer binding and viewport that were current, also
  // when Init failed.
  void Resize(int width, int height) override;
  // The float texture on that unit.
  void BindTexture(int unit) override;

  uint32_t GetFloatTexture() const { return m_floatTexture; }

 private:
  void DeleteObjects();

  uint32_t m_floatTexture = 0;
};

}  // namespace NQ
