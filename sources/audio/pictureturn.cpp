/*
 * Reads a stream's display matrix as a number of counter-clockwise quarter turns, then copies
 * decoded RGBA pictures turned by that number. The same count must go to TurnedSize and
 * CopyTurned, since it decides whether width and height swap.
 */
#include "audio/pictureturn.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "foundation/voxels/raster/raster.h"

int PictureTurn::QuarterTurns(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // Nine 32-bit values are read below, so side data under 36 bytes counts as no matrix.
  if (data == nullptr || size < 9 * sizeof(int32_t)) return 0;
  int32_t matrix[9];
  std::memcpy(matrix, data, sizeof matrix);
  // A mirrored picture has a negative determinant; its angle alone would
  // turn it the wrong way round.
  const double determinant = static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3];
  const double degrees = av_display_rotation_get(matrix);
  if (!std::isfinite(degrees) || determinant <= 0.0) return 0;
  const double quarters = std::round(degrees / 90.0);
  // Allows one degree of rounding: 89.4 counts as one turn, while 45 rounds to one turn but is 45
  // degrees off and gives 0.
  if (std::abs(degrees - quarters * 90.0) > 1.0) return 0;
  // The remainder keeps the sign in C++, so -90 degrees gives -1, which becomes 3.
  return ((static_cast<int>(quarters) % 4) + 4) % 4;
}

glm::ivec2 PictureTurn::TurnedSize(int width, int height, int quarterTurns) {
  return quarterTurns % 2 == 0 ? glm::ivec2(width, height) : glm::ivec2(height, width);
}

void PictureTurn::CopyTurned(const uint8_t* picture, size_t pitch, int width, int height, int quarterTurns,
                             Raster& target, int left, int top) {
  const glm::ivec2 turned = TurnedSize(width, height, quarterTurns);
  for (int row = 0; row < turned.y; ++row) {
    uint8_t* destination = target.GetScanLinePtr(top + turned.y - 1 - row) + static_cast<size_t>(left) * 4;
    if (quarterTurns == 0) {
      // Only the pixels are copied, since `pitch` may be longer than width * 4.
      std::memcpy(destination, picture + static_cast<size_t>(row) * pitch, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int column = 0; column < turned.x; ++column) {
      // The stored pixel shown at (column, row) of the turned picture.
      int x = column;
      int y = row;
      // With a stored 4 x 2 picture, the turned one is 2 x 4: one turn fills its top-left pixel
      // from stored (3, 0), three turns from (0, 1). Any count other than 0, 1 or 2 takes the last
      // branch, so callers must keep to 0 to 3.
      if (quarterTurns == 1) {
        x = width - 1 - row;
        y = column;
      } else if (quarterTurns == 2) {
        x = width - 1 - column;
        y = height - 1 - row;
      } else {
        x = row;
        y = height - 1 - column;
      }
      std::memcpy(destination + static_cast<size_t>(column) * 4,
                  picture + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, 4);
    }
  }
}
