/*
 * Reads a ZIP archive through one file handle and unpacks its entries to memory or to disk. The
 * constructor finds the end records, walks the central directory and reads the local header behind
 * each entry, which fills m_entries and a folder tree holding indexes into it. Lookups walk the
 * tree to such an index (the ID). Opening decodes a whole entry into a MemoryFile, while UnzipTo
 * streams entries in pieces and falls back to the in-memory way. The handle has one shared
 * position, so entry data is read with m_mutex held.
 */
#include "nqframework/nqfilesystem/nqzipreader.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <climits>
#include <new>

#include "misc/littleendian.h"
#include "misc/textencodings.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqbase/nqlog.h"

namespace NQ {

namespace {

namespace fs = boost::filesystem;
using namespace ZipFormat;

constexpr size_t kPieceSize = 0x100000;  // 1 MiB
// Largest output one input byte can yield: raw deflate peaks near 1032:1 and
// an LZ4 block near 255:1. A stated size beyond these cannot be genuine, so it
// is refused before the output buffer is allocated.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kLZ4MaxRatio = 255;
// Keeps tiny entries clear of the ratio test: 3 deflated bytes may claim up to 3 * 1032 + 1024 =
// 4120 bytes.
constexpr uint64_t kCodecSlack = 1024;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The first comparison keeps compressed * ratio + kCodecSlack from wrapping around, which would
// let a huge stated size pass the second one.
bool PlausibleExpansion(uint64_t compressed, uint64_t uncompressed, uint64_t ratio) {
  return compressed <= (UINT64_MAX - kCodecSlack) / ratio &&
         uncompressed <= compressed * ratio + kCodecSlack;
}

// A name of one tree node that stays inside the folder it is extracted to.
bool IsPlainMemberName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Inflates one piece of input, writing each full output buffer to `out`.
// False on a damaged stream or a failed write; `ended` is set at the end of
// the deflate stream.
bool InflatePiece(z_stream& stream, char* input, size_t size, std::vector<char>& output,
                  FileHandle& out, bool& ended) {
  stream.next_in = reinterpret_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(size);
  // One piece of input can fill the output buffer many times. A full buffer means that more output
  // may be pending even when the input is used up, so the loop goes on in that case too.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      // Z_BUF_ERROR only says that no progress was possible, for example when the previous round
      // filled the buffer exactly and nothing was left over. It ends the loop below and the next
      // piece continues the stream.
      return false;
    }
    const size_t produced = output.size() - stream.avail_out;
    if (produced > 0 && !out.Write(output.data(), produced)) return false;
    if (result == Z_BUF_ERROR) break;
  } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
  return true;
}

// The local header's offset from a central entry's ZIP64 field. The engine
// writes sizes and offset (24 bytes) whatever the 32-bit fields say; other
// writers list only the saturated fields, in the order uncompressed size,
// compressed size, offset.
bool CentralZip64Offset(const ZIPCDFileHeader& header, std::span<const uint8_t> extra,
                        uint64_t& offset) {
  auto field = FindExtraField(extra, kZip64HeaderID);
  if (!field) return false;
  uint64_t size = 0;
  // kSize counts the 4 bytes of ID and length that the found field no longer has, so the engine's
  // layout shows as 24 bytes.
  const bool engineLayout = field->size() == ZIPFileCDExtendedInformationExtraField::kSize - 4;
  // Each TakeUInt64 moves on through the field, so the sizes are read only to step over them. With
  // just the compressed size and the offset saturated, the field has 16 bytes and the offset is
  // the second value.
  if ((engineLayout || header.UncompressedSize == kZip64Marker) && !TakeUInt64(*field, size))
    return false;
  if ((engineLayout || header.CompressedSize == kZip64Marker) && !TakeUInt64(*field, size))
    return false;
  return TakeUInt64(*field, offset);
}

}  // namespace

ZipReader::ZipReader(FileHandle file, const char* password)
    : m_password(password ? password : ""), m_file(std::move(file)) {
  if (!m_file.Valid()) return;
  m_archiveSize = m_file.GetSize();
  uint8_t signature[4];
  if (m_archiveSize == 0 || !ReadAt(0, signature, sizeof(signature))) return;
  if (LittleEndian::Load<uint32_t>(signature) != LOCAL_HEADER) return;
  // Set before the directory is read, because FailDirectory and ReadLocalHeader clear it again
  // when they meet damage.
  m_valid = true;
  ReadCentralDirectory();
}

