#pragma once
// Helpers for the record tests: memory handles to write into and read from,
// and the bytes a handle holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"

namespace record_testing {

inline NQ::FileHandle NewMemoryHandle() { return NQ::FileHandle(new NQ::MemoryFileAppenable()); }

inline NQ::FileHandle HandleOver(const std::vector<uint8_t>& bytes) {
  return NQ::FileHandle(
      new NQ::MemoryFile(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::vector<uint8_t> BytesOf(const NQ::FileHandle& handle) {
  const char* data = handle.GetPointerConst();
  return std::vector<uint8_t>(data, data + handle.GetSize());
}

// Writes one record with `write` and returns its bytes.
template <typename T, typename Write>
std::vector<uint8_t> RecordBytes(const T& value, Write write) {
  NQ::FileHandle handle = NewMemoryHandle();
  write(handle, value);
  return BytesOf(handle);
}

// Writes one record with a serialiser writer and returns its bytes.
template <typename T, typename Write>
std::vector<uint8_t> Written(const T& value, Write write) {
  return RecordBytes(value, [&write](NQ::FileHandle h, const T& v) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(h);
    write(s, v);
  });
}

// Reads one record from `bytes` with a serialiser reader, which must use
// them all.
template <typename T, typename Read>
T ReadBack(const std::vector<uint8_t>& bytes, Read read) {
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(HandleOver(bytes));
  T value{};
  read(s, value);
  EXPECT_EQ(NQSerialisation::RemainingBytes(s), 0u);
  return value;
}

// Little-endian bytes of a value, for golden records.
template <typename T>
void Append(std::vector<uint8_t>& bytes, const T& value) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), begin, begin + sizeof(T));
}

inline void AppendString(std::vector<uint8_t>& bytes, const std::string& text) {
  Append(bytes, static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// The message of the runtime_error that `call` throws, or "" when none.
template <typename Call>
std::string ThrownMessage(Call call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace record_testing
