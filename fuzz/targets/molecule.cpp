// Protein structure files as LoadPDB reads them: the first input byte
// picks PDB text or mmCIF, the rest is the file; the loaders' residue
// bonds come from the shipped dictionary.
#include "foundation/molecules/mmcifloader.h"
#include "foundation/molecules/pdbtextloader.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size == 0) return 0;
  const bool cif = (data[0] & 1) != 0;
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data + 1, size - 1, cif ? ".cif" : ".pdb");
  if (path.empty()) return 0;
  if (cif) {
    MMCIFLoader loader;
    loader.Load(path.string());
  } else {
    PDBTextLoader loader;
    loader.Load(path.string());
  }
  return 0;
}
