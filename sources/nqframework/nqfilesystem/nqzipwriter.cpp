/*
 * Writes a zip archive front to back. Each entry goes out as a local header, its name and its
 * data, while its central record waits in memory until Close writes them all as the directory.
 * Contents pass through in a fixed order: checksum, compression, scrambling, then Emit, which
 * counts m_offset and refuses all writes after a failed one. AddFile holds the whole entry in
 * memory, whereas AddFileInParts streams it through EntrySink and goes back once to complete the
 * local header. Nothing here takes a lock, so calls on one writer must not overlap.
 */
#include "nqframework/nqfilesystem/nqzipwriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace NQ {

namespace {

using namespace ZipFormat;

// Both the read size of AddFileInParts and the size of the deflater's output buffer, so it bounds
// the memory a streamed entry needs.
constexpr size_t kWriterPieceSize = 0x100000;  // 1 MiB
constexpr int kLZ4Level = 9;
constexpr int kDeflateLevel = 9;
constexpr int kDeflateMemLevel = 9;

// Engine names are UTF-8: any byte beyond ASCII marks the name as such.
uint16_t EntryFlags(bool scramble, const std::string& name) {
  // Needs the plain name, before StoredName scrambles it: scrambled bytes would say nothing about
  // the encoding. The cast to unsigned matters because a signed char beyond ASCII is negative and
  // would pass the test.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return static_cast<uint16_t>((scramble ? kFlagScrambled : 0) | (ascii ? 0 : kFlagUtf8Name));
}

// The 32-bit sizes are always the marker that sends readers to the ZIP64 field, even for small
// files. Header and extra field therefore have the same length whatever the sizes are, which lets
// RewriteLocalHeader overwrite a provisional header in place.
ZIPFileHeader FileHeader(uint16_t flags, int method, uint32_t crc, size_t nameLength) {
  ZIPFileHeader header;
  header.VersionToExtract = kVersionToExtract;
  header.GeneralBitFlag = flags;
  header.CompressionMethod = static_cast<uint16_t>(method);
  header.CRC32 = crc;
  header.CompressedSize = kZip64Marker;
  header.UncompressedSize = kZip64Marker;
  header.FilenameLength = static_cast<uint16_t>(nameLength);
  header.ExtraFieldLength = ZIPFileExtendedInformationExtraField::kSize;
  return header;
}

ZIPFileExtendedInformationExtraField LocalSizes(uint64_t uncompressed, uint64_t compressed) {
  ZIPFileExtendedInformationExtraField sizes;
  sizes.UncompressedSize = uncompressed;
  sizes.CompressedSize = compressed;
  return sizes;
}

// Rejects null, empty and overlong names. The upper limit also keeps the later casts of the name
// length to 16 bits from losing anything.
bool NameFits(const char* name) { return name && *name && std::strlen(name) <= kMaxNameLength; }

// A null flag means the caller offers no way to cancel.
bool WriteCancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

struct DosTimestamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// `when` as the local date and time zip entries carry (two-second steps,
// years 1980 to 2107); a moment outside them gives 1 January 1980, 00:00.
DosTimestamp DosTimestampOf(std::time_t when) {
  std::tm local{};
  // tm_year counts from 1900, so 80 to 207 are the years 1980 to 2107, the range the seven year
  // bits can hold.
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) {
    return {0, static_cast<uint16_t>(1 << 5 | 1)};
  }
  // Packs hours, minutes and half seconds as 5, 6 and 5 bits, then year, month and day as 7, 4 and
  // 5 bits. 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 28079, and 15 March 2024 gives 44 << 9 | 3 <<
  // 5 | 15 = 22639. tm_mon starts at 0, hence the + 1.
  return {static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
          static_cast<uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

// Reads the whole source from its start.
bool ReadWhole(FileHandle& source, std::vector<char>& data) {
  if (!source.Valid()) return false;
  // The buffer takes the full source size at once; for a huge source this can throw
  // std::bad_alloc, which AddFile catches. An empty source counts as read without a Read call.
  data.resize(source.GetSize());
  source.Seek(0);
  return data.empty() || source.Read(data.data(), data.size());
}

}  // namespace

// Turns the source bytes of one entry, given in pieces of any length, into
// its stored bytes: deflated when asked, then scrambled with one continuing
// keystream, then written. Keystream words stay aligned with the data: only
// whole 8-byte words go out until Finish.
class ZipWriter::EntrySink {
 public:
  // When the deflater cannot start, m_deflating stays false and Put would store the bytes
  // uncompressed. Callers must therefore check Ready before the first Put.
  EntrySink(ZipWriter& writer, const std::string& name, bool deflate, bool scramble)
      : m_writer(writer),
        m_name(name),
        m_scramble(scramble),
        m_keystream(SeedFromKey(writer.m_password.c_str())) {
    // Negative window bits select raw deflate without the zlib header and checksum, the form zip
    // entries use.
    m_deflating = deflate && deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS,
                                          kDeflateMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    m_ready = !deflate || m_deflating;
    if (!m_ready) LOG_ERROR("Error compressing %s", name.c_str());
    if (m_deflating) m_output.resize(kWriterPieceSize);
  }
  ~EntrySink() {
    if (m_deflating) deflateEnd(&m_stream);
  }
  // zlib's internal state points back to m_stream, and the destructor frees that state, so a copy
  // would be broken and would free it twice.
  EntrySink(const EntrySink&) = delete;
  EntrySink& operator=(const EntrySink&) = delete;

