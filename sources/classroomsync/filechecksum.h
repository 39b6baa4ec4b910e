#pragma once
// The checksum text by which the classroom back end names a published
// file's contents: the standard CRC-32 (zlib's) of its bytes, its four
// bytes most significant first, in Base64 ("AAAAAA==" for no bytes;
// always 8 characters ending in "=="). Stateless; any thread, one handle
// per thread.
#include <string>

namespace NQ {
class FileHandle;
}

namespace ClassroomChecksum {

// Bytes read at a time from a file that does not hold its contents in
// memory; nothing else of the file is held.
inline constexpr size_t kPieceBytes = 1 << 20;

// Of an open file, from its start: a file that exposes its contents
// (GetPointer) in one pass, any other in pieces until GetSize bytes are read
// or a read gives none. The file's position is left at the end.
std::string OfFile(const NQ::FileHandle& file);
// Of bytes held by the caller.
std::string OfBytes(const char* data, size_t size);

}  // namespace ClassroomChecksum
