/*
 * Implements a buffered file over a StorageFile, with one buffer that holds either read-ahead or
 * gathered writes. Opens go through Reopen, which turns a mode into the flags that Read and Write
 * check. Read and Write share one position, and Read sends gathered bytes to the storage before it
 * looks at the buffer. A refused write is remembered until the file is closed or reopened.
 */
#include "nqframework/nqfilesystem/nqdiskfile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace NQ {
namespace {

// As large as a stream buffer needs to be for the record-by-record reads
// and writes of the serialisation layer to cost few storage calls.
constexpr size_t kBufferBytes = 64 << 10;

// The storage's open can allow more than the mode does: kTruncate may also read, so `reads` is
// what makes Read refuse a FILE_WRITE file. None of the open modes used here appends, so `appends`
// makes Write move to the end itself.
struct ModeTraits {
  Storage::OpenMode open;
  bool reads;
  bool writes;
  bool appends;
};

// The open semantics of the C stream modes: read, truncate, append,
// read-and-append, read-write of an existing file, read-write after
// truncation.
std::optional<ModeTraits> TraitsOf(IFile::MODE mode) {
  using Open = Storage::OpenMode;
  switch (mode) {
    case IFile::FILE_READ: return ModeTraits{Open::kRead, true, false, false};
    case IFile::FILE_WRITE: return ModeTraits{Open::kTruncate, false, true, false};
    case IFile::FILE_APPEND: return ModeTraits{Open::kCreate, false, true, true};
    case IFile::FILE_APPEND_PLUS: return ModeTraits{Open::kCreate, true, true, true};
    case IFile::FILE_READ_UPDATE: return ModeTraits{Open::kReadWrite, true, true, false};
    case IFile::FILE_WRITE_UPDATE: return ModeTraits{Open::kTruncate, true, true, false};
    case IFile::FILE_APPEND_UPDATE: return ModeTraits{Open::kCreate, true, true, true};
  }
  return std::nullopt;
}

}  // namespace

DiskFile::DiskFile() = default;

DiskFile::DiskFile(const boost::filesystem::path& path, MODE mode) { Open(path, mode); }

DiskFile::~DiskFile() { Close(); }

// Flushes first because gathered bytes exist only in m_buffer. The result is dropped, so a caller
// that needs it calls Flush beforehand.
void DiskFile::Close() {
  if (m_file) FlushWrites();
  m_file.reset();
  m_buffer.clear();
  m_bufferHoldsWrites = false;
  m_writeFailed = false;
  m_refusal.clear();
  m_refusalNumber = 0;
  m_position = 0;
}

const char* DiskFile::GetPointer() const { return nullptr; }

char* DiskFile::GetPointer() { return nullptr; }

bool DiskFile::Open(const boost::filesystem::path& path, MODE mode) {
  return Reopen(mode, [&](Storage::OpenMode open) { return Storage::Current().Open(path, open); });
}

bool DiskFile::OpenBeneath(const boost::filesystem::path& folder, const boost::filesystem::path& inside,
                           MODE mode) {
  return Reopen(mode, [&](Storage::OpenMode open) { return Storage::Current().OpenBeneath(folder, inside, open); });
}

// Closing first stores the old file's gathered bytes before the new open, which matters when both
// are the same path. The old file is gone even if the mode or the open then fails.
bool DiskFile::Reopen(MODE mode, const std::function<std::unique_ptr<StorageFile>(Storage::OpenMode)>& open) {
  Close();
  const std::optional<ModeTraits> traits = TraitsOf(mode);
  if (!traits) return false;
  m_file = open(traits->open);
  m_canRead = traits->reads;
  m_canWrite = traits->writes;
  m_appends = traits->appends;
  return m_file != nullptr;
}

bool DiskFile::Valid() const { return m_file != nullptr; }

void DiskFile::Seek(size_t position) const { m_position = position; }

size_t DiskFile::Tell() const { return m_file ? static_cast<size_t>(m_position) : 0; }