  bool Ready() const { return m_ready; }
  bool Put(const char* data, size_t size) {
    return m_deflating ? Deflate(data, size, false) : Store(data, size);
  }
  // The deflater's end marker goes out even for an empty source, so that
  // every deflated entry is a complete stream.
  bool Finish() {
    // Order matters: the deflater's last output passes through Store and may leave a partial word
    // in m_pending, which only the flush after it sends out.
    return (!m_deflating || Deflate(nullptr, 0, true)) && (!m_scramble || Flush(m_pending.size()));
  }
  uint64_t StoredSize() const { return m_storedSize; }

 private:
  // Hands every full output buffer on; with `finish`, runs until the
  // stream's end marker is out.
  bool Deflate(const char* data, size_t size, bool finish) {
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    // The cast is lossless because AddFileInParts passes at most one piece of 1 MiB.
    m_stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
      m_stream.avail_out = static_cast<uInt>(m_output.size());
      result = deflate(&m_stream, finish ? Z_FINISH : Z_NO_FLUSH);
      // Only this result is fatal. When the previous round filled the buffer exactly, the next
      // call may have nothing to do and returns Z_BUF_ERROR with no output, which ends the loop
      // normally.
      if (result == Z_STREAM_ERROR) {
        LOG_ERROR("Error compressing %s", m_name.c_str());
        return false;
      }
      // A full output buffer means the deflater may hold more, so the loop goes round again.
      // Without `finish`, input it has taken but not yet put out stays inside it until a later
      // call.
      if (!Store(m_output.data(), m_output.size() - m_stream.avail_out)) return false;
    } while (m_stream.avail_out == 0 || (finish && result != Z_STREAM_END));
    return true;
  }
  bool Store(const char* data, size_t size) {
    // Counts bytes on arrival, including those still waiting in m_pending, so the total equals
    // what is written only once Finish has succeeded.
    m_storedSize += size;
    if (!m_scramble) return m_writer.Emit(data, size);
    m_pending.insert(m_pending.end(), data, data + size);
    // Rounds down to whole words. A Put of 13 bytes sends 8 and keeps 5; 4 more make 9, of which 8
    // go and 1 stays for Finish.
    return Flush(m_pending.size() / 8 * 8);
  }
  bool Flush(size_t count) {
    // Scrambles in place and advances m_keystream, so each byte may pass here only once; the erase
    // below removes what has been handled.
    XorKeystream(m_pending.data(), count, m_keystream);
    const bool ok = m_writer.Emit(m_pending.data(), count);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(count));
    return ok;
  }

  ZipWriter& m_writer;
  // A reference: the name passed to the constructor must outlive the sink.
  const std::string& m_name;
  bool m_scramble;
  // Carries the keystream position from one flush to the next, so an entry scrambled in pieces
  // continues one stream.
  KeystreamState m_keystream;
  // Zeroed so that zlib uses its default allocation functions.
  z_stream m_stream{};
  bool m_deflating = false;
  bool m_ready = false;
  std::vector<char> m_output;
  // Holds fewer than 8 bytes between calls, and stays empty when the entry is not scrambled.
  std::vector<char> m_pending;
  uint64_t m_storedSize = 0;
};

