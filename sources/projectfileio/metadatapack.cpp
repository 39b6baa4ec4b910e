/*
 * Turns database entries into one checksummed file, reads such files back and swaps a new one in
 * for the old. Writing runs from the caller's source through ChunkWriter, which joins the entries
 * into a byte stream, cuts it into compressed chunks and hashes what it puts out. Reading takes
 * two passes: OpenVerified hashes the file, then ReadHeader and ReadChunks decode it while
 * EntryStreamParser hands entries to the sink. Writer and parser must agree byte for byte, so a
 * layout change touches both. Replace verifies the old files before it moves them.
 */
#include "projectfileio/metadatapack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "misc/littleendian.h"
#include "misc/filehelpers/sha256.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/metadatapackformat.h"

namespace ProjectIO {

namespace fs = boost::filesystem;
using namespace MetadataPackFormat;

namespace {

using Digest = std::array<unsigned char, kChecksumBytes>;
constexpr size_t kChunkLimit = static_cast<size_t>(kMaxChunkBytes);

bool Rename(NQ::Storage& storage, const fs::path& from, const fs::path& to) {
  if (storage.Rename(from, to)) return true;
  LOG_ERROR("Could not rename %s to %s: %s", from.string().c_str(), to.string().c_str(),
            NQ::Storage::LastError().c_str());
  return false;
}

// Moves a pack that fails its checksum to the first free name
// "<name>.damaged", "<name>.damaged2", ..., so that no new pack replaces
// what may still be recovered from it by hand. False when it cannot.
bool SetAsideIfDamaged(NQ::Storage& storage, const fs::path& pack) {
  // A missing file has nothing to keep and counts as success. Verify reads the whole file, so this
  // check costs a full pass over each pack that exists.
  if (!storage.Exists(pack) || MetadataPack::Verify(pack)) return true;
  fs::path aside = pack.string() + ".damaged";
  for (int n = 2; storage.Exists(aside); ++n) aside = pack.string() + ".damaged" + std::to_string(n);
  LOG_WARNING("The packed metadata %s is damaged; keeping it as %s", pack.string().c_str(),
              aside.string().c_str());
  return Rename(storage, pack, aside);
}

// Cuts the entry stream into chunks, compresses each one and hashes every
// byte it writes.
class ChunkWriter {
 public:
  explicit ChunkWriter(NQ::StorageFile& out) : m_out(out) {
    m_digest.init();
    // Reserves 1 MiB, not the full 64 MiB of a chunk; the string grows beyond that only for large
    // databases.
    m_pending.reserve(std::min<size_t>(kChunkLimit, 1 << 20));
  }

  // The header is built in memory first so that Emit can hash the very bytes it writes. It must
  // come before the first Append, since the output position starts at 0.
  bool WriteHeader() {
    NQ::FileHandle header(new NQ::MemoryFileAppenable());
    return header.Write(kMagic, sizeof(kMagic)) && header.WriteInt(kVersion) && Emit(header);
  }

  bool Append(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      // There is room for at least one byte here, because a full buffer is flushed before the loop
      // goes round. With 10 bytes of room and 25 to add, the first pass takes 10 and flushes, the
      // second takes 15 and leaves them pending.
      const size_t taken = std::min(size, kChunkLimit - m_pending.size());
      m_pending.append(bytes, taken);
      bytes += taken;
      size -= taken;
      if (m_pending.size() == kChunkLimit && !FlushChunk()) return false;
    }
    return true;
  }

  template <LittleEndian::Number T>
  bool AppendNumber(T value) {
    char bytes[sizeof(T)];
    LittleEndian::Store(bytes, value);
    return Append(bytes, sizeof(bytes));
  }

  // Lengths are stored as int32, so a key or value longer than INT32_MAX fails the pack instead of
  // being written with a wrapped length.
  bool AppendLength(size_t length) {
    return length <= INT32_MAX && AppendNumber(static_cast<int32_t>(length));
  }

  // Writes the last chunk, the terminator and the checksum.
  bool Finish() {
    // The buffer is empty when the stream ended exactly on a chunk limit. Flushing it then would
    // write a raw length of 0, which the reader takes for the terminator.
    if (!m_pending.empty() && !FlushChunk()) return false;
    NQ::FileHandle terminator(new NQ::MemoryFileAppenable());
    if (!terminator.WriteInt(0) || !Emit(terminator)) return false;
    Digest digest;
    m_digest.final(digest.data());
    // The digest goes out through Put rather than Emit: it covers the bytes before it, not itself.
    // Nothing may be appended after this.
    return Put(digest.data(), digest.size());
  }

