// Settings are read by name many times per frame: one XXH32 of the name and a
// search of a tree of 32-bit keys. Measured on a store of the size the engine
// uses (about 150 settings).
#include <benchmark/benchmark.h>

#include <string>

#include "configsettings/variableconfigurations.h"

namespace {

void FillStore(VariableConfigurations& store) {
  for (int i = 0; i < 150; ++i) store.SetBool(("setting" + std::to_string(i)).c_str(), i % 2 == 0);
  store.SetBool("useMSAA", true);
}

void BM_GetBool(benchmark::State& state) {
  VariableConfigurations store;
  FillStore(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetBool("useMSAA"));
}
BENCHMARK(BM_GetBool);

void BM_SaveToText(benchmark::State& state) {
  VariableConfigurations store;
  FillStore(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.SaveToText());
}
BENCHMARK(BM_SaveToText);

}  // namespace
