/*
 * Turns blocks of labels into 16-bit mask ids. ReadBlock passes on blocks that already hold ids
 * and sends others to LabelsAsIds, which loads each label as a double, maps it to the source's
 * value and tests it with IsMaskId. The first label that fails ends the block, and its value and
 * place become the refusal text.
 */
#include "foundation/voxels/filters/maskidfilter.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <glm/gtc/packing.hpp>

#include "foundation/voxels/raster/rastersamples.h"

namespace {

// Sample x of a row of one-channel samples of `kind`, as a number.
double LabelAt(const uint8_t* row, int x, raster_detail::SampleKind kind) {
  using raster_detail::Load;
  using raster_detail::SampleKind;
  // A double holds every 32-bit integer and float exactly, so no label is rounded before it is
  // tested.
  switch (kind) {
    case SampleKind::U8: return row[x];
    case SampleKind::U16: return Load<uint16_t>(row + 2 * x);
    case SampleKind::U32: return Load<uint32_t>(row + 4 * x);
    case SampleKind::F32: return Load<float>(row + 4 * x);
    case SampleKind::F16: return glm::unpackHalf1x16(Load<uint16_t>(row + 2 * x));
    case SampleKind::None: break;
  }
  return -1.0;
}

std::string NoMaskIdCause(const MaskIdFilter::NonId& nonId, const glm::ivec3& offset, int frame) {
  // nonId.voxel counts from the block's corner: voxel (3, 0, 0) of a block at (64, 0, 0) is
  // reported as (67, 0, 0).
  const glm::ivec3 voxel = offset + nonId.voxel;
  char text[192];
  std::snprintf(text, sizeof text,
                "the label %.9g at voxel (%d, %d, %d) of frame %d is no mask id (a whole number from 0 to 65535)",
                nonId.label, voxel.x, voxel.y, voxel.z, frame);
  return text;
}

}  // namespace

// NaN fails the first comparison, and 3.5 fails the last, as its floor is 3.
bool MaskIdFilter::IsMaskId(double label) { return label >= 0.0 && label <= 65535.0 && std::floor(label) == label; }

Raster MaskIdFilter::LabelsAsIds(const Raster& labels, const ProjectIO::SampleMapping& mapping, NonId* firstNonId) {
  const raster_detail::SampleKind kind = raster_detail::KindOf(labels.GetDataType());
  Raster ids = Raster::ConstructEmpty(Raster::R16, labels.GetSize());
  if (!ids.Valid()) return ids;
  const glm::ivec3 extent = labels.GetSize();
  for (int z = 0; z < extent.z; ++z) {
    for (int y = 0; y < extent.y; ++y) {
      const uint8_t* in = labels.GetScanLinePtr(y, z);
      auto* out = reinterpret_cast<uint16_t*>(ids.GetScanLinePtr(y, z));
      for (int x = 0; x < extent.x; ++x) {
        // Channel 0, as the labels have one channel. The test must follow the mapping, because the
        // stored number may differ from the label it stands for.
        const double label = mapping.ToSource(LabelAt(in, x, kind), 0);
        const bool id = IsMaskId(label);
        if (!id && firstNonId != nullptr) {
          *firstNonId = NonId{label, glm::ivec3(x, y, z)};
          return Raster();
        }
        // Cast only after the test: converting a double outside the 16-bit range would be
        // undefined.
        out[x] = id ? static_cast<uint16_t>(label) : 0;
      }
    }
  }
  return ids;
}

Raster MaskIdFilter::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  const Raster labels = m_source->ReadBlock(offset, size, frame);
  // An unreadable or multi-channel block gives an invalid raster without recording a refusal.
  if (!labels.Valid() || Raster::GetChannelCount(labels.GetDataType()) != 1) return Raster();
  // A signed label volume is delivered shifted onto the unsigned range.
  const ProjectIO::SampleMapping mapping = m_source->GetStoredSampleMapping();
  // Every unmapped 16-bit value is an id already, so the block needs no check or conversion.
  if (raster_detail::KindOf(labels.GetDataType()) == raster_detail::SampleKind::U16 && mapping.IsIdentity()) {
    return labels;
  }
  NonId nonId;
  Raster ids = LabelsAsIds(labels, mapping, &nonId);
  if (!ids.Valid()) Refuse(NoMaskIdCause(nonId, offset, frame));
  return ids;
}
