/*
 * Turns the decoded samples of a frame into the unsigned little-endian bytes of a reader
 * description. MapDICOMSamples rewrites its buffer in place along one of two paths: onto the
 * series' common scale, or by shift and 12-bit stretch. Both paths read a sample with StoredValue
 * and write it back at the same index with StoreValue, so a sample must be read before its slot is
 * overwritten. The display window passes through the same arithmetic by reference, which keeps it
 * aligned with the rewritten samples.
 */
#include "foundation/voxels/readers/dicom/dicomsamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

#include "misc/littleendian.h"

namespace {

// A window value in the 16 bits the description holds it in.
uint16_t WindowValue(float value) {
  // NaN and infinity must be caught here, since converting a float outside the target's range to
  // an integer is undefined; 70000 becomes 65535 below.
  if (!std::isfinite(value) || value <= 0.0f) return 0;
  return static_cast<uint16_t>(std::min(value, 65535.0f));
}

// The stored value of one sample: only the stored bits, sign-extended
// when the samples are signed.
int64_t StoredValue(const DICOMSamples& samples, size_t index) {
  const unsigned char* at = samples.bytes.data() + index * (samples.bitsAllocated / 8);
  uint64_t raw = 0;
  switch (samples.bitsAllocated) {
    case 8:
      raw = at[0];
      break;
    case 16:
      raw = LittleEndian::Load<uint16_t>(at);
      break;
    default:
      raw = LittleEndian::Load<uint32_t>(at);
      break;
  }
  // A Bits Stored of 0, or one above the allocated width, falls back to all allocated bits.
  const int bits = samples.bitsStored >= 1 && samples.bitsStored < samples.bitsAllocated
                       ? samples.bitsStored
                       : samples.bitsAllocated;
  // With 12 bits stored in 16, raw 0xF800 is masked to 0x800 = 2048; if signed, bit 11 is set and
  // the result is 2048 - 4096 = -2048. The 64-bit one keeps the shift defined for 32 bits.
  raw &= (uint64_t(1) << bits) - 1;
  const bool negative = samples.isSigned && (raw >> (bits - 1)) & 1;
  return negative ? static_cast<int64_t>(raw) - (int64_t(1) << bits) : static_cast<int64_t>(raw);
}

void StoreValue(DICOMSamples& samples, size_t index, int64_t value) {
  unsigned char* at = samples.bytes.data() + index * (samples.bitsAllocated / 8);
  const int64_t largest = (int64_t(1) << samples.bitsAllocated) - 1;
  // Clamping comes before the narrowing cast: -5 in 16 bits is stored as 0 instead of wrapping to
  // 65531.
  const uint64_t clamped = static_cast<uint64_t>(std::clamp<int64_t>(value, 0, largest));
  switch (samples.bitsAllocated) {
    case 8:
      at[0] = static_cast<unsigned char>(clamped);
      break;
    case 16:
      LittleEndian::Store(at, static_cast<uint16_t>(clamped));
      break;
    default:
      LittleEndian::Store(at, static_cast<uint32_t>(clamped));
      break;
  }
}

ProjectIO::DataType TypeOfBits(int bitsAllocated) {
  switch (bitsAllocated) {
    case 8:
      return ProjectIO::UINT8;
    case 16:
      return ProjectIO::UINT16;
    default:
      return ProjectIO::UINT32;
  }
}

}  // namespace

// The forward stretch and GetStoredSampleMapping both ask this, so the two must keep agreeing on
// the answer.
bool IsStretchedTwelveBit(int bitsStored, int bitsAllocated) { return bitsStored == 12 && bitsAllocated == 16; }

void InterleaveColourPlanes(const unsigned char* planes, size_t pixels, int channels, size_t sampleBytes,
                            unsigned char* interleaved) {
  const size_t count = static_cast<size_t>(channels);
  for (size_t p = 0; p < pixels; ++p) {
    for (size_t c = 0; c < count; ++c) {
      // With 4 pixels and 3 channels, channel 2 of pixel 1 moves from sample 9 to sample 5. The
      // buffers must not overlap.
      std::memcpy(interleaved + (p * count + c) * sampleBytes, planes + (c * pixels + p) * sampleBytes, sampleBytes);
    }
  }
}

