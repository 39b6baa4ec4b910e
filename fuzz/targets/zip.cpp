// Zip archives: the directory read from memory and every entry opened.
#include "fuzzinput.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqzipreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  NQ::FileHandle file(new NQ::MemoryFile(reinterpret_cast<const char*>(data), size), "input.zip");
  NQ::ZipReader reader(file);
  if (!reader.IsValid()) return 0;
  // The cap of 16 bounds the work on an archive that lists many entries.
  for (size_t id = 0; id < std::min<size_t>(reader.GetEntries().size(), 16); ++id) {
    NQ::FileHandle entry = reader.OpenFileById(id);
    if (!entry.Valid()) continue;
    char buffer[4096];
    // An entry larger than the buffer is read only at its start; one of 100 bytes asks for 100.
    entry.Read(buffer, std::min<size_t>(sizeof buffer, entry.GetSize()));
  }
  return 0;
}
