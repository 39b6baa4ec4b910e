#pragma once
// NQ::TextureBuffer: one eye target over a runtime texture swap chain, with
// a framebuffer and a depth texture for each image of the chain. When the
// chain cannot be made the buffer stays empty: binding it draws nowhere and
// its depth texture is 0.
//
// Thread: render thread, with the GL context current. The session is
// borrowed and must outlive the buffer.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "nqframework/nqvr/oculusvr/oculusruntime.h"

namespace NQ {

class TextureBuffer {
 public:
  TextureBuffer(Oculus::Session* session, glm::ivec2 size);
  ~TextureBuffer();
  TextureBuffer(const TextureBuffer&) = delete;
  TextureBuffer& operator=(const TextureBuffer&) = delete;

  uint32_t GetCurrentDepthTexture() const;
  glm::ivec2 GetSize() const { return m_size; }
  Oculus::SwapChainHandle GetSwapChain() const { return m_swapChain; }
  // Binds the current image's framebuffer, sets the viewport and clears.
  void SetAndClearRenderSurface();
  void Commit();

 private:
  void AddImage(int32_t index);
  int32_t CurrentIndex() const;

  Oculus::Session* m_session;
  Oculus::SwapChainHandle m_swapChain = 0;
  std::vector<uint32_t> m_framebuffers;
  std::vector<uint32_t> m_depthTextures;
  glm::ivec2 m_size;
};

}  // namespace NQ