namespace {

// The file values of `samples` on the series' common scale; the window
// with them.
void RescaleOntoCommon(DICOMSamples& samples, const DICOMFileInfo& info, const DICOMCommonRescale& common,
                       float& centre, float& width) {
  const double slope = info.m_fScale != 0.0f ? info.m_fScale : 1.0;
  const size_t count = samples.bytes.size() / static_cast<size_t>(samples.bitsAllocated / 8);
  for (size_t i = 0; i < count; ++i) {
    const double value = static_cast<double>(StoredValue(samples, i)) * slope + info.m_fBias;
    // With base -1024 and step 0.5, a file value of 100 is stored as 2248. Rounding costs at most
    // half a step.
    StoreValue(samples, i, std::llround((value - common.base) / common.step));
  }
  // The header's window is already in file values, so the centre passed in is replaced. The width
  // is a difference, so the base drops out.
  centre = static_cast<float>((info.m_fWindowCenter - common.base) / common.step);
  width = static_cast<float>(info.m_fWindowWidth / common.step);
}

// Signed samples shifted to start at 0 and 12-bit ones stretched, as the
// scale says; the window with them. The shift made.
int64_t ShiftAndStretch(DICOMSamples& samples, const DICOMSeriesScale& scale, float& centre, float& width) {
  const size_t count = samples.bytes.size() / static_cast<size_t>(samples.bitsAllocated / 8);
  int64_t offset = 0;
  if (samples.isSigned) {
    int64_t smallest = 0;
    for (size_t i = 0; i < count; ++i) smallest = std::min(smallest, StoredValue(samples, i));
    // The search starts from 0, so samples that are all positive are not shifted. A shift given by
    // the series wins over this image's own smallest.
    offset = scale.shift.value_or(smallest);
    centre -= static_cast<float>(offset);
  }
  const bool twelveBit = scale.stretchTwelveBit && IsStretchedTwelveBit(samples.bitsStored, samples.bitsAllocated);
  for (size_t i = 0; i < count; ++i) {
    const int64_t value = StoredValue(samples, i) - offset;
    StoreValue(samples, i,
               twelveBit ? static_cast<int64_t>(static_cast<float>(std::max<int64_t>(value, 0)) *
                                                kTwelveBitStretch)
                         : value);
  }
  if (twelveBit) {
    centre *= kTwelveBitStretch;
    width *= kTwelveBitStretch;
  }
  return offset;
}

}  // namespace

DICOMReader::Description MapDICOMSamples(DICOMSamples samples, const DICOMFileInfo& info,
                                         const DICOMSeriesScale& scale) {
  const float slope = info.m_fScale != 0.0f ? info.m_fScale : 1.0f;
  // Undoes the rescale: centre 40 with intercept -1024 and slope 1 becomes 1064.
  float centre = (info.m_fWindowCenter - info.m_fBias) * (1.0f / slope);
  float width = info.m_fWindowWidth * (1.0f / slope);
  int64_t offset = 0;
  if (scale.common) {
    RescaleOntoCommon(samples, info, *scale.common, centre, width);
  } else {
    offset = ShiftAndStretch(samples, scale, centre, width);
  }
  DICOMReader::Description description;
  description.m_dataType = TypeOfBits(samples.bitsAllocated);
  description.m_bitDepth = static_cast<uint32_t>(samples.bitsAllocated);
  description.m_colorchannels = static_cast<uint16_t>(samples.channels);
  description.m_channels =
      samples.channels == 3 ? ProjectIO::ThreeChannels : ProjectIO::SingleChannel;
  description.m_width = samples.width;
  description.m_height = samples.height;
  description.m_depth = samples.frames;
  description.m_pData = std::move(samples.bytes);
  description.m_windowCenter = WindowValue(centre);
  description.m_windowWidth = WindowValue(width);
  // Stays 0 on the common scale, whose base carries negative values. DecodePlane hands the first
  // file's shift back for every plane.
  description.m_valueShift = static_cast<int>(std::clamp<int64_t>(offset, INT32_MIN, 0));
  return description;
}
