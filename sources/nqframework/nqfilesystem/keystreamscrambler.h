#pragma once
// Keystream scrambler for zip entries, crash logs and other engine files.
// This is obfuscation, not encryption: it keeps casual readers out of the
// packed data archive and the crash log, nothing more. Anyone holding the
// program holds the password and the seeds.
//
// The keystream is xorshift128+ seeded from two XXH64 hashes of a password
// (or from two given words). Each 8 bytes of data are XORed with one
// keystream word read little-endian; a trailing 1 to 7 bytes use the low
// bytes of one more word. Scrambling twice with the same key restores the
// data. Pure functions and a value type: safe on any thread.
#include <cstddef>
#include <cstdint>

namespace NQ {

// The two words of xorshift128+ state.
struct KeystreamState {
  uint64_t s0 = 0;
  uint64_t s1 = 0;
};

// State from a zero-terminated password (the terminator is not hashed).
KeystreamState SeedFromKey(const char* key);
KeystreamState SeedFromWords(uint64_t w0, uint64_t w1);
// Advances the state and returns the next keystream word.
uint64_t NextKeystreamWord(KeystreamState& state);
// XORs `length` bytes with the continuing keystream of `state`. Several calls
// give the bytes of one call when every piece but the last is a multiple of 8
// bytes long; a trailing partial word's unused bytes are dropped.
void XorKeystream(void* buffer, size_t length, KeystreamState& state);

// Fresh keystream from a password or from two words over the whole buffer.
void ScrambleBuffer(void* buffer, size_t length, const char* key);
void ScrambleBufferWithSeed(void* buffer, size_t length, uint64_t w0, uint64_t w1);

}  // namespace NQ