ZipReader::~ZipReader() = default;

fs::path ZipReader::GetFilePath() const { return m_file.GetPath(); }

// Subtracts instead of adding, so that a huge offset or size cannot wrap around. In an archive of
// 100 bytes, offset 90 with size 20 fails because 20 exceeds the 10 bytes left.
bool ZipReader::FitsInArchive(uint64_t offset, uint64_t size) const {
  return offset <= m_archiveSize && size <= m_archiveSize - offset;
}

// Seek and read form one step on the shared position: once other threads may use the reader, the
// caller must hold m_mutex. The method does not lock by itself.
bool ZipReader::ReadAt(uint64_t offset, void* destination, size_t size) {
  if (!FitsInArchive(offset, size)) return false;
  m_file.Seek(offset);
  return ReadBytes(destination, size);
}

// Continues where the last read stopped. An empty name or extra field succeeds without touching
// the file.
bool ZipReader::ReadBytes(void* destination, size_t size) {
  return size == 0 || m_file.Read(static_cast<char*>(destination), size);
}

// Leaves the position just behind the record, which ReadLocalHeader relies on to read the name
// next.
template <class Record> bool ZipReader::ReadRecord(uint64_t offset, Record& record) {
  std::array<uint8_t, Record::kSize> bytes;
  return ReadAt(offset, bytes.data(), bytes.size()) && DecodeRecord(bytes, record);
}

// Marks the reader as not valid but keeps the entries added so far, both in m_entries and in the
// tree.
void ZipReader::FailDirectory(const char* what) {
  LOG_ERROR("Zip file %s %s", GetFilePath().string().c_str(), what);
  m_valid = false;
}

// The end records are read from the archive's last bytes, so an archive with
// a trailing comment is refused.
bool ZipReader::FindCentralDirectory(uint64_t& start, uint64_t& count) {
  ZIPEndOfCD end;
  // The size is tested first, since the subtraction would wrap around in an archive shorter than
  // the record.
  if (m_archiveSize < end.kSize || !ReadRecord(m_archiveSize - end.kSize, end) ||
      end.Sig != END_OF_CENTRAL_DIRECTORY_SIGN) {
    FailDirectory("missing end of central directory sign.");
    return false;
  }
  start = end.OffsetOfStartCD;
  count = end.TotalNbRecords;
  // Any saturated field announces the ZIP64 records; other writers saturate
  // only the fields that overflowed.
  const bool zip64 = end.OffsetOfStartCD == kZip64Marker || end.SizeOfCD == kZip64Marker ||
                     end.TotalNbRecords == kZip64CountMarker;
  ZIP64EndOfCDLocator locator;
  // The locator sits directly before the end record. Its absence is no error: an ordinary archive
  // can hold exactly as many entries as the marker value, and then the 32-bit fields are right as
  // they stand.
  if (!zip64 || m_archiveSize < end.kSize + locator.kSize ||
      !ReadRecord(m_archiveSize - end.kSize - locator.kSize, locator) ||
      locator.Sig != END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN)
    return true;
  ZIP64EndOfCD end64;
  if (ReadRecord(locator.OffsetOfEndCD, end64) && end64.Sig == END_OF_CENTRAL_DIRECTORY_64_SIGN) {
    start = end64.OffsetOfStartCD;
    count = end64.TotalNbRecords;
  }
  return true;
}

void ZipReader::ReadCentralDirectory() {
  uint64_t start = 0;
  uint64_t count = 0;
  if (!FindCentralDirectory(start, count)) return;
  // The count is not trusted: each entry is read only while its bytes are in
  // the archive, and the first damaged entry ends the directory (everything
  // after it would be misaligned).
  uint64_t position = start;
  // The position is advanced by ReadCentralDirectoryEntry, and only when the entry could be read.
  for (uint64_t read = 0; read < count; ++read)
    if (!ReadCentralDirectoryEntry(position)) break;
}

