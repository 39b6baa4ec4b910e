// Binary records: a raster, a card and a mesh record read from the same
// bytes, each until it throws its read error.
#include <stdexcept>

#include "foundation/voxels/raster/raster.h"
#include "fuzzinput.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqrecords/meshdatarecord.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/rasterrecord.h"

namespace {

template <typename Record>
void ReadAs(const uint8_t* data, size_t size) {
  NQ::FileHandle handle(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(data), size));
  Record record;
  try {
    NQSerialisation::Deserialise(handle, record);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  ReadAs<Raster>(data, size);
  ReadAs<CardRecord>(data, size);
  ReadAs<MeshDataRecord>(data, size);
  return 0;
}