ZipWriter::ZipWriter(FileHandle out, const char* password)
    : m_file(std::move(out)), m_password(password ? password : "") {
  // Taken once, so all entries carry the moment the writer was created, and the local and central
  // headers of an entry agree.
  const DosTimestamp stamp = DosTimestampOf(std::time(nullptr));
  m_dosTime = stamp.time;
  m_dosDate = stamp.date;
}

// Completes the archive if the caller has not, but the result is lost here; callers that need to
// know whether the archive is whole must call Close themselves.
ZipWriter::~ZipWriter() { Close(); }

// Every byte of the archive passes through here, which keeps m_offset equal to the output
// position. A failed write sets m_failed for good, so no later entry or directory follows a gap.
// Empty data succeeds without touching the file.
bool ZipWriter::Emit(const void* data, size_t size) {
  if (m_failed || m_closed) return false;
  if (size > 0 && !m_file.Write(static_cast<const char*>(data), size)) {
    LOG_ERROR("Cannot write zip file %s", m_file.GetPath().string().c_str());
    m_failed = true;
    return false;
  }
  m_offset += size;
  return true;
}

bool ZipWriter::FlushOutput() {
  if (m_file.Flush()) return true;
  LOG_ERROR("Cannot write zip file %s: %s", m_file.GetPath().string().c_str(), NQ::Storage::LastFailureText().c_str());
  m_failed = true;
  return false;
}

template <class Record> bool ZipWriter::EmitRecord(const Record& record) {
  const auto bytes = EncodeRecord(record);
  return Emit(bytes.data(), bytes.size());
}

bool ZipWriter::EmitLocalHeader(const ZIPFileHeader& header, const std::string& storedName,
                                const ZIPFileExtendedInformationExtraField* sizes) {
  // Stamps a copy, so callers can leave the dates out of their headers.
  ZIPFileHeader dated = header;
  dated.LastModFileTime = m_dosTime;
  dated.LastModFileDate = m_dosDate;
  return EmitRecord(dated) && Emit(storedName.data(), storedName.size()) &&
         (!sizes || EmitRecord(*sizes));
}

// Writes the final local header over the provisional one at `at` (same
// length) and returns to the end of the output.
bool ZipWriter::RewriteLocalHeader(uint64_t at, const ZIPFileHeader& header,
                                   const std::string& storedName,
                                   const ZIPFileExtendedInformationExtraField& sizes) {
  // m_offset moves back along with the file because Emit advances it; both return to `end` even
  // after a failure, since the entry's data already lies behind the header.
  const uint64_t end = m_offset;
  m_file.Seek(at);
  m_offset = at;
  const bool ok = EmitLocalHeader(header, storedName, &sizes);
  m_file.Seek(end);
  m_offset = end;
  return ok;
}

std::string ZipWriter::StoredName(const std::string& name, bool scramble) const {
  std::string stored = name;
  // Each name starts a fresh keystream from the password, independent of the entry's data, and
  // keeps its length.
  if (scramble) ScrambleBuffer(stored.data(), stored.size(), m_password.c_str());
  return stored;
}