bool ZipReader::ReadCentralDirectoryEntry(uint64_t& position) {
  ZIPCDFileHeader header;
  bool ok = ReadRecord(position, header) && header.Sig == CENTRAL_DIRECTORY_FILE_HEADER;
  const uint64_t extraAt = position + header.kSize + header.FilenameLength;
  // After a failed read the header's lengths mean nothing, so the buffer stays empty and the
  // checks on ok skip the remaining reads.
  std::vector<uint8_t> extra(ok ? header.ExtraFieldLength : 0);
  ok = ok && ReadAt(extraAt, extra.data(), extra.size());
  uint64_t localOffset = header.Offset;
  if (ok && header.Offset == kZip64Marker) ok = CentralZip64Offset(header, extra, localOffset);
  if (!ok) {
    FailDirectory("missing central directory file header.");
    return false;
  }
  // The next entry follows the name, the extra field and the comment. With a 5-byte name, 28 extra
  // bytes and no comment it starts kSize + 33 bytes after this one.
  position = extraAt + extra.size() + header.FileCommentLength;
  // A bad local header clears m_valid but does not stop the walk, because the position of the next
  // central entry does not depend on it.
  ReadLocalHeader(localOffset);
  return true;
}

// Only a saturated 32-bit size is replaced, and the field lists just those values, uncompressed
// size first. When the uncompressed size alone is saturated, one value is taken and the header's
// compressed size stays. A marker without a matching field fails the entry.
bool ZipReader::ResolveZip64Sizes(ZipFileEntry& entry, std::span<const uint8_t> extra) const {
  entry.uncompressedSize = entry.header.UncompressedSize;
  entry.compressedSize = entry.header.CompressedSize;
  if (entry.header.UncompressedSize != kZip64Marker && entry.header.CompressedSize != kZip64Marker)
    return true;
  auto field = FindExtraField(extra, kZip64HeaderID);
  if (!field) return false;
  if (entry.header.UncompressedSize == kZip64Marker && !TakeUInt64(*field, entry.uncompressedSize))
    return false;
  return entry.header.CompressedSize != kZip64Marker || TakeUInt64(*field, entry.compressedSize);
}

// Turns one local header into a file entry or a folder node. The sizes, flags and name come from
// here; the central entry supplies only the offset.
void ZipReader::ReadLocalHeader(uint64_t headerOffset) {
  ZipFileEntry entry;
  if (!ReadRecord(headerOffset, entry.header) || entry.header.Sig != LOCAL_HEADER) {
    FailDirectory("missing local header.");
    return;
  }
  const size_t nameLength = entry.header.FilenameLength;
  // The length is checked before the name buffer is made. An empty name must not get further,
  // since name.back() below needs at least one character.
  if (nameLength == 0 || nameLength > kMaxNameLength) {
    LOG_ERROR("Zip file %s has a header with filename of length %d.", GetFilePath().string().c_str(),
              static_cast<int>(nameLength));
    m_valid = false;
    return;
  }
  std::string name(nameLength, '\0');
  std::vector<uint8_t> extra(entry.header.ExtraFieldLength);
  if (!ReadBytes(name.data(), name.size()) || !ReadBytes(extra.data(), extra.size()) ||
      !ResolveZip64Sizes(entry, extra)) {
    FailDirectory("missing local header.");
    return;
  }
  // The data begins after this header's own name and extra field. The extra field may differ in
  // length from the central one, so the central lengths cannot be used here.
  entry.offset = headerOffset + entry.header.kSize + nameLength + extra.size();
  // Unscrambling comes first: the trailing '/' and the character set can be judged only on the
  // plain bytes.
  if (entry.header.GeneralBitFlag & kFlagScrambled)
    ScrambleBuffer(name.data(), name.size(), m_password.c_str());
  // A trailing '/' marks a folder: "maps/" becomes the folder "maps", while "maps" would be a
  // file.
  const bool isFolder = name.back() == '/';
  if (isFolder) name.pop_back();
  if (!(entry.header.GeneralBitFlag & kFlagUtf8Name)) name = Cp437ToString(name);
  // Cuts the name at its first zero byte. Without one, find returns npos and min keeps the full
  // length.
  name.resize(std::min(name.size(), name.find('\0')));
  if (isFolder) {
    AddDirectoryEntry(name);
  } else {
    entry.filename = std::move(name);
    AddFileEntry(std::move(entry));
  }
}

// Follows the path one element at a time from the root and gives null at the first unknown name.
// The empty path gives the root, which is how top-level entries find their parent.
ZipReader::Directory* ZipReader::FindDirectory(const fs::path& path) {
  Directory* node = &m_root;
  for (const fs::path& element : path) {
    const std::string name = element.string();
    // A path with a trailing separator may end in a "." element; the walk stops there and returns
    // the folder reached, so "a/b/" finds "a/b".
    if (name == ".") break;
    auto found = node->m_subdirectories.find(name);
    if (found == node->m_subdirectories.end()) return nullptr;
    node = &found->second;
  }
  return node;
}

