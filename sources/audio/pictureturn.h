#pragma once
// The turn a video track's display matrix asks for: phones store a portrait
// video as landscape pictures and a quarter turn, which players apply
// before showing them. Only quarter turns are taken; a matrix that mirrors
// or skews the picture is shown as stored.
#ifndef SWIG
#include <cstddef>
#include <cstdint>

#include <glm/vec2.hpp>

class Raster;
struct AVStream;

class PictureTurn {
 public:
  // Counter-clockwise quarter turns, 0 to 3, as ffmpeg shows the stream;
  // 0 without a display matrix or for one that is no quarter turn.
  static int QuarterTurns(const AVStream* stream);
  // The size of a width x height picture once turned.
  static glm::ivec2 TurnedSize(int width, int height, int quarterTurns);
  // Copies the RGBA picture (rows top-down, `pitch` bytes apart) turned into
  // `target` with its turned top-left corner at column `left`, row `top`
  // counted from the top, the target's rows bottom-up. REQUIRES: the turned
  // picture fits there.
  static void CopyTurned(const uint8_t* picture, size_t pitch, int width, int height, int quarterTurns,
                         Raster& target, int left, int top);
};
#endif
