#pragma once
// EncodePng: an 8-bit RGB picture as the bytes of a PNG file. Plain
// function; any thread.
#include <cstdint>
#include <string>

#include "foundation/voxels/raster/raster.h"

// `rgb` holds width x height pixels, three bytes each, rows bottom-up (as
// OpenGL reads them back); the file's rows run top-down. Empty when libpng
// fails or the size is not positive.
std::string EncodePng(const uint8_t* rgb, int width, int height);
// An RGB8 raster of one plane, its rows as a Raster pads them, bottom-up;
// empty for another type or more planes.
std::string EncodePng(const Raster& rgb);
