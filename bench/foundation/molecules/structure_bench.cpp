// Reading one structure file with the engine's readers (PDB text or
// mmCIF, by extension), the file named by VELQUOR_STRUCTURE_FILE, with the
// packed HET dictionary, as a project's structure is read. Run by
// structure_compare.py, which makes the files with gemmi and times gemmi
// on the same files; the reported counter is the atoms read.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/molecules/mmcifloader.h"
#include "foundation/molecules/pdbtextloader.h"
#include "support/dataarchive.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void BM_StructureRead(benchmark::State& state) {
  const char* file = std::getenv("VELQUOR_STRUCTURE_FILE");
  if (file == nullptr) return state.SkipWithError("VELQUOR_STRUCTURE_FILE names no file");
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  if (archive == nullptr) return state.SkipWithError("the data archive does not open");
  const std::string path(file);
  size_t atoms = 0;
  for (auto _ : state) {
    std::unique_ptr<PDBLoader> loader;
    if (EndsWith(path, ".cif"))
      loader = std::make_unique<MMCIFLoader>();
    else
      loader = std::make_unique<PDBTextLoader>();
    const PDBStructure* structure = loader->Load(path);
    if (structure == nullptr) return state.SkipWithError("the file does not read");
    atoms = structure->CountChainAtoms();
    benchmark::DoNotOptimize(structure);
  }
  state.counters["atoms"] = static_cast<double>(atoms);
}

}  // namespace

BENCHMARK(BM_StructureRead)->Iterations(3)->Unit(benchmark::kMillisecond);
