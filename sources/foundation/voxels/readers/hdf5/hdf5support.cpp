/*
 * Wraps the HDF5 library for the readers: it decides whether calls need a lock, probes links, and
 * turns error codes and data set properties into causes a user can read. Causes are strings, and
 * an empty one means that nothing was found to report. Apart from the lock class, the functions
 * take no lock themselves and rely on the caller to hold it. A data set is judged by shape first,
 * then by filters, then by where its contiguous samples end, and the first objection is the one
 * returned.
 */
#include "foundation/voxels/readers/hdf5/hdf5support.h"

#include <cstdio>

#include "foundation/voxels/readers/shared/filelength.h"

namespace {

// The library is asked once and the answer kept. A failed query counts as not thread-safe, so the
// lock is then taken.
bool ThreadSafe() {
  static const bool safe = [] {
    hbool_t result = 0;
    return H5is_library_threadsafe(&result) >= 0 && result != 0;
  }();
  return safe;
}

// One mutex for the whole program, constructed on first use, so it is ready even for a lock taken
// during static initialisation.
std::recursive_mutex& LibraryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The byte counts of the library's report of a file cut short, found on
// the error stack of a failed open.
struct HDF5Truncation {
  bool found = false;
  unsigned long long length = 0;
  unsigned long long promised = 0;
};

// Called for each record of the error stack. It returns 0 to let the walk go on, and the found
// flag keeps the first match. The counts exist only in the message text, so a library that words
// it differently yields no cause instead of wrong numbers.
herr_t FindTruncation(unsigned, const H5E_error2_t* error, void* data) {
  auto& truncation = *static_cast<HDF5Truncation*>(data);
  unsigned long long eof = 0, base = 0, stored = 0;
  // The file's length counts from the superblock's base address.
  if (!truncation.found && error->min_num == H5E_TRUNCATED && error->desc != nullptr &&
      std::sscanf(error->desc,
                  "truncated file: eof = %llu, sblock->base_addr = %llu, stored_eof = %llu", &eof,
                  &base, &stored) == 3) {
    // With eof = 1000, base_addr = 512 and stored_eof = 4096, the length is 1512 and the promised
    // length 4096.
    truncation = {true, eof + base, stored};
  }
  return 0;
}

// The cause the library's error stack gives a user; "" when it names none.
std::string CauseOnTheErrorStack() {
  // Takes a copy of the stack, which must be closed, and clears the current one, so a second call
  // would find nothing.
  const hid_t stack = H5Eget_current_stack();
  if (stack < 0) return "";
  HDF5Truncation truncation;
  H5Ewalk2(stack, H5E_WALK_DOWNWARD, &FindTruncation, &truncation);
  H5Eclose_stack(stack);
  return truncation.found ? TruncationOf(truncation.length, truncation.promised) : "";
}

std::string ShapeRefusal(hid_t dataSet, const std::string& name, const glm::ivec3& size) {
  HDF5Handle space(H5Dget_space(dataSet), H5Sclose);
  hsize_t dims[3] = {0, 0, 0};
  if (!space.Valid() || H5Sget_simple_extent_ndims(space.Get()) != 3 ||
      H5Sget_simple_extent_dims(space.Get(), dims, nullptr) != 3)
    return name + " is not a three-dimensional data set";
  // The file orders dimensions z, y, x. Larger ones pass as padding: dims of (32, 128, 128) serve
  // an image of 100 x 100 x 30.
  if (dims[2] >= hsize_t(size.x) && dims[1] >= hsize_t(size.y) && dims[0] >= hsize_t(size.z))
    return "";
  const auto voxels = [](auto x, auto y, auto z) {
    return std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z);
  };
  return name + " holds " + voxels(dims[2], dims[1], dims[0]) +
         " voxels (x, y, z), fewer than the " + voxels(size.x, size.y, size.z) + " of the image";
}

std::string FilterRefusal(hid_t plist, const std::string& name) {
  const int filters = H5Pget_nfilters(plist);
  for (int i = 0; i < filters; ++i) {
    unsigned flags = 0, config = 0;
    size_t values = 0;
    char filterName[80] = {};
    // A count of 0 with a null array asks for no filter parameters; only the id and the name are
    // used.
    const H5Z_filter_t filter = H5Pget_filter2(plist, unsigned(i), &flags, &values, nullptr,
                                               sizeof(filterName), filterName, &config);
    // An optional filter too: it was skipped only on the chunks it could
    // not shrink when written, and the others need it.
    if (filter < 0 || H5Zfilter_avail(filter) > 0) continue;
    const std::string named = filterName[0] != '\0' ? " (" + std::string(filterName) + ")" : "";
    return name + ": HDF5 filter " + std::to_string(filter) + named + " is not supported";
  }
  return "";
}

}  // namespace

HDF5LibraryLock::HDF5LibraryLock() {
  if (!ThreadSafe()) m_lock = std::unique_lock<std::recursive_mutex>(LibraryMutex());
}

bool HDF5LinkExists(hid_t location, const std::string& path) {
  size_t end = 0;
  while (end != std::string::npos) {
    // For "A/B/C" the prefixes tested are "A", "A/B" and then the whole path, when find returns
    // npos. The search starts at index 1, so a leading slash does not produce an empty prefix. An
    // error from the library counts as a missing link.
    end = path.find('/', end + 1);
    if (H5Lexists(location, path.substr(0, end).c_str(), H5P_DEFAULT) <= 0) return false;
  }
  return true;
}

void HDF5Initialise() {
  H5check();
  H5open();
  // This stops the printing only. The error stack is still filled, and CauseOnTheErrorStack
  // depends on it.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

std::string HDF5SampleType::Words() const {
  const std::string kind = typeClass == H5T_FLOAT     ? "float"
                           : typeClass != H5T_INTEGER ? "non-numeric"
                           : isSigned                 ? "signed integer"
                                                      : "unsigned integer";
  return std::to_string(8 * bytes) + "-bit " + kind;
}

HDF5SampleType HDF5SampleTypeOf(hid_t dataSet) {
  HDF5Handle type(H5Dget_type(dataSet), H5Tclose);
  if (!type.Valid()) return {};
  const H5T_class_t typeClass = H5Tget_class(type.Get());
  // The sign is asked of integer types only, so isSigned stays false for floats.
  return {typeClass, H5Tget_size(type.Get()), typeClass == H5T_INTEGER && H5Tget_sign(type.Get()) == H5T_SGN_2};
}

hid_t HDF5OpenFile(const std::string& path, std::string& cause) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  // Has to follow the failed open directly, since further library calls reset the error stack.
  cause = file < 0 ? CauseOnTheErrorStack() : "";
  return file;
}

std::string HDF5DataSetRefusal(hid_t dataSet, const std::string& name, const glm::ivec3& size,
                               uint64_t length) {
  const std::string shape = ShapeRefusal(dataSet, name, size);
  if (!shape.empty()) return shape;
  HDF5Handle plist(H5Dget_create_plist(dataSet), H5Pclose);
  if (!plist.Valid()) return "";
  const std::string unsupported = FilterRefusal(plist.Get(), name);
  // Only contiguous samples form one range that can be held against the file's length. For other
  // layouts the filter result is the final answer, empty when the filters are all available.
  if (!unsupported.empty() || H5Pget_layout(plist.Get()) != H5D_CONTIGUOUS) return unsupported;
  const haddr_t offset = H5Dget_offset(dataSet);
  if (offset == HADDR_UNDEF) return "";
  return TruncationOf(length, ClaimedEnd(offset, H5Dget_storage_size(dataSet)));
}
