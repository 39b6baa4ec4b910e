#include "foundation/voxels/readers/hdf5/hdf5support.h"

namespace {

bool ThreadSafe() {
  static const bool safe = [] {
    hbool_t result = 0;
    return H5is_library_threadsafe(&result) >= 0 && result != 0;
  }();
  return safe;
}

std::recursive_mutex& LibraryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

HDF5LibraryLock::HDF5LibraryLock() {
  if (!ThreadSafe()) m_lock = std::unique_lock<std::recursive_mutex>(LibraryMutex());
}

bool HDF5LinkExists(hid_t location, const std::string& path) {
  size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    if (H5Lexists(location, path.substr(0, end).c_str(), H5P_DEFAULT) <= 0) return false;
  }
  return true;
}

void HDF5Initialise() {
  H5check();
  H5open();
}
