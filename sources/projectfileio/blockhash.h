#pragma once
// BlockHash: the text that identifies a project's voxel data, the same on
// every machine and however the blocks were laid out in the file. Each
// stored block contributes the XXH64 of its decoded bytes together with
// its frame and node; the hash is the lower-case hexadecimal SHA-256 of
// those (frame, node, XXH64) triples in (frame, node) order. Blocks that
// are not stored contribute nothing; a stored block counts even when it is
// all zero.
//
// Threads: Add from any number of threads at once; GetHash by the owner
// after the last Add.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/voxels/raster/raster.h"

namespace ProjectIO {

class BlockHash {
 public:
  void Add(int frame, int64_t node, const Raster& block);
  // 64 hexadecimal digits.
  std::string GetHash() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::pair<int, int64_t>, uint64_t> m_blocks;  // guarded by m_mutex
};

}  // namespace ProjectIO
