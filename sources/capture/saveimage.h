#pragma once
// Image files of captured and computed pictures: PNG and JPEG encoding into
// memory, resizing, and PNG, JPEG and TIFF file writes. Pictures are Raster
// values (bottom row first, rows padded to 4 bytes); every encoder writes
// the rows upright.
//
// Encoders and Resize take an image (depth 1): a raster of more slices is
// reported ("This function is only for images") and its first slice used.
// The TIFF writers take stacks, one page per slice.
//
// The file writers copy what they are given; asynchronous ones (JPEG files
// always) run at the front of the process-wide task manager's queue, and
// the caller learns nothing of the result unless it asks for it. PNG and JPEG files are written
// beside their name and take it once whole: one that cannot be written
// (a full disk, a folder that refuses it) is logged with its path and the
// cause, and an earlier file of that name stays as it was.
//
// Thread: any; each call keeps to its own copies.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "foundation/voxels/raster/raster.h"

// 8- and 16-bit rasters of one to four channels keep their channels and
// depth (grey, grey-alpha, RGB, RGBA); other types are written as 8 bits.
// Empty when the raster holds no pixels or the encoder fails.
std::vector<uint8_t> Raster2PNG(Raster r);
// An 8-bit RGB raster at `quality` (1 to 100, baseline tables). Empty, with
// an error logged, for another type or when the encoder fails.
std::vector<uint8_t> Raster2JPEG(Raster r, uint8_t quality);
// 8-bit rasters of 1, 3 or 4 channels resampled to `size`; for every other
// type a zero raster of that size.
Raster Resize(Raster r, glm::ivec2 size);

// `location` is an NQ::Location.
void WritePngFile(Raster r, const std::string& path, int32_t location, bool async = true);
// Asynchronous, and `done` learns the result: it runs on the render thread
// (the task manager's update) with "" once the file is whole, else the
// file's path and the cause.
void WritePngFile(Raster r, const std::string& path, int32_t location, std::function<void(const std::string&)> done);
void WriteJpegFile(Raster r, const std::string& path, int32_t location, uint8_t quality);
// Every voxel as `channels` samples of bytes per voxel / channels bytes.
void WriteTiffFile(Raster r, int32_t channels, const std::string& path, bool async = true);
// Only the listed channels (0 to 7) of `channels`; a list naming another
// is refused (logged) and nothing is written.
void WriteTiffFile(Raster r, int32_t channels, const std::vector<int32_t>& channelList, const std::string& path,
                   bool async = true);
// A 16-bit one-channel stack in which each value v whose bit v is set in
// `excluded` (bit v % 8 of byte v / 8) is written as 0. The bit set is
// copied: the caller may free it at once. Other types are refused (logged).
void WriteTiffFileWithExclusion(Raster r, const std::vector<uint8_t>* excluded, const std::string& path,
                                bool async = true);
