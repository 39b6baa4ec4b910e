/*
 * Gathers the smallest and largest sample of each channel from the finest-level blocks and turns
 * them into a display window text. Add filters a block, scans it into local extremes without
 * holding the lock and merges them under the mutex, so several threads can feed it at once.
 * WindowText compares the number of merged blocks with the number the geometry calls for, to learn
 * whether zero blocks were skipped, and so has to run after the last Add.
 */
#include "foundation/voxels/conversion/samplerange.h"

#include <algorithm>
#include <cstring>

#include <glm/common.hpp>
#include <glm/vector_relational.hpp>

#include "foundation/voxels/readers/shared/displaywindow.h"

namespace {

// Rounds up, so a partial edge block counts as one: 100 voxels in blocks of 64 give (100 + 63) /
// 64 = 2. A block size of 0 gives 0 instead of a division by zero.
uint64_t BlocksAcross(int size, int block) { return block > 0 ? (static_cast<uint64_t>(size) + block - 1) / block : 0; }

}  // namespace

SampleRange::SampleRange(const PyramidGeometry& geometry, int frames, ProjectIO::DataType type, int channels)
    : m_geometry(geometry), m_type(type), m_channels(std::clamp(channels, 1, 4)) {
  const glm::ivec3 size = geometry.GetVolumeSize(), block = geometry.GetBlockSize();
  m_finestBlocks = BlocksAcross(size.x, block.x) * BlocksAcross(size.y, block.y) * BlocksAcross(size.z, block.z) *
                   static_cast<uint64_t>(std::max(frames, 0));
}

bool SampleRange::Counts() const { return m_type == ProjectIO::UINT16 || m_type == ProjectIO::UINT32; }

glm::ivec3 SampleRange::InsideExtent(const glm::ivec3& cell) const {
  const glm::ivec3 block = m_geometry.GetBlockSize();
  // With a size of 100 and blocks of 64, cell 1 keeps 100 - 64 = 36 voxels. A cell wholly in the
  // padding comes out negative and is clamped to 0, which Add takes as nothing to scan.
  return glm::clamp(m_geometry.GetVolumeSize() - cell * block, glm::ivec3(0), block);
}

template <typename Sample>
void SampleRange::Scan(const Raster& block, const glm::ivec3& extent, glm::u64vec4& least,
                       glm::u64vec4& most) const {
  Sample low[4], high[4];
  // The complement of a uint16_t is computed as an int, -1; the cast brings it back to 65535, so
  // any sample can lower it.
  std::fill(low, low + 4, static_cast<Sample>(~Sample{0}));
  std::fill(high, high + 4, Sample{0});
  const size_t samplesPerRow = static_cast<size_t>(extent.x) * m_channels;
  for (int z = 0; z < extent.z; ++z) {
    for (int y = 0; y < extent.y; ++y) {
      const uint8_t* row = block.GetScanLinePtr(y, z);
      for (size_t at = 0; at < samplesPerRow; ++at) {
        Sample value;
        // Copied as bytes, since a row pointer need not be aligned for Sample.
        std::memcpy(&value, row + at * sizeof(Sample), sizeof(Sample));
        const size_t c = at % m_channels;
        low[c] = std::min(low[c], value), high[c] = std::max(high[c], value);
      }
    }
  }
  for (int c = 0; c < m_channels; ++c) least[c] = low[c], most[c] = high[c];
}

void SampleRange::Add(uint64_t node, const Raster& block) {
  if (!Counts()) return;
  const int finest = m_geometry.GetHeight();
  if (m_geometry.GetLevelOfNode(node) != finest) return;
  const glm::ivec3 extent = InsideExtent(m_geometry.GetCell(finest, node));
  if (extent.x == 0 || extent.y == 0 || extent.z == 0) return;
  const int sampleSize = m_type == ProjectIO::UINT16 ? 2 : 4;
  glm::u64vec4 least(UINT64_MAX), most(0);
  const bool fits = Raster::GetSampleSize(block.GetDataType()) == sampleSize &&
                    Raster::GetChannelCount(block.GetDataType()) == m_channels &&
                    glm::all(glm::lessThanEqual(extent, block.GetSize()));
  if (fits && sampleSize == 2) Scan<uint16_t>(block, extent, least, most);
  if (fits && sampleSize == 4) Scan<uint32_t>(block, extent, least, most);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A block that does not fit was not scanned, so its extremes are still the start values and the
  // merge below changes nothing; the flag alone makes WindowText return "".
  m_mismatched = m_mismatched || !fits;
  m_least = glm::min(m_least, least), m_most = glm::max(m_most, most);
  ++m_blocksSeen;
}

std::string SampleRange::WindowText() const {
  if (!Counts()) return "";
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mismatched || m_blocksSeen == 0) return "";
  // The blocks left out were all zero.
  const glm::u64vec4 least = m_blocksSeen < m_finestBlocks ? glm::u64vec4(0) : m_least;
  const double largest = DisplayWindow::FullRange(m_type);
  std::string text;
  bool rises = false;
  for (int c = 0; c < m_channels; ++c) {
    // When blocks were skipped, least is 0, so a channel whose written blocks hold only the value
    // 9 still spreads, from 0 to 9.
    const bool spread = least[c] < m_most[c];
    rises = rises || spread;
    if (c > 0) text += ' ';
    text += spread ? DisplayWindow::SampleRangeText(static_cast<double>(least[c]), static_cast<double>(m_most[c]),
                                                    0.0, m_type)
                   : DisplayWindow::Text(0.0, largest, largest);
  }
  return rises ? text : "";
}
