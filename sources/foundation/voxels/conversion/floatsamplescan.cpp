/*
 * Reads a float source front to back, frame by frame, and derives one value range per channel for
 * the whole volume. Run sizes its reads with SlabDepth, folds each slab into a single Span through
 * AddSlab, and turns that Span into the mapping once the last frame is in. The caller's mapping is
 * written only on success.
 */
#include "foundation/voxels/conversion/floatsamplescan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/voxels/filters/floatsamplemapper.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

// Starts inverted, least at plus infinity and greatest at minus infinity, so the first finite
// sample replaces both; a channel still inverted at the end had none.
struct FloatSampleScan::Span {
  glm::vec4 least{std::numeric_limits<float>::infinity()};
  glm::vec4 greatest{-std::numeric_limits<float>::infinity()};
};

namespace {

// Bytes one read of the scan takes at most, when the source reads any box.
constexpr uint64_t kScanSlabBytes = 64ull << 20;

// Planes one read takes: a reader of any box gives whole slabs, whose
// chunks (HDF5, Zarr) are then read once instead of once a plane.
int SlabDepth(const DataProvider& source, const glm::ivec3& size, int channels) {
  if (!source.HasSupportOfArbitraryReads()) return 1;
  // Counts four bytes a sample even for half floats, whose slabs therefore take half the limit.
  // With one channel, a 2048 x 2048 plane is 16 MiB, giving 4 planes a read.
  const uint64_t plane = static_cast<uint64_t>(size.x) * static_cast<uint64_t>(size.y) * channels * sizeof(float);
  return static_cast<int>(std::clamp<uint64_t>(kScanSlabBytes / std::max<uint64_t>(plane, 1), 1, size.z));
}

std::string PlanesText(int first, int count) {
  return count == 1 ? "plane " + std::to_string(first)
                    : "planes " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

}  // namespace

bool FloatSampleScan::Run(DataProvider& source, const std::atomic<bool>& stop,
                          ProjectIO::FloatSampleMapping& mapping, std::string& error) {
  const glm::ivec3 size = source.GetSize();
  const int channels = static_cast<int>(source.GetChannelsCount());
  const int depth = SlabDepth(source, size, channels);
  Span span;
  for (int frame = 0; frame < source.GetFrameCount(); ++frame) {
    for (int z = 0; z < size.z; z += depth) {
      // Checked before each read, so a cancellation waits for one slab at most.
      if (stop.load()) {
        error = "The conversion was cancelled";
        return false;
      }
      // The last slab may be thinner: 10 planes at depth 4 are read as 4, 4 and 2.
      const glm::ivec3 extent(size.x, size.y, std::min(depth, size.z - z));
      const Raster slab = source.ReadBlock(glm::ivec3(0, 0, z), extent, frame);
      const Raster::DataType type = slab.GetDataType();
      if (!slab.Valid() || !FloatSampleMapper::HasFloatSamples(type) || Raster::GetChannelCount(type) != channels ||
          slab.GetSize() != extent) {
        error = OpenRefusal::WithCause(source.GetReader().get(), "Failed to read " + PlanesText(z, extent.z) +
                                                                     " of frame " + std::to_string(frame));
        return false;
      }
      AddSlab(slab, span);
    }
  }
  mapping = MappingOf(span, channels);
  return true;
}

void FloatSampleScan::AddSlab(const Raster& slab, Span& span) {
  FloatSampleMapper::VisitSamples(slab, [&span](float value, int c) {
    // An infinity would stretch the range without bound, and NaN has no order, so neither counts.
    if (!std::isfinite(value)) return;
    span.least[c] = std::min(span.least[c], value);
    span.greatest[c] = std::max(span.greatest[c], value);
  });
}

ProjectIO::FloatSampleMapping FloatSampleScan::MappingOf(const Span& span, int channels) {
  glm::vec4 least(0.0f), greatest(1.0f);
  for (int c = 0; c < channels; ++c) {
    const float low = span.least[c], high = span.greatest[c];
    if (low > high || (low >= 0.0f && high <= 1.0f)) continue;  // no finite sample, or within 0 to 1
    // One value spans nothing: from it to 0.
    least[c] = low < high ? low : std::min(low, 0.0f);
    // A channel holding only 5 gets 0 to 5, one holding only -3 gets -3 to 0, so the range never
    // has zero width.
    greatest[c] = low < high ? high : std::max(high, 0.0f);
  }
  return {least, greatest};
}
