#include "nqframework/nqfilesystem/keystreamscrambler.h"

#include <xxhash.h>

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
  // little-endian form, whatever the host's order. Whole words go in one
  // load and store: every file of the data archive passes through here.
  size_t done = 0;
  for (; length - done >= sizeof(uint64_t); done += sizeof(uint64_t)) {
    const uint64_t word = LittleEndian::Load<uint64_t>(bytes + done) ^ NextKeystreamWord(state);
    LittleEndian::Store(bytes + done, word);
  }
  if (done == length) return;
  unsigned char word[sizeof(uint64_t)];
  LittleEndian::Store(word, NextKeystreamWord(state));
  for (size_t i = 0; done + i < length; ++i) bytes[done + i] ^= word[i];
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
