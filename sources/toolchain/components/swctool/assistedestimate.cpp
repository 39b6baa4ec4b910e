/*
 * Finds the centre and the thickness of the brightest structure in a square byte patch. The first
 * pass takes a centroid weighted by the fourth power of the bytes; the second sorts pixels into
 * histograms by whole-pixel distance from that centroid, so it cannot run before the first.
 * Medians of those rings are then weighted into one radius. Histograms and weights live in the
 * caller's workspace and are overwritten by the next estimate.
 */
#include "toolchain/components/swctool/assistedestimate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kAssistedBins = 256;
constexpr int kAssistedHighestMedian = 254;
constexpr int kAssistedRingDensity = 2;

const std::array<double, kAssistedBins>& AssistedFourthPowers() {
  static const std::array<double, kAssistedBins> powers = [] {
    std::array<double, kAssistedBins> table{};
    for (int value = 0; value < kAssistedBins; ++value) {
      const double v = value;
      table[value] = v * v * v * v;
    }
    return table;
  }();
  return powers;
}

// Whole pixels of the v^4 centroid; false for an all-zero patch.
bool AssistedCentroid(const uint8_t* pixels, int side, int& column, int& row) {
  const std::array<double, kAssistedBins>& powers = AssistedFourthPowers();
  double total = 0.0;
  double columns = 0.0;
  double rows = 0.0;
  for (int y = 0; y < side; ++y) {
    const uint8_t* const line = pixels + static_cast<size_t>(y) * side;
    double lineTotal = 0.0;
    double lineColumns = 0.0;
    for (int x = 0; x < side; ++x) {
      const double weight = powers[line[x]];
      lineTotal += weight;
      lineColumns += x * weight;
    }
    total += lineTotal;
    columns += lineColumns;
    rows += y * lineTotal;
  }
  if (total == 0.0) return false;
  column = static_cast<int>(columns / total);
  row = static_cast<int>(rows / total);
  return true;
}

void FillAssistedRings(const uint8_t* pixels, int side, int column, int row, uint32_t* rings) {
  for (int y = 0; y < side; ++y) {
    const uint8_t* const line = pixels + static_cast<size_t>(y) * side;
    const float dy = static_cast<float>(y - row);
    const float dy2 = dy * dy;
    for (int x = 0; x < side; ++x) {
      const float dx = static_cast<float>(x - column);
      const int ring = static_cast<int>(std::sqrt(dx * dx + dy2));
      // Far corners can lie outside the rings: with side 4 and the centroid at (0, 0), pixel (3,
      // 3) is 4.24 away, and ring 4 would be counted past the cleared memory.
      if (ring < side) ++rings[ring * kAssistedBins + line[x]];
    }
  }
}

// The ring's median by the tool's rule (value 0 never counts), 0 when no
// value of 2..254 reaches past half the ring.
int AssistedRingMedian(const uint32_t* histogram, uint32_t count) {
  const uint32_t half = count / 2;
  // Value 1 adds to the total but is not returned itself. Of 10 pixels, four 0s and six 9s give 9,
  // since 6 exceeds 5; five of each give 0.
  uint32_t running = histogram[1];
  for (int value = 2; value <= kAssistedHighestMedian; ++value) {
    running += histogram[value];
    if (running > half) return value;
  }
  return 0;
}

float AssistedRingRadius(const uint32_t* rings, int side, std::vector<double>& weights) {
  weights.assign(static_cast<size_t>(side), 0.0);
  double weightSum = 0.0;
  for (int ring = 1; ring < side; ++ring) {
    const uint32_t* const histogram = rings + static_cast<size_t>(ring) * kAssistedBins;
    uint32_t count = 0;
    for (int value = 0; value < kAssistedBins; ++value) count += histogram[value];
    // A whole ring holds about 2 pi j pixels, a quotient near 6, so a ring cut by the patch edge
    // to under about a third keeps weight 0.
    if (count / static_cast<uint32_t>(ring) < kAssistedRingDensity) continue;
    weights[ring] = AssistedFourthPowers()[AssistedRingMedian(histogram, count)];
    weightSum += ring * weights[ring];
  }
  float moment = 0.0f;
  for (int ring = 1; ring < side; ++ring) {
    const double j = ring;
    // Without a weighted ring this is 0 / 0, and the NaN reaches the caller. Equal weights in
    // rings 1 and 2 give (1 + 8) / (1 + 2) = 3 and a radius of sqrt(6).
    moment += static_cast<float>(j * j * j * (weights[ring] / weightSum));
  }
  return std::sqrt(2.0f * moment);
}

}  // namespace

AssistedEstimateWorkspace& AssistedEstimateWorkspace::Shared() {
  static AssistedEstimateWorkspace workspace;
  return workspace;
}

std::vector<uint8_t>& AssistedEstimateWorkspace::ReadBackBuffer(int width, int height) {
  // A width of 510 takes 512 bytes a row, matching the pack alignment of 4 used for the read-back.
  const size_t rowBytes = (static_cast<size_t>(std::max(width, 0)) + 3) / 4 * 4;
  m_readBack.resize(rowBytes * static_cast<size_t>(std::max(height, 0)));
  return m_readBack;
}

uint32_t* AssistedEstimateWorkspace::ClearedRings(int side) {
  const size_t size = static_cast<size_t>(side) * kAssistedBins;
  if (m_rings.size() < size) m_rings.resize(size);
  // Only the first `side` rings are zeroed; storage left from a larger patch keeps its old counts.
  std::fill_n(m_rings.begin(), size, 0u);
  return m_rings.data();
}

AssistedEstimate EstimateAssistedTarget(const uint8_t* pixels, int side, AssistedEstimateWorkspace& workspace) {
  AssistedEstimate estimate;
  if (pixels == nullptr || side <= 0) return {side / 2, side / 2, AssistedEstimateWorkspace::kEmptyPatchRadius};
  if (!AssistedCentroid(pixels, side, estimate.column, estimate.row))
    return {side / 2, side / 2, AssistedEstimateWorkspace::kEmptyPatchRadius};
  uint32_t* const rings = workspace.ClearedRings(side);
  FillAssistedRings(pixels, side, estimate.column, estimate.row, rings);
  estimate.radius = AssistedRingRadius(rings, side, workspace.RingWeights());
  return estimate;
}
