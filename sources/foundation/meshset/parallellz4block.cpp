#include "foundation/meshset/parallellz4block.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "misc/systemqueries.h"

namespace {

// A buffer is cut into about this many chunks, each of at most a megabyte
// and at least 64 KiB (a chunk shorter than LZ4's window loses too many
// matches at its start). A fixed count, not the machine's cores, so that a
// buffer compresses to the same bytes everywhere; sixteen keeps the cores
// busy on a small buffer too, where a one-megabyte chunk would leave a
// 1.5 MB block of vertices to one thread.
constexpr size_t kLz4BlockChunkCount = 16;
constexpr size_t kLz4BlockLargestChunk = size_t(1) << 20;
constexpr size_t kLz4BlockSmallestChunk = size_t(64) << 10;
constexpr uint8_t kLz4RunMore = 15;    // a nibble of 15: length bytes follow
constexpr uint8_t kLz4LengthMore = 255;  // a length byte of 255: another follows

// One chunk's block, read as sequences: where its first and its last
// sequence's literals start and how many there are, the first sequence's
// match nibble, and where the last sequence (its token) starts. A block of
// one sequence (literals alone) has its last sequence at 0.
struct Lz4ChunkEnds {
  size_t firstLiterals = 0;
  size_t firstLength = 0;
  uint8_t firstMatchNibble = 0;
  size_t lastStart = 0;
  size_t lastLiterals = 0;
  size_t lastLength = 0;
};

// Reads a length whose nibble was 15: bytes of 255 and one below.
size_t ReadLz4Length(const uint8_t* block, size_t& at, size_t nibble) {
  size_t length = nibble;
  if (nibble != kLz4RunMore) return length;
  uint8_t more = 0;
  do {
    more = block[at++];
    length += more;
  } while (more == kLz4LengthMore);
  return length;
}

// Walks the sequences of a block LZ4 just wrote (so well formed).
Lz4ChunkEnds ReadLz4ChunkEnds(const std::vector<char>& chunk) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(chunk.data());
  Lz4ChunkEnds ends;
  bool first = true;
  for (size_t at = 0; at < chunk.size();) {
    const size_t start = at;
    const uint8_t token = block[at++];
    const size_t literals = ReadLz4Length(block, at, token >> 4);
    if (first) {
      ends.firstLiterals = at;
      ends.firstLength = literals;
      ends.firstMatchNibble = token & 0x0F;
      first = false;
    }
    ends.lastStart = start;
    ends.lastLiterals = at;
    ends.lastLength = literals;
    at += literals;
    if (at >= chunk.size()) break;  // the last sequence has no match
    at += 2;                        // the match offset
    ReadLz4Length(block, at, token & 0x0F);
  }
  return ends;
}

// Appends a token of `literals` literals and `matchNibble`, and the
// literal length's extra bytes.
void AppendLz4Token(std::vector<char>& out, size_t literals, uint8_t matchNibble) {
  const uint8_t nibble = static_cast<uint8_t>(std::min<size_t>(literals, kLz4RunMore));
  out.push_back(static_cast<char>((nibble << 4) | matchNibble));
  if (literals < kLz4RunMore) return;
  size_t rest = literals - kLz4RunMore;
  for (; rest >= kLz4LengthMore; rest -= kLz4LengthMore) out.push_back(static_cast<char>(kLz4LengthMore));
  out.push_back(static_cast<char>(rest));
}

void AppendBytes(std::vector<char>& out, const char* bytes, size_t length) {
  out.insert(out.end(), bytes, bytes + length);
}

std::vector<char> CompressLz4Chunk(const char* bytes, size_t size, int level) {
  std::vector<char> block(size_t(LZ4_compressBound(static_cast<int>(size))));
  const int written = LZ4_compress_HC(bytes, block.data(), static_cast<int>(size), static_cast<int>(block.size()), level);
  block.resize(size_t(std::max(written, 0)));
  return block;
}

// Joins the chunks' blocks: the literals each block ends with wait, and go
// out in front of the next block's first literals under one token.
std::vector<char> JoinLz4Chunks(const std::vector<std::vector<char>>& chunks, const std::vector<Lz4ChunkEnds>& ends) {
  size_t total = 0;
  for (const std::vector<char>& chunk : chunks) total += chunk.size() + 16;
  std::vector<char> out;
  out.reserve(total);
  std::vector<std::pair<const char*, size_t>> waiting;  // literal runs not yet written
  size_t waitingLength = 0;
  for (size_t c = 0; c < chunks.size(); ++c) {
    const char* block = chunks[c].data();
    const Lz4ChunkEnds& end = ends[c];
    const bool single = end.lastStart == 0;
    if (!single) {
      // The first sequence takes the waiting literals before its own.
      AppendLz4Token(out, waitingLength + end.firstLength, end.firstMatchNibble);
      for (const auto& [run, length] : waiting) AppendBytes(out, run, length);
      AppendBytes(out, block + end.firstLiterals, end.firstLength);
      const size_t matchStart = end.firstLiterals + end.firstLength;
      AppendBytes(out, block + matchStart, end.lastStart - matchStart);
      waiting.clear();
      waitingLength = 0;
    }
    waiting.emplace_back(block + end.lastLiterals, end.lastLength);
    waitingLength += end.lastLength;
  }
  AppendLz4Token(out, waitingLength, 0);
  for (const auto& [run, length] : waiting) AppendBytes(out, run, length);
  return out;
}

}  // namespace

std::vector<char> ParallelLz4Block::Compress(const void* bytes, size_t size, int level) {
  const size_t chunkSize = std::clamp(size / kLz4BlockChunkCount, kLz4BlockSmallestChunk, kLz4BlockLargestChunk);
  return Compress(bytes, size, level, chunkSize);
}

std::vector<char> ParallelLz4Block::Compress(const void* bytes, size_t size, int level, size_t chunkSize) {
  if (size > size_t(LZ4_MAX_INPUT_SIZE)) return {};
  const char* input = static_cast<const char*>(bytes);
  chunkSize = std::max(chunkSize, kLz4BlockSmallestChunk);
  const size_t count = std::max<size_t>(1, size / chunkSize);
  if (count == 1) return CompressLz4Chunk(input, size, level);
  // Whole chunks, the last one taking the rest, compressed by at most one
  // thread per core.
  std::vector<std::vector<char>> chunks(count);
  std::atomic<size_t> next{0};
  // A chunk whose room cannot be had stays empty, which fails the whole
  // block below: an exception leaving a thread would end the process.
  const auto work = [&] {
    for (size_t c = next++; c < count; c = next++) {
      const size_t length = c + 1 == count ? size - c * chunkSize : chunkSize;
      try {
        chunks[c] = CompressLz4Chunk(input + c * chunkSize, length, level);
      } catch (const std::bad_alloc&) {
        chunks[c].clear();
      }
    }
  };
  const size_t threads = std::min<size_t>(count, GetUsableProcessorCount());
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for share the chunks.
  }
  work();
  for (std::thread& worker : workers) worker.join();
  std::vector<Lz4ChunkEnds> ends;
  for (const std::vector<char>& chunk : chunks) {
    if (chunk.empty()) return {};
    ends.push_back(ReadLz4ChunkEnds(chunk));
  }
  return JoinLz4Chunks(chunks, ends);
}
