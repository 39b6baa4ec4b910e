/*
 * Encodes frames into a string through giflib's write callback, so no file is made. Failures in
 * the encoding steps are gathered in one flag and thrown only after the library's objects are
 * released.
 */
#include "support/gifwriter.h"

#include <gif_lib.h>

#include <stdexcept>

namespace testing_support {

namespace {

// giflib takes any count other than the one it asked for as a failed write.
int AppendToString(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
  return count;
}

}  // namespace

std::string WriteGif(int width, int height, const std::vector<uint8_t>& palette,
                     const std::vector<GifFrameSpec>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToString, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  const int colours = static_cast<int>(palette.size() / 3);
  ColorMapObject* map = GifMakeMapObject(colours, reinterpret_cast<const GifColorType*>(palette.data()));
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  for (const GifFrameSpec& spec : frames) {
    // The control block applies to the image that follows it, so it is written before each image
    // descriptor.
    GraphicsControlBlock control{spec.disposal, false, spec.delay, spec.transparentIndex};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    std::vector<GifByteType> row(spec.indices.begin(), spec.indices.end());
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, &row[static_cast<size_t>(y) * width], width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The close stands before `&& ok` so that it runs even after an earlier failure.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("writing the GIF failed");
  return out;
}

}  // namespace testing_support
