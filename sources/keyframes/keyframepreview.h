#pragma once
// KeyFramePreview: the 640 x 360 picture of the scene that the world-state
// track shows beside the camera of the key frame added last, framed by a
// 12-pixel band of (0x31, 0x64, 0x79) on all four edges.
//
// A capture is one off-screen frame: MakeReceiver gives the receiver the
// capture manager serves once; the frame it takes is uploaded by the
// completion of a task put at the front of the task manager's list, so the
// upload runs on the frame thread after the draw. The texture (RGB8,
// linear filters, clamped) is handed out only once a picture is in it.
//
// Without a GL context (a Core built off-screen) there is no texture: a
// preview is taken but never becomes ready.
//
// Ownership: the manager holds it in a shared pointer; a pending upload
// holds it weakly and does nothing once it is gone. Thread: the frame
// thread, with the GL context current.
#include <memory>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqtexture/nqtexture.h"

class CaptureReciever;

class KeyFramePreview : public std::enable_shared_from_this<KeyFramePreview> {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  static constexpr int kBorder = 12;

  KeyFramePreview();

  std::shared_ptr<CaptureReciever> MakeReceiver();
  // Loads `frame` (8-bit RGB, kWidth x kHeight) with the border over it.
  void Upload(const Raster& frame);

  // Null until a picture was uploaded.
  NQ::TexturePtr GetTexture() const { return m_ready ? m_texture : nullptr; }
  bool IsReady() const { return m_ready; }
  void Clear() { m_ready = false; }

 private:
  NQ::TexturePtr m_texture;
  Raster m_borderStrip;
  bool m_ready = false;
};