// The cast is sound because FindDirectory only looks nodes up and changes none.
const ZipReader::Directory* ZipReader::GetDirectory(const fs::path& path) const {
  return const_cast<ZipReader*>(this)->FindDirectory(path);
}

// The parent must already be in the tree, so the archive has to list "a/" before "a/b/". Otherwise
// the folder is logged and left out, and m_valid is unchanged.
void ZipReader::AddDirectoryEntry(const std::string& path) {
  const fs::path folder(path);
  Directory* parent = FindDirectory(folder.parent_path());
  if (!parent) {
    LOG_ERROR("Cannot add directory to zip; parent directory not found");
    return;
  }
  // A repeated folder entry starts that folder afresh.
  parent->m_subdirectories[folder.filename().string()] = Directory();
}

void ZipReader::AddFileEntry(ZipFileEntry entry) {
  const fs::path file(entry.filename);
  // The path above is built first because the move empties entry.filename. The entry is stored
  // even when its folder is missing; it then has an ID but cannot be found by path.
  m_entries.push_back(std::move(entry));
  Directory* folder = FindDirectory(file.parent_path());
  if (!folder) {
    LOG_ERROR("Cannot add file to zip; directory not found");
    return;
  }
  // A repeated name points to the later entry: with IDs 2 and 7 for one path, lookups give 7, and
  // 2 can be opened only by ID.
  folder->m_files[file.filename().string()] = m_entries.size() - 1;
}

// Leaves `id` as it was when the result is false.
bool ZipReader::FindFile(const fs::path& path, size_t& id) const {
  const Directory* folder = GetDirectory(path.parent_path());
  if (!folder) return false;
  auto found = folder->m_files.find(path.filename().string());
  if (found == folder->m_files.end()) return false;
  id = found->second;
  return true;
}

bool ZipReader::FileExists(const fs::path& path) const {
  size_t id = 0;
  return FindFile(path, id);
}

// The pointer leads into m_entries, so it must not be kept beyond the reader's life.
const ZipFileEntry* ZipReader::GetEntry(const fs::path& path) const {
  size_t id = 0;
  return FindFile(path, id) ? &m_entries[id] : nullptr;
}

bool ZipReader::DirExists(const fs::path& path) const { return GetDirectory(path) != nullptr; }

FileHandle ZipReader::OpenFile(const fs::path& path) {
  size_t id = 0;
  return FindFile(path, id) ? OpenFileById(id) : FileHandle();
}

FileHandle ZipReader::OpenFile(const char* path) { return OpenFile(fs::path(path ? path : "")); }

FileHandle ZipReader::OpenFileById(size_t id) {
  if (id >= m_entries.size()) {
    LOG_ERROR("Zip file %s has no ID %d to open.", GetFilePath().string().c_str(), static_cast<int>(id));
    return FileHandle();
  }
  return DecodeEntry(m_entries[id]);
}

// Reads the entry's stored bytes and unscrambles them.
bool ZipReader::ReadStoredBytes(const ZipFileEntry& entry, std::vector<char>& bytes) {
  // Checked before the buffer grows, so a false compressed size cannot cause an allocation larger
  // than the archive.
  if (!FitsInArchive(entry.offset, entry.compressedSize)) return false;
  bytes.resize(entry.compressedSize);
  {
    // The lock covers only the seek and the read. Unscrambling works on the caller's own buffer,
    // so several threads can do it at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ReadAt(entry.offset, bytes.data(), bytes.size())) return false;
  }
  if (entry.header.GeneralBitFlag & kFlagScrambled)
    ScrambleBuffer(bytes.data(), bytes.size(), m_password.c_str());
  return true;
}

// Stored bytes are the contents already, so they are read straight into the result and unscrambled
// in place, without a second buffer.
bool ZipReader::DecodeStored(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents) {
  const uint64_t size = entry.uncompressedSize;
  if (!FitsInArchive(entry.offset, size)) return false;
  contents = std::make_unique<MemoryFile>(nullptr, size);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ReadAt(entry.offset, contents->GetPointer(), size)) return false;
  }
  if (entry.header.GeneralBitFlag & kFlagScrambled)
    ScrambleBuffer(contents->GetPointer(), size, m_password.c_str());
  return true;
}

