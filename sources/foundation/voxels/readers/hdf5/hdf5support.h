#pragma once
// What the HDF5 readers (Imaris, TCF) share of the library's set-up: the
// lock every call runs under, identifiers that close themselves, and link
// probing. Only the readers' .cpp files include this (it pulls in hdf5.h).
#include <hdf5.h>

#include <cstdint>
#include <mutex>
#include <string>

#include <glm/glm.hpp>

// Every HDF5 call runs under this lock unless the library serialises its
// calls itself (its thread-safe build does). Recursive: a reader's
// operation may call another that takes it too.
class HDF5LibraryLock {
 public:
  HDF5LibraryLock();

 private:
  std::unique_lock<std::recursive_mutex> m_lock;
};

// Closes an identifier with the matching call when it goes.
class HDF5Handle {
 public:
  using Closer = herr_t (*)(hid_t);
  HDF5Handle(hid_t id, Closer closer) : m_id(id), m_closer(closer) {}
  ~HDF5Handle() {
    if (m_id >= 0) m_closer(m_id);
  }
  HDF5Handle(const HDF5Handle&) = delete;
  HDF5Handle& operator=(const HDF5Handle&) = delete;
  hid_t Get() const { return m_id; }
  bool Valid() const { return m_id >= 0; }

 private:
  hid_t m_id;
  Closer m_closer;
};

// True when every link of the '/'-separated path exists below `location`:
// probing link by link keeps HDF5 from reporting a missing parent.
bool HDF5LinkExists(hid_t location, const std::string& path);

// Checks that the library loaded matches the headers built with (H5check
// compares the two; a fixed version would refuse every newer library),
// initialises it and turns off its printing of failed calls: a reader says
// what failed in its own words, and the library's reports would reach the
// user's terminal besides. Call under HDF5LibraryLock.
void HDF5Initialise();

// A sample type in words: "16-bit unsigned integer", "32-bit float".
struct HDF5SampleType {
  H5T_class_t typeClass = H5T_NO_CLASS;
  size_t bytes = 0;
  bool isSigned = false;
  bool operator==(const HDF5SampleType&) const = default;
  std::string Words() const;
};
// The sample type of the data set `dataSet`; of class H5T_NO_CLASS when
// it cannot be read. Call under HDF5LibraryLock.
HDF5SampleType HDF5SampleTypeOf(hid_t dataSet);

// Opens the file at the native `path` read-only: its identifier, or -1
// with `cause` the reason where the library names one a user can act on,
// "" where it does not. A file cut short is such a reason: the library
// compares the file's length with the end-of-file address its superblock
// stores, and `cause` words that as TruncationOf does, with both byte
// counts. Call under HDF5LibraryLock.
hid_t HDF5OpenFile(const std::string& path, std::string& cause);

// Why the samples of `dataSet` (named `name` in the cause) cannot serve an
// image of `size` (x, y, z) voxels from its file of `length` bytes, or ""
// when nothing stands in the way: a data set that is not three-dimensional
// (z, y, x) or holds fewer voxels than the image on an axis, a filter its
// chunks must pass through that this library lacks (named as not
// supported, an optional one too: the chunks it shrank when written need
// it), or contiguous samples that end past the end of the file
// (truncated, with both byte counts). Storage not yet allocated holds the
// data set's fill value, as the format defines. Call under HDF5LibraryLock.
std::string HDF5DataSetRefusal(hid_t dataSet, const std::string& name, const glm::ivec3& size,
                               uint64_t length);
