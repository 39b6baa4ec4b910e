#include "foundation/meshset/objcontinuedlines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Bytes read from the file at a time.
constexpr size_t kObjChunkBytes = size_t(1) << 20;
// Written first by some Windows tools; no text of the file.
constexpr char kUtf8Mark[3] = {'\xEF', '\xBB', '\xBF'};

}  // namespace

ObjContinuedLines::ObjContinuedLines(const std::string& path) : m_file(path, std::ios::binary) {
  // The file's text starts after a UTF-8 byte order mark.
  char head[sizeof(kUtf8Mark)] = {};
  m_file.read(head, std::streamsize(sizeof(head)));
  if (m_file.gcount() == std::streamsize(sizeof(head)) && std::memcmp(head, kUtf8Mark, sizeof(head)) == 0) return;
  m_file.clear();
  m_file.seekg(0);
}

std::streambuf::int_type ObjContinuedLines::underflow() {
  while (gptr() == egptr()) {
    // Once the file has ended (or failed) what is kept back is joined.
    if (!m_file.good()) {
      if (m_read.empty()) return traits_type::eof();
      Join(true);
      continue;
    }
    const size_t kept = m_read.size();
    m_read.resize(kept + kObjChunkBytes);
    m_file.read(m_read.data() + kept, std::streamsize(kObjChunkBytes));
    m_read.resize(kept + size_t(m_file.gcount()));
    Join(!m_file.good());
  }
  return traits_type::to_int_type(*gptr());
}

void ObjContinuedLines::Join(bool atEnd) {
  m_joined.clear();
  const auto end = m_read.end();
  auto at = m_read.begin();
  while (at != end) {
    const auto backslash = std::find(at, end, '\\');
    m_joined.insert(m_joined.end(), at, backslash);
    at = backslash;
    if (at == end) break;
    const ptrdiff_t after = end - at - 1;
    const bool lineFeed = after >= 1 && at[1] == '\n';
    const bool carriageReturn = after >= 1 && at[1] == '\r';
    // Only the next chunk can tell what follows, or whether a LF follows the CR.
    if (!atEnd && (after == 0 || (carriageReturn && after == 1))) break;
    if (!lineFeed && !carriageReturn) {
      m_joined.push_back('\\');
      ++at;
      continue;
    }
    m_joined.push_back(' ');
    at += carriageReturn && after >= 2 && at[2] == '\n' ? 3 : 2;
  }
  m_read.erase(m_read.begin(), at);
  setg(m_joined.data(), m_joined.data(), m_joined.data() + m_joined.size());
}