bool ZipReader::DecodeDeflated(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents) {
  const uint64_t size = entry.uncompressedSize;
  // One inflate call takes 32-bit sizes.
  if (size > 0xFFFFFFFFull) {
    LOG_ERROR("Passing maximum defalte compression size while unzipping %s", entry.filename.c_str());
    return false;
  }
  std::vector<char> stored;
  // The cheap tests come first: an entry of 100 bytes that claims more than 104224 (100 * 1032 +
  // 1024) is refused before anything is read or allocated for it.
  if (entry.compressedSize > 0xFFFFFFFFull ||
      !PlausibleExpansion(entry.compressedSize, size, kDeflateMaxRatio) ||
      !ReadStoredBytes(entry, stored))
    return false;
  contents = std::make_unique<MemoryFile>(nullptr, size);
  z_stream stream{};
  // Negative window bits select raw deflate, the form ZIP uses: no zlib header and no checksum
  // behind the data.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(stored.data());
  stream.avail_in = static_cast<uInt>(stored.size());
  stream.next_out = reinterpret_cast<Bytef*>(contents->GetPointer());
  stream.avail_out = static_cast<uInt>(size);
  const int result = inflate(&stream, Z_FINISH);
  // The byte count must match as well, so a stream that ends early is not handed out with an
  // unwritten tail.
  const bool decoded = (result == Z_STREAM_END || result == Z_OK) && stream.total_out == size;
  inflateEnd(&stream);
  return decoded;
}

bool ZipReader::DecodeLZ4(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents) {
  const uint64_t size = entry.uncompressedSize;
  // An empty entry is answered without reading or decoding its stored bytes.
  if (size == 0) {
    contents = std::make_unique<MemoryFile>(nullptr, 0);
    return true;
  }
  // LZ4 takes its sizes as int, so larger ones would change value in the casts below.
  if (size > INT_MAX) {
    LOG_ERROR("Passing maximum LZ4 compression size while unzipping %s", entry.filename.c_str());
    return false;
  }
  std::vector<char> stored;
  if (entry.compressedSize > INT_MAX || !PlausibleExpansion(entry.compressedSize, size, kLZ4MaxRatio) ||
      !ReadStoredBytes(entry, stored))
    return false;
  contents = std::make_unique<MemoryFile>(nullptr, size);
  // The result is the number of bytes decoded, or negative for a damaged block or one that would
  // overrun the buffer. One comparison therefore catches both damage and a wrong size.
  return LZ4_decompress_safe(stored.data(), contents->GetPointer(), static_cast<int>(stored.size()),
                             static_cast<int>(size)) == static_cast<int>(size);
}

// Picks the decoder by method and turns its result into a handle; an invalid handle is the only
// sign of failure the caller gets.
FileHandle ZipReader::DecodeEntry(const ZipFileEntry& entry) {
  const char* name = entry.filename.c_str();
  std::unique_ptr<MemoryFile> contents;
  bool decoded = false;
  try {
    switch (entry.header.CompressionMethod) {
      case kMethodStored: decoded = DecodeStored(entry, contents); break;
      case kMethodDeflate: decoded = DecodeDeflated(entry, contents); break;
      case kMethodLZ4: decoded = DecodeLZ4(entry, contents); break;
      default:
        LOG_ERROR("file has unsupported compression method. %s", name);
        return FileHandle();
    }
  } catch (const std::bad_alloc&) {
    // A stated size that memory cannot hold is treated like damaged data instead of ending the
    // caller.
    decoded = false;
  }
  if (!decoded) {
    LOG_ERROR("Error decompressing %s", name);
    return FileHandle();
  }
  // The contents are released to the handle, which keeps them under the entry's name, independent
  // of the archive's file position.
  return FileHandle(contents.release(), fs::path(entry.filename));
}

// Counts stored bytes against the whole archive: 250 bytes out of 1000 report 0.25. Headers are
// not counted, nor are LZ4 entries, which are not streamed. StreamEntry calls this with m_mutex
// held, so the callback must not open entries of the same reader, or it would deadlock.
void ZipReader::ReportProgress(size_t bytes) {
  m_bytesExtracted += bytes;
  if (m_progress && m_archiveSize > 0)
    m_progress(static_cast<float>(m_bytesExtracted) / static_cast<float>(m_archiveSize));
}

