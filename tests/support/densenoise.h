#pragma once
// A dense byte mask of many components for the extraction tests and
// benchmarks: smooth noise (cubic B-spline value noise over a random
// lattice of `steps` steps a side) set to 1 above its 80% quantile, as a
// thresholded tissue or cell image gives: about a fifth of the voxels
// inside, in bodies of all sizes crossing the whole volume. Deterministic
// for a size and step count; x fastest; built on every core.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace testing_support {

constexpr double kDenseInsideQuantile = 0.8;

inline int DenseNoiseCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return int(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, CPU_COUNT(&set));
}

// Runs job(i) for i in [0, count) on every core.
template <typename Job>
void DenseNoiseParallel(int count, Job job) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < DenseNoiseCores(); ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// The four cubic B-spline weights at fraction f of a lattice step.
inline void BSplineWeights(float f, float w[4]) {
  const float g = 1.0f - f;
  w[0] = g * g * g / 6.0f;
  w[1] = (3.0f * f * f * f - 6.0f * f * f + 4.0f) / 6.0f;
  w[2] = (-3.0f * f * f * f + 3.0f * f * f + 3.0f * f + 1.0f) / 6.0f;
  w[3] = f * f * f / 6.0f;
}

inline std::vector<uint8_t> DenseNoiseMask(int size, int steps) {
  const float step = float(size) / float(steps);
  const int lattice = steps + 4;
  std::vector<float> nodes(size_t(lattice) * lattice * lattice);
  std::mt19937 random(175);
  std::normal_distribution<float> normal;
  for (float& node : nodes) node = normal(random);
  // Per voxel coordinate, its first lattice node and four weights.
  std::vector<int> first(static_cast<size_t>(size));
  std::vector<float> weights(size_t(4) * size);
  for (int i = 0; i < size; ++i) {
    const float at = (float(i) + 0.5f) / step;
    first[size_t(i)] = int(std::floor(at));
    BSplineWeights(at - std::floor(at), &weights[size_t(4) * i]);
  }
  const size_t plane = size_t(size) * size;
  std::vector<float> values(plane * size);
  DenseNoiseParallel(size, [&](int z) {
    // Along z, then y, then x: 4 + 4 + 4 products a voxel.
    std::vector<float> xz(size_t(lattice) * lattice);
    for (int ly = 0; ly < lattice; ++ly)
      for (int lx = 0; lx < lattice; ++lx) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
          sum += weights[size_t(4) * z + k] * nodes[(size_t(first[size_t(z)] + k) * lattice + ly) * lattice + lx];
        xz[size_t(ly) * lattice + lx] = sum;
      }
    std::vector<float> row(static_cast<size_t>(lattice));
    for (int y = 0; y < size; ++y) {
      for (int lx = 0; lx < lattice; ++lx) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += weights[size_t(4) * y + k] * xz[size_t(first[size_t(y)] + k) * lattice + lx];
        row[size_t(lx)] = sum;
      }
      float* out = &values[size_t(z) * plane + size_t(y) * size];
      for (int x = 0; x < size; ++x) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += weights[size_t(4) * x + k] * row[size_t(first[size_t(x)] + k)];
        out[x] = sum;
      }
    }
  });
  std::vector<float> sorted(values);
  const auto quantile = sorted.begin() + std::ptrdiff_t(kDenseInsideQuantile * double(sorted.size()));
  std::nth_element(sorted.begin(), quantile, sorted.end());
  const float threshold = *quantile;
  std::vector<float>().swap(sorted);
  std::vector<uint8_t> mask(values.size());
  DenseNoiseParallel(size, [&](int z) {
    for (size_t i = size_t(z) * plane; i < size_t(z + 1) * plane; ++i) mask[i] = values[i] > threshold;
  });
  return mask;
}

}  // namespace testing_support
