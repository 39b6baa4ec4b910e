#pragma once
// ParallelLz4Block: one buffer compressed as ONE block of the LZ4 block
// format, at an LZ4-HC level, on several threads. Each thread compresses a
// chunk (about a sixteenth of the buffer, 64 KiB to a megabyte) as a block
// of its own (LZ4-HC itself); the chunks' blocks are then joined into one:
// a block ends with a run of literals and no match, so that run is moved in
// front of the next block's first literals, under one literal length. Matches never reach back past
// their own chunk, so the joined block decodes, with any LZ4 block decoder,
// to the whole buffer. It is a little larger than a one-thread block of the
// same level (each chunk starts without history).
//
// Pure function, any thread; it starts its own threads.
#include <cstddef>
#include <vector>

class ParallelLz4Block {
 public:
  // The LZ4 block of `size` bytes at `bytes` at LZ4-HC `level`; empty when
  // LZ4 cannot take the size.
  static std::vector<char> Compress(const void* bytes, size_t size, int level);
  // The same with a given chunk size (at least 64 KiB), so that tests can
  // join many chunks of a small buffer.
  static std::vector<char> Compress(const void* bytes, size_t size, int level, size_t chunkSize);
};
