/*
 * Decodes a GIF held in memory with giflib and plays its images onto one RGBA canvas, copying that
 * canvas out as a frame after each drawing. ReadFromMemory feeds the library through the
 * MemoryReader kept in UserData. Disposal happens after the copy, so it shapes the next frame and
 * not the one just stored. Drawing and clearing both limit themselves with ClipToCanvas.
 */
#include "splashanimation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct MemoryReader {
  const std::string* bytes;
  size_t offset = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* destination, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const size_t available = reader->bytes->size() - reader->offset;
  // Near the end fewer bytes than asked for are copied, and the returned count tells giflib so.
  const size_t n = std::min(available, static_cast<size_t>(std::max(count, 0)));
  std::memcpy(destination, reader->bytes->data() + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

using Canvas = std::vector<uint8_t>;

// The part of an image that lies on the canvas; GIFs may place images
// partly or wholly outside it.
struct Clip {
  int left, top, right, bottom;
};

// On a canvas 10 wide, an image at Left 8 with Width 5 gives 8 to 10, so its columns 0 and 1 are
// drawn. For an image wholly outside, right or bottom is not above left or top, and the drawing
// loops do not run.
Clip ClipToCanvas(const GifImageDesc& desc, int width, int height) {
  return {std::max(desc.Left, 0), std::max(desc.Top, 0), std::min(desc.Left + desc.Width, width),
          std::min(desc.Top + desc.Height, height)};
}

void DrawImage(const SavedImage& image, const ColorMapObject* map, int transparent, int width,
               int height, Canvas& canvas) {
  const GifImageDesc& desc = image.ImageDesc;
  const Clip clip = ClipToCanvas(desc, width, height);
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) {
      const int index = image.RasterBits[(y - desc.Top) * desc.Width + (x - desc.Left)];
      // A skipped pixel keeps what earlier images drew. NO_TRANSPARENT_COLOR is -1, which no index
      // equals, and the ColorCount test prevents reading past the colour map.
      if (index == transparent || index >= map->ColorCount) continue;
      const GifColorType& colour = map->Colors[index];
      uint8_t* pixel = &canvas[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }
}

void ClearArea(const GifImageDesc& desc, int width, int height, Canvas& canvas) {
  const Clip clip = ClipToCanvas(desc, width, height);
  for (int y = clip.top; y < clip.bottom; ++y)
    std::fill_n(&canvas[(static_cast<size_t>(y) * width + clip.left) * 4],
                std::max(clip.right - clip.left, 0) * 4, 0);
}

}  // namespace

bool DecodeSplashAnimation(const std::string& bytes, SplashAnimation& out) {
  out = {};
  // Declared before `gif`, so it is destroyed after it; the library holds a pointer to it until
  // the file is closed.
  MemoryReader reader{&bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return false;
  const int width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0) return false;
  Canvas canvas(static_cast<size_t>(width) * height * 4, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    // Skipping both frame and delay keeps the two lists the same length.
    if (!map || !image.RasterBits) continue;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // An image without a control block leaves `control` at the defaults above, so the result needs
    // no test.
    DGifSavedExtensionToGCB(gif.get(), i, &control);
    // Must be copied before DrawImage changes the canvas; the copy is made only for the disposal
    // mode that restores it.
    const Canvas before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas : Canvas();
    DrawImage(image, map, control.TransparentColor, width, height, canvas);
    out.frames.push_back(canvas);
    out.delays.push_back(control.DelayTime);
    if (control.DisposalMode == DISPOSE_BACKGROUND) ClearArea(image.ImageDesc, width, height, canvas);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
  }
  if (out.frames.empty()) {
    out = {};
    return false;
  }
  out.width = width;
  out.height = height;
  return true;
}