bool ZipReader::ExtractEntryToFile(size_t id, FileHandle& out, const std::atomic<bool>* cancel) {
  if (id >= m_entries.size()) {
    LOG_ERROR("Zip file %s has no ID %d to open.", GetFilePath().string().c_str(), static_cast<int>(id));
    return false;
  }
  if (!out.Valid()) {
    LOG_ERROR("Out file is invalid.");
    return false;
  }
  const ZipFileEntry& entry = m_entries[id];
  const uint16_t method = entry.header.CompressionMethod;
  // An LZ4 block is decoded in one call and needs its whole output in memory, so it cannot be
  // streamed. ExtractFile takes the false result as its cue to go through OpenFileById.
  if (method != kMethodStored && method != kMethodDeflate) {
    LOG_ERROR("LZ4 Compression not supported for reads directly to disk");
    return false;
  }
  if (!FitsInArchive(entry.offset, entry.compressedSize)) {
    LOG_ERROR("Error decompressing %s", entry.filename.c_str());
    return false;
  }
  return StreamEntry(entry, out, cancel);
}

// Moves an entry to `out` in pieces of at most kPieceSize, so memory use does not grow with the
// entry. The caller has checked the method and that the stored bytes lie inside the archive.
bool ZipReader::StreamEntry(const ZipFileEntry& entry, FileHandle& out,
                            const std::atomic<bool>* cancel) {
  const bool deflated = entry.header.CompressionMethod == kMethodDeflate;
  z_stream stream{};
  if (deflated) {
    const int code = inflateInit2(&stream, -MAX_WBITS);
    if (code != Z_OK) {
      LOG_ERROR("Inflate init failed iwht code: %d", code);
      return false;
    }
  }
  // The keystream continues across pieces: every piece but the last is a
  // whole number of 8-byte words.
  KeystreamState keystream = SeedFromKey(m_password.c_str());
  const bool scrambled = entry.header.GeneralBitFlag & kFlagScrambled;
  // Small entries get small buffers; the stated sizes only cap them.
  std::vector<char> piece(std::min<uint64_t>(kPieceSize, entry.compressedSize));
  // The lower bound gives inflate room to work even if the stated size is 0: 10 becomes 64, and 5
  // MiB becomes 1 MiB. Stored entries are written from `piece` and need no output buffer.
  std::vector<char> output(deflated ? std::clamp<uint64_t>(entry.uncompressedSize, 64, kPieceSize) : 0);
  bool ended = false;
  bool ok = true;
  // Held for the whole entry, because each read continues at the position the previous one left.
  // Another reader in between would move it.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file.Seek(entry.offset);
  for (uint64_t left = entry.compressedSize; left > 0 && ok;) {
    size_t got = 0;
    // A short read is fine, as `left` drops by what arrived. Nothing at all means the data cannot
    // be completed, and without the test below the loop would never end.
    m_file.Read(piece.data(), std::min<uint64_t>(piece.size(), left), &got);
    if (got == 0) {
      ok = false;
      break;
    }
    left -= got;
    if (scrambled) XorKeystream(piece.data(), got, keystream);
    if (deflated) {
      if (!InflatePiece(stream, piece.data(), got, output, out, ended)) {
        LOG_ERROR("Error decompressing %s", entry.filename.c_str());
        ok = false;
      }
    } else {
      ok = out.Write(piece.data(), got);
    }
    ReportProgress(got);
    // Looked at once per piece, so a cancelled extraction stops after at most 1 MiB more input.
    if (Cancelled(cancel)) ok = false;
  }
  if (deflated) {
    // The loop leaves through `ok` and not by returning, so the inflate state is released on
    // failure and cancellation too.
    inflateEnd(&stream);
    // A stream that stops short of its end marker lost data.
    if (ok && !ended) {
      LOG_ERROR("Error decompressing %s", entry.filename.c_str());
      ok = false;
    }
  }
  return ok;
}

// Extracts the whole tree and goes on after a failed file, so one bad entry does not cost the
// others. Progress and failure are members reset here, so calls on one reader must not overlap.
bool ZipReader::UnzipTo(const fs::path& destination, ProgressCallback progress,
                        const std::atomic<bool>* cancel) {
  m_progress = std::move(progress);
  m_bytesExtracted = 0;
  m_failure.clear();
  ExtractTree(m_root, destination, cancel);
  // An earlier failure is kept, as it tells more than the cancellation.
  if (m_failure.empty() && Cancelled(cancel)) m_failure = "the extraction was cancelled";
  return m_failure.empty();
}