// Gathered bytes may lie past the stored end or inside it: with 100 bytes stored, 20 gathered from
// offset 90 give 110, from offset 10 give 100.
size_t DiskFile::GetSize() const {
  if (!m_file) return 0;
  const uint64_t stored = m_file->Size();
  const uint64_t gathered = m_bufferHoldsWrites ? m_bufferStart + m_buffer.size() : 0;
  return static_cast<size_t>(std::max(stored, gathered));
}

// Keeps a read-ahead buffer, but empties one holding writes even when they are refused, so those
// bytes are not tried again.
bool DiskFile::FlushWrites() const {
  const bool held = m_bufferHoldsWrites && !m_buffer.empty();
  const bool written = !held || m_file->WriteAt(m_bufferStart, m_buffer.data(), m_buffer.size());
  if (held) m_buffer.clear();
  m_bufferHoldsWrites = false;
  if (!written) RecordRefusal();
  return written;
}

void DiskFile::RecordRefusal() const {
  m_writeFailed = true;
  m_refusal = Storage::LastError();
  m_refusalNumber = Storage::LastErrorNumber();
}

bool DiskFile::Refused() const { return Storage::Fail(m_refusal, m_refusalNumber); }

// With offsets 0 to 65535 buffered, a read of 1000 bytes at 65000 copies 536, refills the buffer
// from 65536 and copies the other 464.
bool DiskFile::ReadThroughBuffer(char* destination, size_t size, size_t& count) const {
  while (count < size) {
    const uint64_t bufferEnd = m_bufferStart + m_buffer.size();
    if (m_position >= m_bufferStart && m_position < bufferEnd) {
      const size_t piece = std::min<uint64_t>(size - count, bufferEnd - m_position);
      std::memcpy(destination + count, m_buffer.data() + (m_position - m_bufferStart), piece);
      count += piece;
      m_position += piece;
      continue;
    }
    const size_t left = size - count;
    // A large remainder goes straight to the destination, which spares a copy and leaves the
    // buffer as it was.
    if (left >= kBufferBytes) {
      size_t got = 0;
      m_file->ReadAt(m_position, destination + count, left, &got);
      count += got;
      m_position += got;
      return got == left;
    }
    size_t got = 0;
    m_buffer.resize(kBufferBytes);
    m_file->ReadAt(m_position, m_buffer.data(), kBufferBytes, &got);
    m_buffer.resize(got);
    m_bufferStart = m_position;
    if (got == 0) return false;
  }
  return true;
}

bool DiskFile::Read(char* destination, size_t size, size_t* countRead) const {
  size_t count = 0;
  const bool read =
      m_file && m_canRead && FlushWrites() && ReadThroughBuffer(destination, size, count);
  if (countRead) *countRead = count;
  return read && count == size;
}

bool DiskFile::Write(const wchar_t* data, size_t size) {
  return Write(reinterpret_cast<const char*>(data), size);
}

bool DiskFile::Write(const char* data, size_t size) {
  if (!m_file || !m_canWrite) return false;
  if (m_writeFailed) return Refused();
  // GetSize counts gathered bytes, so consecutive appends still continue the buffer.
  if (m_appends) m_position = GetSize();
  if (!m_bufferHoldsWrites) m_buffer.clear();  // read-ahead the write would make stale
  // 65530 gathered bytes and 10 more exceed 65536, so the buffer is flushed and the 10 start a new
  // one.
  const bool continues = m_bufferHoldsWrites && m_position == m_bufferStart + m_buffer.size() &&
                         m_buffer.size() + size <= kBufferBytes;
  if (!continues && !FlushWrites()) return false;
  if (size >= kBufferBytes) {
    if (!m_file->WriteAt(m_position, data, size)) {
      RecordRefusal();
      return false;
    }
  } else {
    if (m_buffer.empty()) m_bufferStart = m_position;
    m_buffer.insert(m_buffer.end(), data, data + size);
    m_bufferHoldsWrites = true;
  }
  m_position += size;
  return true;
}

bool DiskFile::Flush() {
  if (!m_file) return true;
  // Once refused bytes are dropped FlushWrites succeeds again, so m_writeFailed must be checked as
  // well.
  return (FlushWrites() && !m_writeFailed) || Refused();
}

}  // namespace NQ
