// Learning-module records as a module file and a presentation store them,
// from memory: one module, then the rest as a list of modules.
#include "fuzzinput.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  NQ::FileHandle file(new NQ::MemoryFile(reinterpret_cast<const char*>(data), size), "input.vqe");
  try {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(file);
    LearningModuleRecord module;
    NQSerialisation::ReadLearningModule(s, module);
    std::vector<LearningModuleRecord> modules;
    NQSerialisation::ReadLearningModuleList(s, modules);
  } catch (const std::exception&) {
    // The reader's refusal of a damaged record.
  }
  return 0;
}
