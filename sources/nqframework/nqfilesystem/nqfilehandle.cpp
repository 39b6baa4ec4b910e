/*
 * Wraps an IFile in a handle that tolerates holding none, and builds typed values, strings, lines
 * and LZ4 blocks on its byte reads and writes. Numbers pass through ReadValue and WriteValue in
 * little-endian form, whatever the host. Lengths found in a file are compared with Remaining
 * before memory is allocated or decoded from. The position belongs to the IFile, so each call
 * continues where the last one stopped.
 */
#include "nqframework/nqfilesystem/nqfilehandle.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <utility>

#include "misc/littleendian.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"

namespace NQ {
namespace {

// Blocks are written once and read many times, so they get the
// high-compression encoder; decoding costs the same either way.
constexpr int kCompressionLevel = 9;
// Stored size of a block kept raw.
constexpr int32_t kRawBlock = -1;

// Both block methods ask this before casting a size to int, so the cast keeps the value. The
// result is returned as well as asserted, letting callers stop by themselves.
bool BlockSizeAllowed(size_t size) {
  const bool allowed = size < LZ4_MAX_INPUT_SIZE;
  VQASSERT(size < LZ4_MAX_INPUT_SIZE, "Block of %zu bytes is too large for LZ4", size);
  return allowed;
}

bool DecodeBlock(const char* block, int compressedSize, char* destination, size_t size) {
  // The safe decoder never reads past the block nor writes past `size`
  // bytes; a block that decodes to any other length is corrupt.
  const int decodedSize =
      LZ4_decompress_safe(block, destination, compressedSize, static_cast<int>(size));
  // A malformed block gives a negative result, which can equal no allowed size, so one comparison
  // covers both kinds of failure.
  const bool decoded = decodedSize == static_cast<int>(size);
  VQASSERT(decodedSize == static_cast<int>(size),
           "LZ4 block of %d bytes decoded to %d bytes instead of %zu", compressedSize, decodedSize,
           size);
  return decoded;
}

}  // namespace

FileHandle::FileHandle() = default;

FileHandle::FileHandle(IFile* file, const boost::filesystem::path& path)
    : m_file(file), m_path(path) {}

bool FileHandle::Valid() const { return m_file && m_file->Valid(); }

// Gives up this handle's hold on the file; later calls take their no-file branch. Nothing is
// returned, so call Flush first when the fate of buffered writes matters.
void FileHandle::Close() { m_file.reset(); }

const boost::filesystem::path& FileHandle::GetPath() const { return m_path; }

// Reopens through the file already held, so a handle without one cannot open anything. m_path
// stays as it was.
bool FileHandle::Open(const boost::filesystem::path& path, IFile::MODE mode) {
  return m_file && m_file->Open(path, mode);
}

char* FileHandle::GetPointer() { return m_file ? m_file->GetPointer() : nullptr; }

const char* FileHandle::GetPointerConst() const {
  // as_const selects the const overload, which may give a pointer where the writable one returns
  // null.
  return m_file ? std::as_const(*m_file).GetPointer() : nullptr;
}

size_t FileHandle::GetSize() const { return m_file ? m_file->GetSize() : 0; }

void FileHandle::Seek(size_t position) const {
  if (m_file) m_file->Seek(position);
}

size_t FileHandle::Tell() const { return m_file ? m_file->Tell() : 0; }

// Without a file there is nothing waiting to be stored, so this succeeds where Read and Write
// fail.
bool FileHandle::Flush() { return m_file == nullptr || m_file->Flush(); }

bool FileHandle::Read(char* destination, size_t size, size_t* countRead) const {
  if (m_file) return m_file->Read(destination, size, countRead);
  if (countRead) *countRead = 0;
  return false;
}

bool FileHandle::Write(const char* data, size_t size) {
  return m_file && m_file->Write(data, size);
}

bool FileHandle::Write(const wchar_t* data, size_t size) {
  return m_file && m_file->Write(data, size);
}

// Leaves `value` untouched on a short read. The bytes 2A 00 00 00 read as int32_t give 42 on any
// host.
template <typename T>
bool FileHandle::ReadValue(T& value) const {
  char bytes[sizeof(T)];
  if (!Read(bytes, sizeof(T))) return false;
  value = LittleEndian::Load<T>(bytes);
  return true;
}

template <typename T>
bool FileHandle::WriteValue(T value) {
  char bytes[sizeof(T)];
  LittleEndian::Store(bytes, value);
  return Write(bytes, sizeof(T));
}

bool FileHandle::ReadBool(bool& value) const {
  // Read through a byte: a stored 2 must not become an invalid bool.
  uint8_t byte = 0;
  const bool read = ReadValue(byte);
  if (read) value = byte != 0;
  return read;
}

bool FileHandle::ReadByte(int8_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt16(int16_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt16(uint16_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt(int32_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt(uint32_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt64(int64_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt64(uint64_t& value) const { return ReadValue(value); }
bool FileHandle::ReadFloat(float& value) const { return ReadValue(value); }
bool FileHandle::ReadDouble(double& value) const { return ReadValue(value); }
// Stores one byte whatever the size of bool, matching ReadBool.
bool FileHandle::WriteBool(bool value) { return WriteValue<uint8_t>(value ? 1 : 0); }
bool FileHandle::WriteByte(int8_t value) { return WriteValue(value); }
bool FileHandle::WriteInt16(int16_t value) { return WriteValue(value); }
bool FileHandle::WriteUInt16(uint16_t value) { return WriteValue(value); }
bool FileHandle::WriteInt(int32_t value) { return WriteValue(value); }
bool FileHandle::WriteUInt(uint32_t value) { return WriteValue(value); }
bool FileHandle::WriteInt64(int64_t value) { return WriteValue(value); }
bool FileHandle::WriteUInt64(uint64_t value) { return WriteValue(value); }
bool FileHandle::WriteFloat(float value) { return WriteValue(value); }
bool FileHandle::WriteDouble(double value) { return WriteValue(value); }

// The comparison keeps the unsigned subtraction from wrapping: position 12 in a file of 10 bytes
// gives 0, not a huge count that would let bad lengths pass.
size_t FileHandle::Remaining() const {
  const size_t size = GetSize();
  const size_t position = Tell();
  return position < size ? size - position : 0;
}

// Expects an int32_t byte count followed by that many bytes, with no terminator. A refused length
// leaves `text` unchanged but the position already past the count.
bool FileHandle::ReadString(std::string& text) const {
  int32_t length = 0;
  if (!ReadInt(length) || length < 0) return false;
  // A corrupt length must not turn into a huge allocation.
  if (static_cast<size_t>(length) > Remaining()) {
    LOG_WARNING("String of %d bytes runs past the end of file \"%s\"", length, m_path.c_str());
    return false;
  }
  text.resize(static_cast<size_t>(length));
  return Read(text.data(), text.size());
}

// Writes the characters alone. For ReadString to read them back, their count must be written first
// with WriteInt.
bool FileHandle::WriteString(const std::string& text) { return Write(text.data(), text.size()); }

// A last line without a delimiter is returned too. An empty line and the end of the file both give
// empty text, so loops need Remaining to tell them apart. With '\n' as delimiter, "ab\r\n" gives
// "ab".
void FileHandle::ReadLine(std::string& line, char delimiter) const {
  line.clear();
  char c;
  while (Read(&c, 1) && c != delimiter) line.push_back(c);
  if (delimiter == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
}

// The record is an int32_t stored size and the payload. If 100 bytes compress to 60, it holds 60
// and those 60 bytes; if they would take 100 or more, it holds -1 and the 100 raw bytes. The
// original size is not recorded, so the reader has to know it.
bool FileHandle::WriteCompressed(const char* data, size_t size) {
  if (!BlockSizeAllowed(size)) return false;
  const int inputSize = static_cast<int>(size);
  const int bound = LZ4_compressBound(inputSize);
  // One record, one write: the stored size and its payload land together.
  std::unique_ptr<char[]> record(new char[sizeof(int32_t) + bound]);
  char* payload = record.get() + sizeof(int32_t);
  int32_t storedSize = LZ4_compress_HC(data, payload, inputSize, bound, kCompressionLevel);
  size_t payloadSize = static_cast<size_t>(storedSize);
  // Covers a failed compression (0) as well as one that gains nothing. The raw bytes fit because
  // LZ4_compressBound is larger than the input size. Empty input always ends here and stores just
  // the marker.
  if (storedSize <= 0 || storedSize >= inputSize) {
    storedSize = kRawBlock;
    payloadSize = size;
    if (size > 0) memcpy(payload, data, size);
  }
  LittleEndian::Store(record.get(), storedSize);
  return Write(record.get(), sizeof(int32_t) + payloadSize);
}

// `size` must be the original size given to WriteCompressed. `count` receives the payload bytes
// taken from the file, without the 4-byte stored size: 60 for a block of 100 bytes compressed to
// 60, 100 for a raw one.
bool FileHandle::ReadCompressed(char* destination, size_t size, size_t* count) const {
  if (!BlockSizeAllowed(size)) return false;
  int32_t storedSize = 0;
  if (!ReadInt(storedSize)) return false;
  if (storedSize <= 0) return Read(destination, size, count);
  // Besides limiting the allocation, this keeps the in-place decoder below within the file's
  // memory.
  if (static_cast<size_t>(storedSize) > Remaining()) {
    LOG_WARNING("Compressed block of %d bytes runs past the end of file \"%s\"", storedSize,
                m_path.c_str());
    return false;
  }
  bool decoded;
  if (const char* memory = GetPointerConst()) {
    // Memory files decode in place: no copy of the block.
    decoded = DecodeBlock(memory + Tell(), storedSize, destination, size);
    // Decoding through the pointer does not move the position, so step over the block here, even a
    // corrupt one, as the Read in the other branch does.
    Seek(Tell() + static_cast<size_t>(storedSize));
  } else {
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(storedSize)]);
    if (!Read(block.get(), static_cast<size_t>(storedSize))) return false;
    decoded = DecodeBlock(block.get(), storedSize, destination, size);
  }
  if (decoded && count) *count = static_cast<size_t>(storedSize);
  return decoded;
}

}  // namespace NQ
