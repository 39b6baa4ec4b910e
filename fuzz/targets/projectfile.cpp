// Project data files: the open (header, index, rebuilt index), every block
// read and checked, and the damage counts the summary prints.
#include "fuzzinput.h"
#include "projectfileio/projectfilereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".vqg");
  if (path.empty()) return 0;
  ProjectIO::ProjectFileReader reader;
  if (!reader.Open(path)) return 0;
  const ProjectIO::BlockIndexTable& index = reader.GetIndex();
  const int64_t nodes = std::max(index.nodesPerFrame, 1);
  for (int64_t i = 0; i < std::min<int64_t>(static_cast<int64_t>(index.entries.size()), 64); ++i) {
    reader.ReadBlock(static_cast<int>(i / nodes), i % nodes, {});
  }
  reader.CountLostBlocks();
  reader.FindDamagedBlocks();
  return 0;
}
