// Feeds one input as an OME-Zarr image: up to three parts separated by NUL
// bytes, the group metadata, the array metadata and chunk (0, 0, 0). The
// first byte chooses format 2 (".zattrs", "0/.zarray", "0/0.0.0") or 3
// ("zarr.json", "0/zarr.json", "0/c/0/0/0"). An image that opens is read
// at its origin, a box of at most 32 voxels a side.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <glm/glm.hpp>

#include "foundation/voxels/readers/openers.h"
#include "fuzzinput.h"

namespace {

void WriteText(const boost::filesystem::path& path, const std::string& text) {
  NQ::Storage& storage = NQ::Storage::Current();
  storage.CreateFolders(path.parent_path());
  const std::unique_ptr<NQ::StorageFile> file =
      storage.Open(path, NQ::Storage::OpenMode::kTruncate);
  if (file && !text.empty())
    file->WriteAt(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size < 1) return 0;
  const bool format3 = data[0] & 1;
  std::string parts[3];
  int part = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < 2)
      ++part;
    else
      parts[part].push_back(static_cast<char>(data[i]));
  }
  const boost::filesystem::path folder = boost::filesystem::temp_directory_path() /
                                         ("velquor-fuzz-zarr-" + std::to_string(::getpid()));
  boost::system::error_code ignored;
  boost::filesystem::remove_all(folder, ignored);
  const boost::filesystem::path group = folder / (format3 ? "zarr.json" : ".zattrs");
  WriteText(group, parts[0]);
  WriteText(folder / "0" / (format3 ? "zarr.json" : ".zarray"), parts[1]);
  WriteText(format3 ? folder / "0" / "c" / "0" / "0" / "0" : folder / "0" / "0.0.0", parts[2]);
  {
    DataProvider provider = OpenZarr(group.string());
    if (provider.Valid() && provider.GetSize().x > 0) {
      provider.ReadBlock(glm::ivec3(0), glm::min(provider.GetSize(), glm::ivec3(32)), 0);
    }
  }
  boost::filesystem::remove_all(folder, ignored);
  return 0;
}
