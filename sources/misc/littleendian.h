#pragma once
// Little-endian values in byte buffers: the one way the engine's file
// formats, packets and fixed-layout records turn bytes into integers and
// floats and back. Every stored number of the engine is little-endian and
// packed, so a value sits at any byte offset; these go through memcpy, never
// through a cast pointer, and reverse the bytes on a big-endian host.
//
// The caller has checked that the sizeof(T) bytes at the position lie inside
// its buffer. Any thread.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace LittleEndian {

template <class T>
concept Number = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

// The T stored at `bytes`.
template <Number T>
T Load(const void* bytes) {
  unsigned char stored[sizeof(T)];
  std::memcpy(stored, bytes, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(stored, stored + sizeof(T));
  T value;
  std::memcpy(&value, stored, sizeof(T));
  return value;
}

// Stores `value` at `bytes`.
template <Number T>
void Store(void* bytes, T value) {
  unsigned char stored[sizeof(T)];
  std::memcpy(stored, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(stored, stored + sizeof(T));
  std::memcpy(bytes, stored, sizeof(T));
}

// Appends `value` to `bytes`.
template <Number T>
void Append(std::vector<uint8_t>& bytes, T value) {
  bytes.resize(bytes.size() + sizeof(T));
  Store(bytes.data() + bytes.size() - sizeof(T), value);
}

}  // namespace LittleEndian
