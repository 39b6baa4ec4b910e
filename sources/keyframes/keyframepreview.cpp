/*
 * Turns one captured frame into a bordered GL texture. The receiver's callback wraps the frame in
 * a task, the task's completion calls Upload, and Upload writes the picture first and the four
 * bands over it. The constructor prepares what each upload reuses: the texture and one strip of
 * border pixels.
 */
#include "keyframes/keyframepreview.h"

#include <cstring>
#include <utility>

#include <epoxy/gl.h>

#include "capture/callbackcapturereceiver.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr uint8_t kPreviewBorderColour[3] = {0x31, 0x64, 0x79};

}  // namespace

KeyFramePreview::KeyFramePreview() {
  // The strip holds 640 x 12 x 3 = 23040 bytes, and an upright band of 12 x 360 pixels reads 12960
  // of them. Rows of 1920 and 36 bytes are both multiples of 4, so GL's default unpack alignment
  // expects no padding.
  m_borderStrip = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(kWidth, kBorder, 1));
  uint8_t* pixels = m_borderStrip.GetData();
  for (int i = 0; i < kWidth * kBorder; ++i) std::memcpy(pixels + 3 * i, kPreviewBorderColour, 3);
  if (!HasCurrentGLContext()) return;
  m_texture = NQ::Texture::Create();
  m_texture->Bind(0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Only level 0 is ever loaded; GL's default minifying filter wants mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  m_texture->Unbind();
}

std::shared_ptr<CaptureReciever> KeyFramePreview::MakeReceiver() {
  std::weak_ptr<KeyFramePreview> preview = weak_from_this();
  return std::make_shared<CallbackCaptureReceiver>(glm::ivec2(kWidth, kHeight), false, [preview](Raster frame) {
    auto* task = new TaskManager::Task([] {});
    task->SetCompletion([preview, frame = std::move(frame)] {
      if (const std::shared_ptr<KeyFramePreview> owner = preview.lock()) owner->Upload(frame);
    });
    TaskManager::GetInstance().AddTaskToFront(task);
  });
}

// The four bands are written with the one strip: every pixel has the
// band's colour, so its bytes serve any 12-pixel-wide band too.
void KeyFramePreview::Upload(const Raster& frame) {
  if (m_texture == nullptr) return;
  const glm::ivec3 size = frame.GetSize();
  // A refused frame returns before the GL calls, so an earlier picture and m_ready stay as they
  // were.
  if (!frame.Valid() || frame.GetDataType() != Raster::RGB8 || size.x != kWidth || size.y != kHeight) {
    LOG_ERROR("The key-frame preview takes an 8-bit RGB picture of %d x %d", kWidth, kHeight);
    return;
  }
  m_texture->Bind(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE, frame.GetData());
  const uint8_t* band = m_borderStrip.GetData();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kBorder, GL_RGB, GL_UNSIGNED_BYTE, band);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBorder, kHeight, GL_RGB, GL_UNSIGNED_BYTE, band);
  // The far bands start at row 360 - 12 = 348 and, below, at column 640 - 12 = 628.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, kHeight - kBorder, kWidth, kBorder, GL_RGB, GL_UNSIGNED_BYTE, band);
  glTexSubImage2D(GL_TEXTURE_2D, 0, kWidth - kBorder, 0, kBorder, kHeight, GL_RGB, GL_UNSIGNED_BYTE, band);
  m_texture->Unbind();
  m_ready = true;
}
