/*
 * Turns a block's bytes into a compressed payload with LZ4 and restores them. Encode picks the
 * form from the length, the sample size and whether compression pays off, and the kind it returns
 * must be kept with the payload because Decode chooses its path by that kind alone. Multi-byte
 * samples pass through a per-thread scratch buffer between the shuffle and LZ4, in both
 * directions. Sizes are checked before they are narrowed to the int that LZ4 takes.
 */
#include "projectfileio/blockcodec.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <limits>

#include "projectfileio/byteshuffle.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/recordchecksum.h"

namespace ProjectIO {

namespace {

// Largest input one LZ4 call takes.
constexpr uint64_t kMaxLZ4Input = LZ4_MAX_INPUT_SIZE;

// Compresses into `out` (sized to the bound); returns the compressed size,
// 0 when it failed.
int Compress(const uint8_t* in, int inSize, uint8_t* out, int bound, int level) {
  const char* src = reinterpret_cast<const char*>(in);
  char* dst = reinterpret_cast<char*>(out);
  if (level <= 0) return LZ4_compress_default(src, dst, inSize, bound);
  return LZ4_compress_HC(src, dst, inSize, bound, level);
}

// LZ4 returns a negative number for malformed input and may also stop short of the capacity, so
// only a result equal to outSize counts as success. After a failure the output may be partly
// written.
bool DecompressExact(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize) {
  if (inSize > static_cast<uint64_t>(std::numeric_limits<int>::max()) || outSize > kMaxLZ4Input) {
    return false;
  }
  const int written = LZ4_decompress_safe(reinterpret_cast<const char*>(in),
                                          reinterpret_cast<char*>(out), static_cast<int>(inSize),
                                          static_cast<int>(outSize));
  return written >= 0 && static_cast<uint64_t>(written) == outSize;
}

// The buffer only grows and is shared by all callers on a thread: the next call may overwrite or
// reallocate it, so a reference must not be used across another call.
std::vector<uint8_t>& Scratch(uint64_t length) {
  thread_local std::vector<uint8_t> scratch;
  if (scratch.size() < length) scratch.resize(length);
  return scratch;
}

void StoreRaw(const uint8_t* data, uint64_t length, std::vector<uint8_t>& payload) {
  payload.assign(data, data + length);
}

// Kind 1: int32 stored size and the LZ4 block, or -1 and the raw bytes.
void EncodeRecord(const uint8_t* data, uint64_t length, int level, std::vector<uint8_t>& payload) {
  const int bound = LZ4_compressBound(static_cast<int>(length));
  payload.resize(4 + static_cast<size_t>(bound));
  int stored = Compress(data, static_cast<int>(length), payload.data() + 4, bound, level);
  // A tie counts as not shrinking. 1000 bytes compressed to 600 give a 604-byte payload with 600
  // in front; compressed to 1000 or more they give 1004 bytes with -1 in front.
  if (stored <= 0 || static_cast<uint64_t>(stored) >= length) {
    stored = -1;
    payload.resize(4 + length);
    std::memcpy(payload.data() + 4, data, length);
  } else {
    payload.resize(4 + static_cast<size_t>(stored));
  }
  LittleEndian::Store<int32_t>(payload.data(), stored);
}

bool DecodeRecord(const uint8_t* payload, uint64_t size, uint8_t* destination, uint64_t length) {
  if (size < 4) return false;
  const int32_t stored = LittleEndian::Load<int32_t>(payload);
  // Zero or any negative size is read as raw, though the encoder writes only -1.
  if (stored <= 0) {
    if (size - 4 != length) return false;
    std::memcpy(destination, payload + 4, length);
    return true;
  }
  // The stored size must account for the whole payload, so a truncated record or one with trailing
  // bytes is refused before LZ4 runs.
  if (static_cast<uint64_t>(stored) != size - 4) return false;
  return DecompressExact(payload + 4, size - 4, destination, length);
}

}  // namespace

void BlockCodec::Shuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize) {
  ByteShuffle::Shuffle(in, out, length, sampleSize);
}

void BlockCodec::Unshuffle(const uint8_t* in, uint8_t* out, uint64_t length, int sampleSize) {
  ByteShuffle::Unshuffle(in, out, length, sampleSize);
}

int32_t BlockCodec::Encode(const uint8_t* data, uint64_t length, int sampleSize, int level,
                           std::vector<uint8_t>& payload) {
  // Beyond LZ4's limit the casts to int below would not hold, and an empty block has nothing to
  // compress.
  if (length == 0 || length > kMaxLZ4Input) {
    StoreRaw(data, length, payload);
    return Format::kKindRaw;
  }
  if (sampleSize <= 1) {
    EncodeRecord(data, length, level, payload);
    return Format::kKindLZ4Record;
  }
  std::vector<uint8_t>& shuffled = Scratch(length);
  Shuffle(data, shuffled.data(), length, sampleSize);
  const int bound = LZ4_compressBound(static_cast<int>(length));
  payload.resize(static_cast<size_t>(bound));
  const int stored = Compress(shuffled.data(), static_cast<int>(length), payload.data(), bound, level);
  if (stored <= 0 || static_cast<uint64_t>(stored) >= length) {
    // The original bytes are stored, not the shuffled ones, because decoding the raw kind does not
    // unshuffle.
    StoreRaw(data, length, payload);
    return Format::kKindRaw;
  }
  payload.resize(static_cast<size_t>(stored));
  return Format::kKindShuffledLZ4;
}

bool BlockCodec::Decode(int32_t kind, const uint8_t* payload, uint64_t payloadSize, int sampleSize,
                        uint8_t* destination, uint64_t length) {
  switch (kind) {
    case Format::kKindRaw:
      if (payloadSize != length) return false;
      std::memcpy(destination, payload, length);
      return true;
    case Format::kKindLZ4Record:
      return DecodeRecord(payload, payloadSize, destination, length);
    case Format::kKindShuffledLZ4: {
      if (sampleSize < 1) return false;
      std::vector<uint8_t>& shuffled = Scratch(length);
      // Decompressing into scratch first leaves the destination untouched when the payload is bad.
      if (!DecompressExact(payload, payloadSize, shuffled.data(), length)) return false;
      Unshuffle(shuffled.data(), destination, length, sampleSize);
      return true;
    }
    default:
      return false;
  }
}

bool BlockCodec::DecodeChecked(int32_t kind, const uint8_t* payload, uint64_t payloadSize,
                               int sampleSize, uint8_t* destination, uint64_t length,
                               uint32_t& checksum) {
  // These kinds have no unshuffle pass to share, so the checksum takes a second pass over the
  // payload. A sample size below 1 also comes here, and Decode refuses it for the shuffled kind.
  if (kind != Format::kKindShuffledLZ4 || sampleSize < 1) {
    if (!Decode(kind, payload, payloadSize, sampleSize, destination, length)) return false;
    checksum = RecordChecksum::Of(payload, payloadSize);
    return true;
  }
  std::vector<uint8_t>& shuffled = Scratch(length);
  if (!DecompressExact(payload, payloadSize, shuffled.data(), length)) return false;
  checksum = RecordChecksum::UnshuffleAndCompute(shuffled.data(), destination, length, sampleSize,
                                                 payload, payloadSize);
  return true;
}

}  // namespace ProjectIO
