/*
 * Builds the complete TGA file in memory from an RGB buffer and hands it to storage in one call; a
 * size mismatch is refused before anything is built.
 */
#include "offscreenrender/tgawriter.h"

#include <array>
#include <string_view>

#include "misc/littleendian.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {
constexpr size_t kHeaderSize = 18;

// Width and height are stored as 16-bit values, which is why WriteTGA refuses sizes above 65535.
// Byte 17 stays 0, which in TGA means that the first row is the bottom one.
std::array<uint8_t, kHeaderSize> TGAHeader(int width, int height) {
  std::array<uint8_t, kHeaderSize> header{};
  header[2] = 2;  // uncompressed true colour
  LittleEndian::Store(header.data() + 12, static_cast<uint16_t>(width));
  LittleEndian::Store(header.data() + 14, static_cast<uint16_t>(height));
  header[16] = 24;
  return header;
}
}  // namespace

bool WriteTGA(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      rgb.size() != static_cast<size_t>(width) * height * 3) {
    LOG_ERROR("TGA image %s: %dx%d does not match its %zu bytes", path.c_str(), width, height, rgb.size());
    return false;
  }
  std::vector<uint8_t> bytes(kHeaderSize + rgb.size());
  const auto header = TGAHeader(width, height);
  std::copy(header.begin(), header.end(), bytes.begin());
  // The size check above makes the length a multiple of three, so i + 2 stays in range.
  for (size_t i = 0; i < rgb.size(); i += 3) {
    bytes[kHeaderSize + i] = rgb[i + 2];
    bytes[kHeaderSize + i + 1] = rgb[i + 1];
    bytes[kHeaderSize + i + 2] = rgb[i];
  }
  // Written beside and renamed over it whole: a full disk leaves the face
  // written before.
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (NQ::Storage::Current().WriteBesideAndReplace(path + ".new", path, view)) return true;
  LOG_ERROR("Could not write %s: %s", path.c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}
