#pragma once
// SampleSpool: the samples of a volume written once, front to back, into a
// temporary file that a reader then seeks in freely, for samples that
// cannot be read where they are stored: a gzip stream, or doubles, which
// are narrowed to floats on the way (NarrowToFloat). Memory holds one
// piece at a time, whatever the size of the volume. The file lies in the
// Temp location, and its name is removed as soon as it is open, so that
// the file goes with the last handle to it, also when the process ends
// without cleaning up.
//
// One thread at a time; the handle Finish gives is the caller's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

class SampleSpool {
 public:
  // `skip`: bytes at the start of the stream that are no samples, dropped.
  // `doubles`: the samples are 64-bit floats, little-endian or not, stored
  // as floats in machine order; otherwise they are stored as they come.
  SampleSpool(uint64_t skip, bool doubles, bool littleEndian);

  // Creates the file; false, with GetError, when it cannot be.
  bool Open();
  // Takes the next bytes of the stream, in pieces of any size (a double
  // may be cut between two); false, with GetError, once a write failed.
  bool Append(const uint8_t* data, size_t length);
  // The file with everything appended, at position 0; an invalid handle,
  // with GetError, when the last writes could not be stored or the stream
  // ended inside a double.
  NQ::FileHandle Finish();
  // Why the file could not be made or written: the storage's reason ("No
  // space left on device") and the folder.
  const std::string& GetError() const { return m_error; }

 private:
  bool Store(const uint8_t* data, size_t length);
  float Narrowed(const uint8_t* bytes) const;
  bool Fail(const std::string& what);

  uint64_t m_skip;
  bool m_doubles;
  bool m_littleEndian;
  NQ::FileHandle m_file;
  std::vector<uint8_t> m_partial;  // the first bytes of a double cut between pieces
  std::vector<float> m_floats;     // the doubles of one piece, narrowed
  std::string m_error;
};
