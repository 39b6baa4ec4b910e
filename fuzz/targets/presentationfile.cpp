// Presentation files (".vqp") as the presentation manager reads them: an
// encrypted one decrypted with a key first (a sealed body whose tag does
// not match is refused there), then the record read from memory.
#include "datalibraries/presentationfile.h"
#include "datalibraries/presentationheader.h"
#include "datalibraries/presentationlibrary.h"
#include "fuzzinput.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  NQ::FileHandle file(new NQ::MemoryFile(reinterpret_cast<const char*>(data), size), "input.vqp");
  PresentationFile record;
  try {
    PresentationFileHeader header;
    NQSerialisation::DeserialisePresentationHeader(file, header);
    const size_t bodyStart = file.Tell();
    file.Seek(0);
    if (header.IsEncrypted()) file = DecryptedCopy(file, bodyStart, "fuzz key");
    NQSerialisation::ReadPresentationFile(file, record);
  } catch (const std::exception&) {
    // The reader's refusal of a damaged file or a wrong key.
  }
  return 0;
}
