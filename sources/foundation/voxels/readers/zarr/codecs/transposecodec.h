#pragma once
// TransposeCodec: chunks stored with their axes permuted. "order" lists,
// slowest first, which array axis each stored axis is (numpy's
// transpose(order) wrote the chunk). Only the three spatial axes (the last
// three) may move; rasters are indexed x, y, z, the reverse of that list.
#include <vector>

#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

class TransposeCodec : public ZarrArrayToArrayCodec {
 public:
  // False when `order` moves a leading (time or channel) axis, or its last
  // three entries are not the spatial axes once each.
  bool Configure(const std::vector<int>& order);
  // The shape, x y z, in which a chunk of the array's `shape` is stored.
  glm::ivec3 StoredShape(const glm::ivec3& shape) const;
  // Turns a raster of the stored layout into the array's own layout.
  bool Apply(Raster& raster) const override;
  ZarrCodecType GetType() const override { return ZarrCodecType::Transpose; }

 private:
  // stored raster axis r holds array raster axis m_storedFrom[r].
  glm::ivec3 m_storedFrom{0, 1, 2};
};
