#pragma once
// NQ::FBO: one OpenGL framebuffer with a colour texture and, optionally, a
// depth texture; every off-screen render target of the engine is one (eye
// buffers, panels, HUD, menus, captures, cube maps, post-processing, volume
// passes). Init makes it plain, InitMultisample multisampled; an FBO keeps
// its kind until Recreate rebuilds it with the other.
//
// Results: Init and InitMultisample return 0 when the framebuffer is
// complete and -1 otherwise; an incomplete one is logged by its status name,
// left bound and keeps its objects, so a later Init can retry.
//
// Thread: render thread only, with the GL context current, destruction
// included (without a current context the GL names are left alone).
#include <cstdint>

#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class FBO {
 public:
  // The framebuffer name before the first Init.
  static constexpr uint32_t kNoFramebuffer = 0xFFFFFFFFu;

  FBO() = default;
  virtual ~FBO();
  FBO(const FBO&) = delete;
  FBO& operator=(const FBO&) = delete;

  // (Re)specifies the attachments for the size and flags. Textures from an
  // earlier Init are reused: a second Init makes no new GL names.
  int Init(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB);
  // The same with multisample textures (16 samples, or as many as the
  // context offers). Depth and stencil come from one image: the depth
  // texture (depth-stencil format) when withDepth, else a depth-stencil
  // renderbuffer.
  int InitMultisample(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB);
  // When the size changes, or the last Init left the framebuffer
  // incomplete (the GL may have the memory now): Init again with the stored
  // flags, then restore the framebuffer binding and viewport that were
  // current. Same size and complete: no GL call at all.
  virtual void Resize(int width, int height);
  // The same with InitMultisample, always with depth.
  void ResizeMultisample(int width, int height);
  // Makes all GL objects anew with the stored size and flags, as a plain or
  // multisampled FBO, and restores the binding and viewport.
  void Recreate(bool multisample);

  // Shares `texture` as the colour attachment.
  void SetColorTexture(const TexturePtr& texture);
  // Taken by later resizes and re-creations.
  void SetSRGB(bool sRGB) { m_sRGB = sRGB; }
  // Takes effect at the next Init: a combined depth-stencil depth texture
  // (multisampled depth textures always are).
  void SetDepthStencil(bool depthStencil) { m_depthStencil = depthStencil; }

  void Bind();
  void BindRead();
  void BindDraw();
  // Binds the default framebuffer; touches no FBO state.
  void Unbind();
  // The colour texture on that unit.
  virtual void BindTexture(int unit);

  void GetSize(int& width, int& height) const {
    width = m_width;
    height = m_height;
  }
  uint32_t GetId() const { return m_id; }
  const TexturePtr& GetColorTexture() const { return m_colour; }
  const TexturePtr& GetDepthTexture() const { return m_depth; }
  uint32_t GetRenderbuffer() const { return m_renderbuffer; }
  // The last Init (or resize, or re-creation) left the framebuffer
  // complete: false before the first and after one the GL refused (a size
  // whose images it could not allocate). Drawing into it then draws nothing.
  bool IsComplete() const { return m_complete; }

 protected:
  // The framebuffer and viewport in force before a resize.
  struct SavedBinding {
    int32_t framebuffer;
    int32_t viewport[4];
  };
  // glFlush and glFinish, then the draw framebuffer binding and viewport.
  static SavedBinding FinishAndSaveBinding();
  static void RestoreBinding(const SavedBinding& saved);
  // Keeps whether the framebuffer bound is complete; true when it is not and
  // this size was not the one refused last, so that a size the GL keeps
  // refusing, which every frame's resize tries again, is logged once.
  bool RecordCompleteness(uint32_t status);

  uint32_t m_id = kNoFramebuffer;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_complete = false;
  // The size the GL refused last, while it goes on refusing it.
  int32_t m_refusedWidth = -1;
  int32_t m_refusedHeight = -1;

 private:
  void StoreSizeAndFlags(int width, int height, bool withDepth, bool linear, bool alpha, bool sRGB);
  void EnsureFramebuffer();
  void EnsureTextures(bool multisample);
  void SpecifyColour();
  void SpecifyDepth();
  void SpecifyMultisample(int samples);
  void ReleaseRenderbuffer();
  void AttachTextures(bool multisample);
  int CheckComplete(bool multisample);

  TexturePtr m_colour;
  TexturePtr m_depth;
  bool m_withDepth = false;
  bool m_linear = false;
  bool m_alpha = false;
  bool m_sRGB = false;
  bool m_depthStencil = false;
  uint32_t m_renderbuffer = 0;
};

}  // namespace NQ
