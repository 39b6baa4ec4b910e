#pragma once
// DICOMSamples and MapDICOMSamples: the stored sample values of one decoded
// DICOM image (from the file, from a JPEG or a JPEG 2000 frame) and their
// mapping into the unsigned values the engine renders, shared by every
// decoding path so they all map alike; InterleaveColourPlanes for the paths
// that meet colour planes. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"

struct DICOMSamples {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 1;
  int channels = 1;
  int bitsAllocated = 8;  // 8, 16 or 32: the width of one sample in `bytes`
  int bitsStored = 8;
  bool isSigned = false;
  std::vector<unsigned char> bytes;  // little endian, channels interleaved
};

// How every plane of one volume is mapped alike. `shift`: what signed
// samples are shifted by; none for a single image, shifted by its own
// smallest sample. `stretchTwelveBit`: whether samples of 12 bits stored
// in 16 are stretched to the 16-bit range; a series that mixes them with
// other Bits Stored keeps every plane's samples as stored, so that one
// stored value means one file value on every plane.
//
// `common`: a series whose files rescale their samples each their own way
// (PET slices each with its own Rescale Slope) stores every plane's file
// values (sample x the file's slope + its intercept) on one scale, value =
// base + stored x step, the step spanning what every file's stored bits
// can give over the samples' range; shift and stretch are then not used.
struct DICOMSeriesScale {
  std::optional<int> shift;
  bool stretchTwelveBit = true;
  std::optional<DICOMCommonRescale> common;
};

// Maps the samples, in place, and describes them:
// - the display window of `info` goes from output values to stored values
//   ((centre - Rescale Intercept) / Rescale Slope, width / Rescale Slope);
// - samples with fewer bits stored than allocated keep only the stored bits
//   (sign-extended when signed);
// - signed samples are shifted by the scale's shift, or without one by the smallest
//   sample when it is negative, so that they start at 0 (the window centre
//   follows); samples still below 0 become 0;
// - 12-bit samples are multiplied by 65535/4095 (16.003662), as is the
//   window, when the scale stretches them;
// - with the scale's common rescale, every sample is its file value on that
//   scale instead (rounded; beyond it, the nearest end), as is the window;
// - 8-bit samples give UINT8, 16-bit UINT16 and 32-bit UINT32.
// 12-bit samples (in 16 bits) are stretched by 65535/4095 to the 16-bit
// range; a float as the mapping multiplies by.
constexpr float kTwelveBitStretch = 65535.0f / 4095.0f;
bool IsStretchedTwelveBit(int bitsStored, int bitsAllocated);

// Copies `pixels` pixels stored as `channels` planes one after the other
// (Planar Configuration 1), samples of `sampleBytes` bytes, from `planes`
// into `interleaved` with the channels of each pixel together. The two
// ranges must not overlap.
void InterleaveColourPlanes(const unsigned char* planes, size_t pixels, int channels, size_t sampleBytes,
                            unsigned char* interleaved);

DICOMReader::Description MapDICOMSamples(DICOMSamples samples, const DICOMFileInfo& info,
                                         const DICOMSeriesScale& scale);
