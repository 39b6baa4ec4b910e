// Narration files (".vqn") as the narration library and player read them,
// from memory.
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationfileio.h"
#include "fuzzinput.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  NQ::FileHandle file(new NQ::MemoryFile(reinterpret_cast<const char*>(data), size), "input.vqn");
  NarrationFile record;
  try {
    NQSerialisation::ReadNarrationFile(file, record);
  } catch (const std::exception&) {
    // The reader's refusal of a damaged file.
  }
  return 0;
}