// Logs each failure but keeps only the first, which becomes the result of UnzipTo.
void ZipReader::NoteFailure(size_t id, const std::string& cause) {
  LOG_ERROR("Could not unzip %s from %s: %s", m_entries[id].filename.c_str(), GetFilePath().string().c_str(),
            cause.c_str());
  if (m_failure.empty()) m_failure = m_entries[id].filename + ": " + cause;
}

// Works the cause out from the entry's fields after the event, the most certain one first. An
// entry with method 12, for example, gives "its compression method 12 is not supported"; damage is
// what remains when nothing else fits.
std::string ZipReader::CauseOfFailure(size_t id, bool writable) const {
  if (!writable) return "its file cannot be written";
  const ZipFileEntry& entry = m_entries[id];
  const uint16_t method = entry.header.CompressionMethod;
  if (method != kMethodStored && method != kMethodDeflate && method != kMethodLZ4) {
    return "its compression method " + std::to_string(method) + " is not supported";
  }
  if (!FitsInArchive(entry.offset, entry.compressedSize)) return "its data lies past the end of the archive";
  return "its data is damaged or larger than the memory allows";
}

void ZipReader::ExtractTree(const Directory& node, const fs::path& destination,
                            const std::atomic<bool>* cancel) {
  boost::system::error_code error;
  // The error is not looked at here: if the folder cannot be made, opening its files fails and
  // each file reports that. The call also creates folders that hold no files.
  fs::create_directories(destination, error);
  for (const auto& [name, id] : node.m_files) {
    // The name is appended to the destination as it is, so a file or folder called ".." would
    // climb out of it.
    if (!IsPlainMemberName(name)) {
      RefuseEntry(id);
      continue;
    }
    ExtractFile(name, id, destination, cancel);
    if (Cancelled(cancel)) return;
  }
  for (const auto& [name, child] : node.m_subdirectories) {
    if (!IsPlainMemberName(name)) {
      RefuseTree(child);
      continue;
    }
    ExtractTree(child, destination / name, cancel);
    if (Cancelled(cancel)) return;
  }
}

// The refused file counts as a failure, so UnzipTo returns false even when the other files were
// written.
void ZipReader::RefuseEntry(size_t id) {
  LOG_ERROR("Refused to unzip %s: the name leads outside the target folder.",
            m_entries[id].filename.c_str());
  if (m_failure.empty()) m_failure = m_entries[id].filename + ": the name leads outside the target folder";
}

// Nothing below a refused folder is extracted; the walk exists to log each file in it by name.
void ZipReader::RefuseTree(const Directory& node) {
  for (const auto& file : node.m_files) RefuseEntry(file.second);
  for (const auto& folder : node.m_subdirectories) RefuseTree(folder.second);
}

// Tries to stream the entry first and, if that fails, decodes it in memory and writes it in one
// go. LZ4 entries always take the second way.
void ZipReader::ExtractFile(const std::string& name, size_t id, const fs::path& destination,
                            const std::atomic<bool>* cancel) {
  const fs::path target = destination / name;
  FileHandle out = FileSystem::OpenFile(target, IFile::FILE_WRITE, Location::WorkingDir);
  const bool writable = out.Valid();
  // Cancelling makes the streaming fail as well, so it is tested here to avoid a pointless second
  // try. The target keeps what was written so far.
  if (ExtractEntryToFile(id, out, cancel) || Cancelled(cancel)) return;
  LOG_ERROR("File %s failed to unzip. Trying with intermediate.", name.c_str());
  // Closed before the same target is opened for writing again below.
  out.Close();
  FileHandle whole = OpenFileById(id);
  // No contents means the entry itself could not be decoded. Whether the first open worked is
  // passed on, since an unwritable target is reported ahead of faults in the archive.
  if (!whole.Valid()) {
    NoteFailure(id, CauseOfFailure(id, writable));
    return;
  }
  FileHandle retry = FileSystem::OpenFile(target, IFile::FILE_WRITE, Location::WorkingDir);
  // For an empty entry opening the target is enough, so the write is skipped.
  if (!retry.Valid() || (whole.GetSize() > 0 && !retry.Write(whole.GetPointerConst(), whole.GetSize()))) {
    NoteFailure(id, "its file cannot be written");
  }
}

}  // namespace NQ
