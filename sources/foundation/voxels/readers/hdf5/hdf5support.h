#pragma once
// What the HDF5 readers (Imaris, TCF) share of the library's set-up: the
// lock every call runs under, identifiers that close themselves, and link
// probing. Only the readers' .cpp files include this (it pulls in hdf5.h).
#include <hdf5.h>

#include <mutex>
#include <string>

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
// compares the two; a fixed version would refuse every newer library) and
// initialises it. Call under HDF5LibraryLock.
void HDF5Initialise();