void ZipWriter::RecordEntry(const ZIPFileHeader& local, const std::string& storedName,
                            uint64_t offset, uint64_t uncompressedSize, uint64_t compressedSize) {
  ZIPCDFileHeader central;
  central.VersionMadeBy = kVersion;
  central.VersionToExtract = kVersionToExtract;
  central.GeneralBitFlag = local.GeneralBitFlag;
  central.CompressionMethod = local.CompressionMethod;
  central.CRC32 = local.CRC32;
  central.LastModFileTime = m_dosTime;
  central.LastModFileDate = m_dosDate;
  // Sizes and offset all live in the ZIP64 field, folders included, so every
  // reader finds them at the same place.
  central.CompressedSize = kZip64Marker;
  central.UncompressedSize = kZip64Marker;
  central.FilenameLength = static_cast<uint16_t>(storedName.size());
  central.ExtraFieldLength = ZIPFileCDExtendedInformationExtraField::kSize;
  central.Offset = kZip64Marker;
  ZIPFileCDExtendedInformationExtraField zip64;
  zip64.UncompressedSize = uncompressedSize;
  zip64.CompressedSize = compressedSize;
  zip64.Offset = offset;
  // The three lists run in parallel: index i is the same entry in each, and Close relies on that.
  // m_centralSize grows by exactly the bytes Close will write for the entry.
  m_centralHeaders.push_back(central);
  m_centralZip64.push_back(zip64);
  m_storedNames.push_back(storedName);
  m_centralSize += ZIPCDFileHeader::kSize + storedName.size() + zip64.kSize;
}

bool ZipWriter::AddDirectory(const char* name, bool scramble) {
  if (!NameFits(name)) {
    LOG_ERROR("Cannot add a folder without a name of 1 to 1023 bytes to zip");
    return false;
  }
  // The name is written as given; no slash is added.
  const std::string stored = StoredName(name, scramble);
  ZIPFileHeader local;
  local.VersionToExtract = kVersionToExtract;
  local.GeneralBitFlag = EntryFlags(scramble, name);
  local.FilenameLength = static_cast<uint16_t>(stored.size());
  // Debian's unzip honours the UTF-8 flag of a local header only when the
  // header has an extra field; without one it takes a UTF-8 folder name for
  // code page 437, finds it differs from the central one and exits with a
  // warning. Such a folder carries the ZIP64 sizes (0) a file carries.
  const bool utf8 = (local.GeneralBitFlag & kFlagUtf8Name) != 0;
  const ZIPFileExtendedInformationExtraField sizes = LocalSizes(0, 0);
  if (utf8) {
    local.CompressedSize = kZip64Marker;
    local.UncompressedSize = kZip64Marker;
    local.ExtraFieldLength = ZIPFileExtendedInformationExtraField::kSize;
  }
  // Taken before the header goes out, because the central record must point to the header's first
  // byte.
  const uint64_t offset = m_offset;
  if (!EmitLocalHeader(local, stored, utf8 ? &sizes : nullptr)) return false;
  RecordEntry(local, stored, offset, 0, 0);
  return true;
}

