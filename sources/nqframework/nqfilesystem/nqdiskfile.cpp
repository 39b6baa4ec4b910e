#include "nqframework/nqfilesystem/nqdiskfile.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace NQ {
namespace {

// Every mode is binary; there is no text translation on this platform.
const char* ModeString(IFile::MODE mode) {
  switch (mode) {
    case IFile::FILE_READ: return "rb";
    case IFile::FILE_WRITE: return "wb";
    case IFile::FILE_APPEND: return "ab";
    case IFile::FILE_APPEND_PLUS: return "a+b";
    case IFile::FILE_READ_UPDATE: return "r+b";
    case IFile::FILE_WRITE_UPDATE: return "w+b";
    case IFile::FILE_APPEND_UPDATE: return "a+b";
  }
  return nullptr;
}

}  // namespace

DiskFile::DiskFile(const boost::filesystem::path& path, MODE mode) { Open(path, mode); }

DiskFile::~DiskFile() { CloseStream(); }

void DiskFile::CloseStream() {
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
}

const char* DiskFile::GetPointer() const { return nullptr; }

char* DiskFile::GetPointer() { return nullptr; }

bool DiskFile::Open(const boost::filesystem::path& path, MODE mode) {
  CloseStream();
  const char* modeString = ModeString(mode);
  if (modeString) m_stream = fopen(path.c_str(), modeString);
  // The C library opens a folder for reading as if it were a file; a folder
  // is never a file here.
  struct stat info {};
  if (m_stream && fstat(fileno(m_stream), &info) == 0 && S_ISDIR(info.st_mode)) CloseStream();
  return m_stream != nullptr;
}

bool DiskFile::Valid() const { return m_stream != nullptr; }

// The stream checks below keep an invalid file from crashing a caller that
// skipped Valid; they cost nothing next to the I/O.
void DiskFile::Seek(size_t position) const {
  if (m_stream) fseeko(m_stream, static_cast<off_t>(position), SEEK_SET);
}

size_t DiskFile::Tell() const {
  if (!m_stream) return 0;
  const off_t position = ftello(m_stream);
  return position < 0 ? 0 : static_cast<size_t>(position);
}

size_t DiskFile::GetSize() const {
  if (!m_stream) return 0;
  const off_t position = ftello(m_stream);
  fseeko(m_stream, 0, SEEK_END);
  const off_t size = ftello(m_stream);
  fseeko(m_stream, position, SEEK_SET);
  return size < 0 ? 0 : static_cast<size_t>(size);
}

bool DiskFile::Read(char* destination, size_t size, size_t* countRead) const {
  const size_t count = m_stream ? fread(destination, 1, size, m_stream) : 0;
  if (countRead) *countRead = count;
  return m_stream && count == size;
}

bool DiskFile::Write(const wchar_t* data, size_t size) {
  return Write(reinterpret_cast<const char*>(data), size);
}

bool DiskFile::Write(const char* data, size_t size) {
  return m_stream && fwrite(data, 1, size, m_stream) == size;
}

void DiskFile::Flush() {
  if (m_stream) fflush(m_stream);
}

}  // namespace NQ
