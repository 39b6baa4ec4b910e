#pragma once
// The image side of assisted tracing: where the brightest structure of a
// square single-channel patch lies and how thick it is.
//
// EstimateAssistedTarget reads `side` rows of `side` bytes (row 0 first;
// v(x, y) the byte of column x, row y):
// - the centroid of v^4 (sums in double precision), truncated to whole
//   pixels; an all-zero patch gives the centre (side / 2, side / 2) and a
//   radius of 5 pixels;
// - rings about the centroid: pixel (x, y) falls in ring
//   floor(sqrtf((x - cx)^2 + (y - cy)^2)) when that is below `side`;
// - ring j (1 <= j < side) with n values counts only when n / j >= 2
//   (integers); its median m is the first value i in 2..254 at which the
//   running count of values 1..i exceeds n / 2 (zeros never count, so a
//   ring mostly dark, or all 255, gives 0); its weight is m^4;
// - the radius E = sqrt(2 h), h = sum of j^3 w_j / sum of j w_j: not
//   finite when no ring has a weight.
// So a uniform disc of radius R (pixels closer than R to its centre) gives
// its centre and E = sqrt((R - 1) R).
//
// The workspace holds the per-ring histograms and the read-back buffer;
// it is reused from call to call (allocation only when the side grows).
// Thread: a workspace is used by one thread at a time; the tracing tool
// shares one process-wide workspace on the render thread.
#include <cstdint>
#include <vector>

struct AssistedEstimate {
  int column = 0;
  int row = 0;
  // Pixels; NaN or infinite when no ring qualified.
  float radius = 0.0f;
};

class AssistedEstimateWorkspace {
 public:
  static constexpr float kEmptyPatchRadius = 5.0f;

  // The tracing tool's workspace.
  static AssistedEstimateWorkspace& Shared();

  // Bytes for a read-back image of `width` (rounded up to a multiple of
  // 4) times `height` bytes.
  std::vector<uint8_t>& ReadBackBuffer(int width, int height);

  // Per ring, a histogram of 256 counts; cleared for `side` rings.
  uint32_t* ClearedRings(int side);
  // The rings' weights, one per ring.
  std::vector<double>& RingWeights() { return m_weights; }

 private:
  std::vector<uint32_t> m_rings;
  std::vector<uint8_t> m_readBack;
  std::vector<double> m_weights;
};

AssistedEstimate EstimateAssistedTarget(const uint8_t* pixels, int side, AssistedEstimateWorkspace& workspace);