 private:
  bool FlushChunk() {
    NQ::FileHandle chunk(new NQ::MemoryFileAppenable());
    const bool built = chunk.WriteInt(static_cast<int32_t>(m_pending.size())) &&
                       chunk.WriteCompressed(m_pending.data(), m_pending.size());
    // The buffer is emptied even when building failed, so Append still finds room; the false
    // result is what stops the pack.
    m_pending.clear();
    return built && Emit(chunk);
  }

  bool Emit(const NQ::FileHandle& bytes) {
    m_digest.update(reinterpret_cast<const unsigned char*>(bytes.GetPointerConst()),
                    static_cast<unsigned int>(bytes.GetSize()));
    return Put(bytes.GetPointerConst(), bytes.GetSize());
  }

  // The position moves on only after a successful write, so m_written equals the number of bytes
  // accepted so far.
  bool Put(const void* data, size_t size) {
    if (!m_out.WriteAt(m_written, data, size)) return false;
    m_written += size;
    return true;
  }

  // Held by reference: the file must outlive the writer.
  NQ::StorageFile& m_out;
  uint64_t m_written = 0;
  SHA256 m_digest;
  // Raw stream bytes that no chunk holds yet; never more than kChunkLimit.
  std::string m_pending;
};

// Turns the joined chunk payloads back into entries; entries may straddle
// chunks, so an incomplete tail waits for the next chunk. Lengths are checked
// against the bytes at hand, so nothing is allocated from a stored length.
class EntryStreamParser {
 public:
  explicit EntryStreamParser(const MetadataPack::EntrySink& sink) : m_sink(sink) {}

  // False when the stream is malformed or the sink refused an entry;
  // m_error says which.
  bool Feed(const char* data, size_t size) {
    // Drops the entries already handed on and keeps the unfinished tail in front of the new bytes.
    // This may move the buffer, so views given to the sink do not survive the next call.
    m_pending.erase(0, m_offset);
    m_offset = 0;
    m_pending.append(data, size);
    // The parse steps return false both for "need more bytes" and for an error; an empty m_error
    // tells them apart. Feed therefore returns true when it merely ran out of input.
    if (!m_haveCount && !ParseCount()) return m_error.empty();
    while (m_remaining > 0) {
      if (!ParseEntry()) return m_error.empty();
    }
    if (m_offset != m_pending.size()) return Fail("bytes after the last entry");
    return true;
  }

  // The count must have been seen as well: before it arrives m_remaining is also 0, and a stream
  // without a count would pass for an empty database.
  bool Finished() const { return m_haveCount && m_remaining == 0 && m_offset == m_pending.size(); }
  const std::string& Error() const { return m_error; }

 private:
  size_t Available() const { return m_pending.size() - m_offset; }

  // Reads at a distance from the current entry's start, without a bounds check: callers compare
  // with Available first.
  template <typename T>
  T Peek(size_t at) const {
    return LittleEndian::Load<T>(m_pending.data() + m_offset + at);
  }

  // False while more bytes are needed, or on an error.
  bool ParseCount() {
    if (Available() < sizeof(int64_t)) return false;
    const int64_t count = Peek<int64_t>(0);
    if (count < 0) return Fail("negative entry count");
    m_remaining = count;
    m_haveCount = true;
    m_offset += sizeof(int64_t);
    return true;
  }

  bool ParseEntry() {
    if (Available() < sizeof(int32_t)) return false;
    const int32_t keyLength = Peek<int32_t>(0);
    if (keyLength < 0) return Fail("negative key length");
    // For a 3-byte key and a 5-byte value, valueAt is 4 + 3 = 7, the value's bytes start at 11 and
    // entryBytes is 7 + 4 + 5 = 16. The sums are made in size_t, after the signs are checked, so
    // that a large stored length does not overflow an int32.
    const size_t valueAt = sizeof(int32_t) + static_cast<size_t>(keyLength);
    if (Available() < valueAt + sizeof(int32_t)) return false;
    const int32_t valueLength = Peek<int32_t>(valueAt);
    if (valueLength < 0) return Fail("negative value length");
    const size_t entryBytes = valueAt + sizeof(int32_t) + static_cast<size_t>(valueLength);
    if (Available() < entryBytes) return false;
    const char* entry = m_pending.data() + m_offset;
    const std::string_view key(entry + sizeof(int32_t), static_cast<size_t>(keyLength));
    const std::string_view value(entry + valueAt + sizeof(int32_t),
                                 static_cast<size_t>(valueLength));
    if (!m_sink(key, value)) return Fail("the database refused an entry");
    // The offset moves only once the sink has taken the entry. Until then a return leaves the
    // entry whole, to be parsed again from its start when more bytes arrive.
    m_offset += entryBytes;
    --m_remaining;
    return true;
  }