// Replaces `data` with its compressed form, or leaves it as it is for stored entries. On false the
// entry must be dropped.
bool ZipWriter::Compress(const std::string& name, int method, std::vector<char>& data) {
  if (method == kMethodStored) return true;
  if (method == kMethodLZ4) {
    // Beyond this limit LZ4 cannot compress in one call; below it the casts to int are lossless.
    if (data.size() >= LZ4_MAX_INPUT_SIZE) {
      LOG_ERROR("Passing maximum LZ4 compression size while zipping %s", name.c_str());
      return false;
    }
    // An empty LZ4 entry has no stored bytes at all, whereas an empty deflated one below still
    // gets an end marker.
    if (data.empty()) return true;
    std::vector<char> packed(LZ4_compressBound(static_cast<int>(data.size())));
    const int size = LZ4_compress_HC(data.data(), packed.data(), static_cast<int>(data.size()),
                                     static_cast<int>(packed.size()), kLZ4Level);
    if (size <= 0) {
      LOG_ERROR("Error compressing %s", name.c_str());
      return false;
    }
    packed.resize(size);
    data.swap(packed);
    return true;
  }
  if (method == kMethodDeflate) {
    // zlib takes its input length as 32 bits here, and the whole entry goes in with a single call.
    if (data.size() > 0xFFFFFFFFull) {
      LOG_ERROR("Passing maximum deflate compression size while zipping %s", name.c_str());
      return false;
    }
    z_stream stream{};
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, kDeflateMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      LOG_ERROR("Error compressing %s", name.c_str());
      return false;
    }
    // deflateBound gives the worst-case output size, so one deflate call with Z_FINISH can
    // complete the stream.
    std::vector<char> packed(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
      LOG_ERROR("Error compressing %s", name.c_str());
      return false;
    }
    data.swap(packed);
    return true;
  }
  LOG_ERROR("file has unsupported compression method. %s", name.c_str());
  return false;
}

bool ZipWriter::AddFile(const char* name, FileHandle source, int method, bool scramble) {
  if (!NameFits(name)) {
    LOG_ERROR("Cannot add a file without a name of 1 to 1023 bytes to zip");
    return false;
  }
  const std::string entryName(name);
  std::vector<char> data;
  try {
    // Reading and compressing come before the first write, so a failure there leaves the output
    // untouched and the writer usable.
    if (!ReadWhole(source, data)) {
      LOG_ERROR("Cannot read %s while zipping", name);
      return false;
    }
    const uint64_t size = data.size();
    // Covers the original contents, so it must be computed before Compress replaces them.
    const uint32_t crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    if (!Compress(entryName, method, data)) return false;
    const std::string stored = StoredName(entryName, scramble);
    // Scrambling comes after compression: scrambled bytes look random and would hardly shrink.
    if (scramble) ScrambleBuffer(data.data(), data.size(), m_password.c_str());
    const ZIPFileHeader local = FileHeader(EntryFlags(scramble, entryName), method, crc, stored.size());
    const auto sizes = LocalSizes(size, data.size());
    const uint64_t offset = m_offset;
    if (!EmitLocalHeader(local, stored, &sizes) || !Emit(data.data(), data.size())) return false;
    RecordEntry(local, stored, offset, size, data.size());
    return true;
  } catch (const std::bad_alloc&) {
    LOG_ERROR("Not enough memory to zip %s", name);
    return false;
  }
}

bool ZipWriter::AddFile(const std::string& name, FileHandle source, int method, bool scramble) {
  return AddFile(name.c_str(), std::move(source), method, scramble);
}

bool ZipWriter::AddFile(const boost::filesystem::path& name, FileHandle source, int method,
                        bool scramble) {
  return AddFile(name.generic_string(), std::move(source), method, scramble);
}

