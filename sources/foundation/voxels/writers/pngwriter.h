#pragma once
// EncodeRasterPng: a picture as the bytes of a PNG file. The raster's rows
// run bottom-up, as the engine keeps pictures (a PNGReader plane after
// MirrorY); the file's rows run top-down, so reading the file back and
// mirroring it gives the raster again. Plain function; any thread.
#include <string>

#include "foundation/voxels/raster/raster.h"

// 8- and 16-bit rasters of one to four channels become grey, grey-alpha,
// RGB or RGBA files of that depth; other types are converted to 8 bits
// first. Empty when the raster holds no pixels or libpng fails.
std::string EncodeRasterPng(const Raster& picture);
