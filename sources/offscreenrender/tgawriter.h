#pragma once
// Writes an uncompressed true-colour TGA: the 18-byte header (image type 2,
// the size, 24 bits per pixel, every other field 0) followed by the pixels
// in blue, green, red order. The cube-map faces are written this way.
//
// Thread: any.
#include <cstdint>
#include <string>
#include <vector>

// `rgb` holds width x height pixels as red, green, blue bytes, rows packed.
// Returns false (and logs the file and the cause) when the sizes do not
// match the data or the file cannot be written whole; the file is written
// beside its name and takes it once whole, so an earlier one stays then.
bool WriteTGA(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
