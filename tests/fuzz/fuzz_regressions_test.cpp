// Replays every input kept in fuzz/regressions/<target>/ through that fuzz
// target's entry point, under the sanitizers of the test build: an input
// that once found a fault must now run clean.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "support/logcapture.h"

// fuzzentries.inc is included twice with different meanings of FUZZ_ENTRY: here each entry
// declares a function, and in Entries it becomes a map item. A target listed there gets both.
#define FUZZ_ENTRY(name) extern "C" int VelquorFuzz_##name(const uint8_t* data, size_t size);
#include "fuzzentries.inc"
#undef FUZZ_ENTRY

namespace {

using Entry = int (*)(const uint8_t*, size_t);

const std::map<std::string, Entry>& Entries() {
// #name turns the target's name into the map key, so a folder of kept inputs must be spelled
// exactly like its entry.
#define FUZZ_ENTRY(name) {#name, &VelquorFuzz_##name},
  static const std::map<std::string, Entry> entries = {
#include "fuzzentries.inc"
  };
#undef FUZZ_ENTRY
  return entries;
}

// A file that can't be opened gives an empty string, and the target then runs on no bytes.
std::string ReadBytes(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressionsTest, EveryKeptInputRunsCleanThroughItsTarget) {
  namespace fs = boost::filesystem;
  const fs::path root(VELQUOR_FUZZ_REGRESSIONS);
  // Without this check a wrong path would end in an exception from the iterator, not a plain
  // failure.
  ASSERT_TRUE(fs::is_directory(root));
  for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
    if (!fs::is_directory(folder.status())) continue;
    const std::string target = folder.path().filename().string();
    const auto entry = Entries().find(target);
    // Stops the whole test, so folders not yet visited aren't replayed.
    ASSERT_NE(entry, Entries().end()) << "no fuzz target named " << target;
    for (const fs::directory_entry& input : fs::directory_iterator(folder.path())) {
      SCOPED_TRACE(input.path().string());
      testing_support::LogCapture log;
      testing_support::MessageBoxRecorder boxes;
      const std::string bytes = ReadBytes(input.path());
      EXPECT_EQ(entry->second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}

TEST(FuzzRegressionsTest, EveryTargetRunsOnAnEmptyInput) {
  for (const auto& [name, entry] : Entries()) {
    SCOPED_TRACE(name);
    testing_support::LogCapture log;
    testing_support::MessageBoxRecorder boxes;
    // The pointer is null here, so a target must look at size before it reads data.
    EXPECT_EQ(entry(nullptr, 0), 0);
  }
}

}  // namespace
