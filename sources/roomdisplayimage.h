#pragma once
// The room's display shows pictures letterboxed to its 3 : 2 shape: the
// image, centred, on a zero canvas of the image's voxel type. Start-up puts
// the voice-command picture on the room's TV this way.
// Any thread; no state.
#include <string>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/raster.h"

struct LetterboxPlacement {
  glm::ivec2 canvas;  // width, height
  glm::ivec2 offset;  // where the image's corner lands
};

// A W x H image keeps its width when W / H is at least 1.5 (the canvas is
// then W x int(W * 2/3)), else its height (int(H * 1.5) x H).
LetterboxPlacement LetterboxThreeByTwo(int width, int height);
// The canvas with the image placed; an empty raster for an empty image.
Raster LetterboxToThreeByTwo(const Raster& image);
// The PNG file upright (its first row at the top of the display) and
// letterboxed; an empty raster, logged, when it cannot be read.
Raster ReadRoomDisplayPng(const std::string& file);
// A picture packed with the engine, read through a copy of this process's
// own in the system's temporary folder (the PNG reader opens disk files
// only), removed afterwards, as ReadRoomDisplayPng.
Raster ReadRoomDisplayResource(const std::string& resourceName);
