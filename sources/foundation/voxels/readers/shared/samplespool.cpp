/*
 * Spools a stream of samples into an unnamed temporary file. Open must succeed first, then Append
 * takes the pieces in stream order, and Finish flushes the file and hands it back rewound. The
 * first failure is kept in m_error, after which Append and Finish refuse at once.
 */
#include "foundation/voxels/readers/shared/samplespool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "foundation/voxels/readers/shared/doublesamples.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

// Unique among the spools of every process on the machine.
std::string SpoolName() {
  // The process id tells running processes apart and the counter the spools within one; it is
  // atomic so that two threads cannot draw the same number.
  static std::atomic<uint64_t> spools{0};
  return "samples-" + std::to_string(getpid()) + "-" + std::to_string(spools++) + ".raw";
}

}  // namespace

SampleSpool::SampleSpool(uint64_t skip, bool doubles, bool littleEndian)
    : m_skip(skip), m_doubles(doubles), m_littleEndian(littleEndian) {}

bool SampleSpool::Open() {
  const std::string name = SpoolName();
  try {
    m_file = NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_WRITE_UPDATE, NQ::Location::Temp);
  } catch (const std::exception&) {
    m_file = NQ::FileHandle();  // the folder could not be made
  }
  if (!m_file.Valid()) return Fail("the temporary file for the samples cannot be created");
  // The open file lives on without its name.
  NQ::Storage::Current().Remove(m_file.GetPath());
  return true;
}

bool SampleSpool::Append(const uint8_t* data, size_t length) {
  if (!m_error.empty()) return false;
  // The skip may span pieces: with 10 to skip, pieces of 6 and 8 bytes drop 6, then 4, and keep
  // the last 4. It comes before the doubles are cut, so that they are counted from the first
  // sample.
  const size_t dropped = static_cast<size_t>(std::min<uint64_t>(m_skip, length));
  m_skip -= dropped;
  data += dropped;
  length -= dropped;
  if (!m_doubles) return Store(data, length);
  m_floats.clear();
  // Pieces of 5 and 13 bytes: the first leaves 5 in m_partial, the second adds 3 to complete a
  // double, then yields one whole double and leaves 2 bytes.
  if (!m_partial.empty()) {
    const size_t taken = std::min(sizeof(double) - m_partial.size(), length);
    m_partial.insert(m_partial.end(), data, data + taken);
    data += taken;
    length -= taken;
    if (m_partial.size() < sizeof(double)) return true;
    m_floats.push_back(Narrowed(m_partial.data()));
  }
  const size_t whole = length / sizeof(double);
  for (size_t i = 0; i < whole; ++i) m_floats.push_back(Narrowed(data + i * sizeof(double)));
  m_partial.assign(data + whole * sizeof(double), data + length);
  return Store(reinterpret_cast<const uint8_t*>(m_floats.data()), m_floats.size() * sizeof(float));
}

NQ::FileHandle SampleSpool::Finish() {
  if (!m_error.empty()) return NQ::FileHandle();
  if (!m_partial.empty()) {
    Fail("the samples end inside a double");
    return NQ::FileHandle();
  }
  // Buffered writes can fail as late as here, so a full disk may first show now.
  if (!m_file.Flush()) {
    Fail("the samples cannot be written");
    return NQ::FileHandle();
  }
  m_file.Seek(0);
  return m_file;
}

bool SampleSpool::Store(const uint8_t* data, size_t length) {
  return length == 0 || m_file.Write(reinterpret_cast<const char*>(data), length) ||
         Fail("the samples cannot be written");
}

float SampleSpool::Narrowed(const uint8_t* bytes) const {
  uint8_t ordered[sizeof(double)];
  // Copied because a double in a piece may start at any address.
  std::memcpy(ordered, bytes, sizeof ordered);
  if (!m_littleEndian) std::reverse(ordered, ordered + sizeof ordered);
  double value;
  std::memcpy(&value, ordered, sizeof value);
  return NarrowToFloat(value);
}

bool SampleSpool::Fail(const std::string& what) {
  const std::string folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Temp).string();
  const std::string reason = NQ::Storage::LastFailureText();
  m_error = what + " in " + folder + (reason.empty() ? "" : ": " + reason);
  m_file = NQ::FileHandle();
  return false;
}