  bool Fail(const char* reason) {
    m_error = reason;
    return false;
  }

  const MetadataPack::EntrySink& m_sink;
  std::string m_pending;
  size_t m_offset = 0;
  bool m_haveCount = false;
  int64_t m_remaining = 0;
  std::string m_error;
};

// Hashes all but the last 32 bytes and then reads those as the stored digest, relying on the loop
// having left the file position exactly there. The size must be at least kChecksumBytes, or the
// subtraction wraps; OpenVerified makes sure of it.
bool ReadDigest(const NQ::FileHandle& file, size_t size, Digest& stored, Digest& computed) {
  SHA256 digest;
  digest.init();
  const size_t covered = size - kChecksumBytes;
  // Most packs are a few KiB: a buffer of their size spares zeroing a MiB
  // at each check.
  std::vector<char> buffer(std::min<size_t>(size_t{1} << 20, covered));
  file.Seek(0);
  for (size_t done = 0; done < covered;) {
    const size_t piece = std::min(buffer.size(), covered - done);
    if (!file.Read(buffer.data(), piece)) return false;
    digest.update(reinterpret_cast<const unsigned char*>(buffer.data()),
                  static_cast<unsigned int>(piece));
    done += piece;
  }
  digest.final(computed.data());
  return file.Read(reinterpret_cast<char*>(stored.data()), stored.size());
}

// Opens the pack and checks its size and checksum; an invalid handle when
// any of that fails (logged, except for a missing file).
NQ::FileHandle OpenVerified(const fs::path& path) {
  NQ::FileHandle file(new NQ::DiskFile(path, NQ::IFile::FILE_READ), path);
  if (!file.Valid()) return {};
  const size_t size = file.GetSize();
  // The least is 8 bytes of header, 4 of terminator and 32 of checksum, 44 in all.
  if (size < kHeaderBytes + kTrailerBytes) {
    LOG_ERROR("Packed metadata %s is too short (%zu bytes)", path.string().c_str(), size);
    return {};
  }
  Digest stored{}, computed{};
  if (!ReadDigest(file, size, stored, computed) || stored != computed) {
    LOG_ERROR("Packed metadata %s failed its checksum", path.string().c_str());
    return {};
  }
  // Hashing left the position at the end of the file; ReadHeader expects it at the start.
  file.Seek(0);
  return file;
}

// On success the position is at the first chunk, where ReadChunks takes over.
bool ReadHeader(const NQ::FileHandle& file, const fs::path& path) {
  char magic[sizeof(kMagic)];
  int32_t version = 0;
  if (!file.Read(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) {
    LOG_ERROR("Packed metadata %s does not start with VQMD", path.string().c_str());
    return false;
  }
  if (!file.ReadInt(version) || version != kVersion) {
    LOG_ERROR("Packed metadata %s has unknown version %d", path.string().c_str(), version);
    return false;
  }
  return true;
}

bool ReadChunks(const NQ::FileHandle& file, const fs::path& path,
                const MetadataPack::EntrySink& sink) {
  EntryStreamParser parser(sink);
  // The checksum starts here. Chunks and terminator must end at this offset exactly.
  const size_t trailerAt = file.GetSize() - kChecksumBytes;
  std::vector<char> chunk;
  for (;;) {
    const size_t chunkAt = file.Tell();
    int32_t rawLength = -1;
    // The bound is checked before the buffer is resized, so a bad length cannot ask for more than
    // 64 MiB.
    if (!file.ReadInt(rawLength) || rawLength < 0 || rawLength > kMaxChunkBytes) {
      LOG_ERROR("Packed metadata %s has a bad chunk length at offset %zu", path.string().c_str(),
                chunkAt);
      return false;
    }
    if (rawLength == 0) break;
    chunk.resize(static_cast<size_t>(rawLength));
    // The position is checked too, because a chunk with a wrong stored length could run into the
    // checksum and still decode.
    if (!file.ReadCompressed(chunk.data(), chunk.size()) || file.Tell() > trailerAt) {
      LOG_ERROR("Packed metadata %s has a bad chunk at offset %zu", path.string().c_str(),
                chunkAt);
      return false;
    }
    if (!parser.Feed(chunk.data(), chunk.size())) {
      LOG_ERROR("Packed metadata %s is corrupt at offset %zu: %s", path.string().c_str(),
                chunkAt, parser.Error().c_str());
      return false;
    }
  }
  // Both ends must agree: the terminator is followed by the checksum alone, and the parser has
  // received the count and as many entries as it announced.
  if (file.Tell() != trailerAt || !parser.Finished()) {
    LOG_ERROR("Packed metadata %s ends before its last entry", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

MetadataPackPaths MetadataPackPaths::Beside(const fs::path& projectFile) {
  // The extensions are appended to the text, so dots within the stem survive: "dir/a.b.ext" gives
  // "dir/a.b.vqm", "dir/a.b.vqm.tmp" and "dir/a.b.bak".
  const fs::path stem = projectFile.parent_path() / projectFile.stem();
  return {stem.string() + kPackExtension, stem.string() + kTemporaryExtension,
          stem.string() + kBackupExtension};
}

bool MetadataPack::Write(const fs::path& path, uint64_t count, const EntrySource& source) {
  const std::unique_ptr<NQ::StorageFile> out =
      NQ::Storage::Current().Open(path, NQ::Storage::OpenMode::kTruncate);
  if (!out) {
    LOG_ERROR("Could not create packed metadata %s: %s", path.string().c_str(),
              NQ::Storage::LastError().c_str());
    return false;
  }
  ChunkWriter writer(*out);
  bool written = writer.WriteHeader() && writer.AppendNumber(static_cast<int64_t>(count));
  // The count is already written at the head of the stream, so a source that yields another number
  // makes the file unreadable; the comparison below turns that into a failure.
  uint64_t visited = 0;
  source([&](std::string_view key, std::string_view value) {
    ++visited;
    // The visitor cannot stop the source. After a failed write the remaining entries are still
    // visited, but the short circuit writes no more of them.
    written = written && writer.AppendLength(key.size()) && writer.Append(key.data(), key.size()) &&
              writer.AppendLength(value.size()) && writer.Append(value.data(), value.size());
  });
  // The rename that publishes a pack must not reach the disk before the
  // pack's bytes do.
  written = written && visited == count && writer.Finish() && out->Sync();
  if (!written) {
    LOG_ERROR("Could not write packed metadata %s", path.string().c_str());
    return false;
  }
  return true;
}

bool MetadataPack::Read(const fs::path& path, const EntrySink& sink) {
  const NQ::FileHandle file = OpenVerified(path);
  return file.Valid() && ReadHeader(file, path) && ReadChunks(file, path, sink);
}

bool MetadataPack::Verify(const fs::path& path) { return OpenVerified(path).Valid(); }

bool MetadataPack::Replace(const MetadataPackPaths& paths, uint64_t count,
                           const EntrySource& source) {
  NQ::Storage& storage = NQ::Storage::Current();
  if (!Write(paths.temporary, count, source)) {
    // A part of a pack is no use, and on a full disk it holds space.
    storage.Remove(paths.temporary);
    return false;
  }
  // Both checks come after the new pack is complete and before the first rename. The backup is
  // checked because the rotation below would replace it.
  if (!SetAsideIfDamaged(storage, paths.pack) || !SetAsideIfDamaged(storage, paths.backup)) {
    return false;
  }
  // Asked after the damaged files were set aside: a damaged pack is gone from its name by now, so
  // nothing is rotated and a whole backup stays where it is.
  const bool hadPack = storage.Exists(paths.pack);
  if (hadPack && !Rename(storage, paths.pack, paths.backup)) return false;
  if (!Rename(storage, paths.temporary, paths.pack)) {
    // The old pack goes back under its name; the backup it had replaced is
    // gone, the new pack stays in the temporary file.
    if (hadPack) Rename(storage, paths.backup, paths.pack);
    return false;
  }
  if (!storage.SyncFolder(NQ::Storage::FolderOf(paths.pack))) {
    LOG_ERROR("Could not make the new packed metadata %s durable: %s", paths.pack.string().c_str(),
              NQ::Storage::LastError().c_str());
    return false;
  }
  return true;
}

// A pack under its own name wins, even beside a leftover temporary file, which the next Write
// truncates. The temporary file is verified first, since a crash during Write leaves one that is
// only partly filled.
bool MetadataPack::CompleteInterruptedReplace(const MetadataPackPaths& paths) {
  NQ::Storage& storage = NQ::Storage::Current();
  if (storage.Exists(paths.pack)) return true;
  if (!storage.Exists(paths.temporary) || !Verify(paths.temporary)) return false;
  Log(1, "Finishing an interrupted save of %s", paths.pack.string().c_str());
  return Rename(storage, paths.temporary, paths.pack) &&
         storage.SyncFolder(NQ::Storage::FolderOf(paths.pack));
}

}  // namespace ProjectIO
