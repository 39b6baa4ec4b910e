#include "nqframework/nqfilesystem/keystreamscrambler.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/scramblerkeys.h"

namespace NQ {

KeystreamState SeedFromKey(const char* key) {
  const size_t length = key ? std::strlen(key) : 0;
  return {XXH64(key, length, ScramblerKeys::kFirstSeed),
          XXH64(key, length, ScramblerKeys::kSecondSeed)};
}

KeystreamState SeedFromWords(uint64_t w0, uint64_t w1) { return {w0, w1}; }

uint64_t NextKeystreamWord(KeystreamState& state) {
  uint64_t x = state.s0;
  const uint64_t y = state.s1;
  state.s0 = y;
  x ^= x << 23;
  state.s1 = x ^ y ^ (x >> 17) ^ (y >> 26);
  return state.s1 + y;
}

void XorKeystream(void* buffer, size_t length, KeystreamState& state) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  // Each word covers the next 8 bytes (the last one fewer) in its stored,
  // little-endian form, whatever the host's order.
  for (size_t done = 0; done < length; done += sizeof(uint64_t)) {
    unsigned char word[sizeof(uint64_t)];
    LittleEndian::Store(word, NextKeystreamWord(state));
    const size_t count = std::min(sizeof(word), length - done);
    for (size_t i = 0; i < count; ++i) bytes[done + i] ^= word[i];
  }
}

void ScrambleBuffer(void* buffer, size_t length, const char* key) {
  KeystreamState state = SeedFromKey(key);
  XorKeystream(buffer, length, state);
}

void ScrambleBufferWithSeed(void* buffer, size_t length, uint64_t w0, uint64_t w1) {
  KeystreamState state = SeedFromWords(w0, w1);
  XorKeystream(buffer, length, state);
}

}  // namespace NQ
