#pragma once
// Bytes from a seeded generator, the same for the same length and seed:
// data that no kernel can pass by luck.
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

inline std::vector<uint8_t> NoiseBytes(uint64_t length, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace testing_support