bool ZipWriter::AddFileInParts(const std::string& name, FileHandle source, int method,
                               bool scramble, ProgressCallback progress,
                               const std::atomic<bool>* cancel) {
  // LZ4 is refused because Compress packs such an entry as one block from the whole contents,
  // which streaming never has in memory.
  if (method != kMethodStored && method != kMethodDeflate) {
    LOG_ERROR("file has unsupported compression method. %s", name.c_str());
    return false;
  }
  if (!NameFits(name.c_str()) || !source.Valid()) {
    LOG_ERROR("Cannot read %s while zipping", name.c_str());
    return false;
  }
  const uint16_t flags = EntryFlags(scramble, name);
  const std::string stored = StoredName(name, scramble);
  const uint64_t start = m_offset;
  const auto noSizes = LocalSizes(0, 0);
  // Provisional: checksum and sizes are unknown until the source has been read, so zeros hold
  // their place.
  if (!EmitLocalHeader(FileHeader(flags, method, 0, stored.size()), stored, &noSizes)) return false;

  EntrySink sink(*this, name, method == kMethodDeflate, scramble);
  std::vector<char> piece(kWriterPieceSize);
  const uint64_t total = source.GetSize();
  uint64_t read = 0;
  uLong crc = crc32_z(0, nullptr, 0);
  bool ok = sink.Ready();
  source.Seek(0);
  while (ok && read < total) {
    size_t got = 0;
    source.Read(piece.data(), kWriterPieceSize, &got);
    if (got == 0) {
      LOG_ERROR("Cannot read %s while zipping", name.c_str());
      ok = false;
      break;
    }
    read += got;
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), got);
    // Cancellation is checked after each piece, the last one included. It does not set m_failed,
    // so the writer can still take other entries and be closed.
    ok = sink.Put(piece.data(), got) && !WriteCancelled(cancel);
    // A source of 2.5 MiB read in full pieces reports 0.4, 0.8 and 1.0; an empty one reports
    // nothing.
    if (ok && progress) progress(static_cast<float>(read) / static_cast<float>(total));
    if (got < kWriterPieceSize) break;
  }
  // An abandoned entry keeps its bytes as dead space: m_offset has counted
  // them, so the offsets of later entries and of the directory stay true.
  if (!ok || !sink.Finish()) return false;
  // Must follow Finish, which can still add to StoredSize. The entry joins the directory only once
  // its real header is in place, so an abandoned one is never listed.
  const ZIPFileHeader local = FileHeader(flags, method, static_cast<uint32_t>(crc), stored.size());
  if (!RewriteLocalHeader(start, local, stored, LocalSizes(read, sink.StoredSize()))) return false;
  RecordEntry(local, stored, start, read, sink.StoredSize());
  return true;
}

bool ZipWriter::Close() {
  // A repeated call writes nothing and returns the first outcome.
  if (m_closed) return !m_failed;
  // Taken before the first central record, since the end record needs the directory's starting
  // position.
  const uint64_t directoryStart = m_offset;
  for (size_t i = 0; i < m_centralHeaders.size(); ++i) {
    if (!EmitRecord(m_centralHeaders[i]) || !Emit(m_storedNames[i].data(), m_storedNames[i].size()) ||
        !EmitRecord(m_centralZip64[i]))
      break;
  }
  const uint64_t count = m_centralHeaders.size();
  // The ZIP64 end records are written for every archive, however small, to match the entries,
  // whose sizes and offsets also live in ZIP64 fields.
  ZIP64EndOfCD end64;
  end64.VersionMadeBy = kVersion;
  end64.VersionToExtract = kVersionToExtract;
  end64.NbRecordsOnThisDisk = count;
  end64.TotalNbRecords = count;
  end64.SizeOfCD = m_centralSize;
  end64.OffsetOfStartCD = directoryStart;
  ZIP64EndOfCDLocator locator;
  // m_offset is now the end of the directory, exactly where end64 goes next. Writing anything in
  // between would make the locator point to the wrong place.
  locator.OffsetOfEndCD = m_offset;
  ZIPEndOfCD end;
  // The 16-bit count stops at the marker when there are more entries; end64 holds the full count.
  end.NbRecordsOnThisDisk = end.TotalNbRecords =
      static_cast<uint16_t>(std::min<uint64_t>(count, kZip64CountMarker));
  end.SizeOfCD = kZip64Marker;
  end.OffsetOfStartCD = kZip64Marker;
  // The chain stops at the first failure, so the output is flushed only when all records are out.
  const bool written = EmitRecord(end64) && EmitRecord(locator) && EmitRecord(end) && FlushOutput();
  // From here Emit refuses everything, so nothing can be added behind the directory; dropping the
  // handle gives up the writer's hold on the file.
  m_closed = true;
  m_file = FileHandle();
  return written && !m_failed;
}

}  // namespace NQ
