/*
 * Chooses how stored integer samples are written to an image and converts boxes of voxels to that
 * form. The constructor settles the form once from type and mapping; VoxelBytes and Format
 * describe it, and Convert applies it row by row. A caller must size its output by VoxelBytes,
 * because the float form can widen the samples.
 */
#include "foundation/voxels/projectregions/exportsampleform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds the row up to a multiple of 4 bytes: 5 voxels of 3 bytes take 15 and occupy 16.
uint64_t RowStride(int width, int voxelBytes) {
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(voxelBytes) + 3) & ~uint64_t(3);
}

// Zero marks a type without a conversion here, which the constructor turns into the stored form.
int IntegerSampleBytes(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return 1;
    case ProjectIO::UINT16: return 2;
    case ProjectIO::UINT32: return 4;
    default: return 0;
  }
}

}  // namespace

ExportSampleForm::ExportSampleForm(ProjectIO::DataType type, int channels, const ProjectIO::SampleMapping& mapping)
    : m_sampleBytes(IntegerSampleBytes(type)), m_channels(std::clamp(channels, 1, 4)), m_mapping(mapping) {
  if (m_sampleBytes == 0 || mapping.IsIdentity()) {
    m_form = Form::kStored;
  } else {
    m_form = IsSignedShift(type, m_channels, mapping) ? Form::kSigned : Form::kFloat;
  }
}

bool ExportSampleForm::IsSignedShift(ProjectIO::DataType type, int channels, const ProjectIO::SampleMapping& mapping) {
  // The lowest signed value of the width: -128 for UINT8, -32768 for UINT16. Every channel must
  // have exactly this offset and scale 1, or the float form is used.
  const double least = -std::ldexp(1.0, 8 * IntegerSampleBytes(type) - 1);
  for (int c = 0; c < channels; ++c)
    if (mapping.Scale(c) != 1.0 || mapping.Offset(c) != least) return false;
  return true;
}

int ExportSampleForm::VoxelBytes() const {
  return m_channels * (m_form == Form::kFloat ? static_cast<int>(sizeof(float)) : std::max(m_sampleBytes, 1));
}

TIFFSampleFormat ExportSampleForm::Format() const {
  switch (m_form) {
    case Form::kSigned: return TIFFSampleFormat::kSigned;
    case Form::kFloat: return TIFFSampleFormat::kFloat;
    default: return TIFFSampleFormat::kUnsigned;
  }
}

const uint8_t* ExportSampleForm::Convert(const uint8_t* stored, const glm::ivec3& size,
                                         std::vector<uint8_t>& converted) const {
  // The result is then the caller's own buffer and `converted` is left untouched; otherwise the
  // result points into `converted` and lasts only until that vector changes.
  if (m_form == Form::kStored || stored == nullptr) return stored;
  const uint64_t storedStride = RowStride(size.x, m_channels * m_sampleBytes);
  // The two strides can differ: 5 one-byte samples occupy 8 bytes stored but 20 as floats.
  const uint64_t writtenStride = RowStride(size.x, VoxelBytes());
  const uint64_t rows = static_cast<uint64_t>(size.y) * static_cast<uint64_t>(size.z);
  converted.assign(writtenStride * rows, 0);
  for (uint64_t row = 0; row < rows; ++row)
    ConvertRow(stored + row * storedStride, converted.data() + row * writtenStride, size.x);
  return converted.data();
}

void ExportSampleForm::ConvertRow(const uint8_t* stored, uint8_t* written, int width) const {
  const int samples = width * m_channels;
  switch (m_sampleBytes) {
    case 1: ConvertSamples<uint8_t>(stored, written, samples); return;
    case 2: ConvertSamples<uint16_t>(stored, written, samples); return;
    // Only 4-byte samples get here, as Convert has already returned for types of size 0.
    default: ConvertSamples<uint32_t>(stored, written, samples); return;
  }
}

template <typename Sample>
void ExportSampleForm::ConvertSamples(const uint8_t* stored, uint8_t* written, int samples) const {
  // A shifted sample with its top bit flipped is the two's complement value
  // it stands for.
  constexpr Sample kTop = static_cast<Sample>(Sample(1) << (8 * sizeof(Sample) - 1));
  for (int i = 0; i < samples; ++i) {
    Sample value;
    // Copying bytes avoids any alignment demand on the buffers.
    std::memcpy(&value, stored + static_cast<size_t>(i) * sizeof value, sizeof value);
    if (m_form == Form::kSigned) {
      // For UINT8, stored 28 stands for 28 - 128 = -100; flipping the top bit gives 156, the byte
      // pattern of -100.
      value = static_cast<Sample>(value ^ kTop);
      std::memcpy(written + static_cast<size_t>(i) * sizeof value, &value, sizeof value);
    } else {
      // Channels are interleaved, so the remainder selects the mapping of this sample's channel.
      const float source = static_cast<float>(m_mapping.ToSource(value, i % m_channels));
      std::memcpy(written + static_cast<size_t>(i) * sizeof source, &source, sizeof source);
    }
  }
}
