// Packed metadata files: verification and every entry read.
#include "fuzzinput.h"
#include "projectfileio/metadatapack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".vqm");
  if (path.empty()) return 0;
  // Read follows with no test of what Verify found, so it has to cope with damaged packs by
  // itself.
  ProjectIO::MetadataPack::Verify(path);
  ProjectIO::MetadataPack::Read(path, [](std::string_view key, std::string_view value) {
    // False only for an entry whose key and value together reach 2^30 bytes (1 GiB).
    return key.size() + value.size() < (1u << 30);
  });
  return 0;
}
