#pragma once
// Multi-page TIFF stacks for captures: a block of voxels written through
// libtiff, one uncompressed page per slice, in slice order. Each page is
// contiguous, "min is black" for any number of samples, top-left oriented,
// in strips of whole rows of up to 1 MiB (rows without padding are written
// straight from the input, without a copy).
//
// Samples are unsigned integers unless the caller says they are floats
// (16 or 32 bits, tagged SampleFormat IEEE), so that other programs read a
// float volume's values rather than its bit patterns.
//
// A calibration gives a one-page file ImageJ's form of the voxel size: the
// resolution tags in pixels per unit (ResolutionUnit none) and an ImageJ
// description with the unit and the slice spacing, which ImageJ, tifffile
// and this engine's TIFF reader take. A stack of pages is written without:
// those readers take an ImageJ stack to hold its voxels in one run, which
// libtiff's pages are not.
//
// Input: `pages` slices of `height` rows, each row `width` voxels of
// `bytesPerVoxel` bytes padded to a multiple of 4 bytes (Raster's layout);
// slices follow each other without gaps.
//
// A stack whose file would pass 4 GiB (data and directories) is written
// as BigTIFF, a smaller one as classic TIFF.
//
// The stack is written beside its path and renamed there once whole (a
// device, a pipe or a link is written where it is).
//
// Results: 0 when the whole file was written; 1 when the arguments do not
// describe a block (logged), or the file cannot be created, libtiff refuses
// a row, a directory or the final flush, or the rename fails (logged with
// the path and the cause; what was written is removed, so a failed capture
// leaves nothing behind and an earlier file of that name as it was). The
// functions keep no state and may run on several threads at once, each on
// its own file.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

// SampleFormat 1 (unsigned integers), 3 (IEEE floats) or 2 (two's
// complement signed integers).
enum class TIFFSampleFormat { kUnsigned, kFloat, kSigned };

// A voxel's size in `unit` (a project's voxel size and unit: "nm", "\xC2\xB5m"
// as "micron", ...). A size that is not positive in x and y writes nothing;
// a unit ImageJ does not spell in ASCII writes the size without one.
struct TIFFCalibration {
  glm::vec3 voxelSize{0.0f};
  std::string unit;
};

// Floats for the float and half-float raster types, unsigned for the rest.
TIFFSampleFormat TIFFSampleFormatOf(Raster::DataType type);

// Every voxel as it is: SamplesPerPixel `samplesPerPixel`, BitsPerSample
// bytesPerVoxel x 8 / samplesPerPixel.
int WriteTIFFStack(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                   int samplesPerPixel, const std::string& pathUtf8,
                   TIFFSampleFormat format = TIFFSampleFormat::kUnsigned, const TIFFCalibration& calibration = {});

// A choice of channels: a voxel holds `channels` samples of bytesPerVoxel /
// channels bytes; channel k (0 to 7) is written when bit k of `channelMask`
// is set (higher bits are ignored). A mask selecting none of the channels
// is refused.
int WriteTIFFStackWidePath(const uint8_t* data, int width, int height, int pages, int bytesPerVoxel,
                           int channels, int channelMask, const std::string& pathUtf8,
                           TIFFSampleFormat format = TIFFSampleFormat::kUnsigned,
                           const TIFFCalibration& calibration = {});

// 16-bit labels: value v (not 0) is written as 0 when bit v % 8 of byte
// v / 8 of `excluded` is set; values past the end of `excluded` are kept.
int WriteTIFFStack16(const uint16_t* data, int width, int height, int pages,
                     const std::vector<uint8_t>& excluded, const std::string& pathUtf8,
                     const TIFFCalibration& calibration = {});

// True when a stack of `dataBytes` of rows, `pages` pages of `rowsPerPage`
// rows needs BigTIFF: from 2^32 bytes of data on, or when the directories
// would take it there.
bool TIFFStackNeedsBigTIFF(uint64_t dataBytes, uint64_t pages, uint64_t rowsPerPage);
