// The address-space fit as a scheduler's cap meets it: the probe program
// (addressspaceprobe.cpp) loads the fit as the engine's code does and is
// started under each cap through prlimit, since no sanitised process can
// run under one.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// More threads than a 3 GiB cap holds at the usual 8 MiB stack each,
// whatever the core count (which sets how many arenas the allocator makes
// unless told).
constexpr int kThreads = 400;

struct ProbeReport {
  uint64_t stack = 0;
  int started = -1;
  uint64_t budget = 0;
  std::string budgetBlock;
};

// Runs the probe under `limits` (prlimit options) with the usual 8 MiB
// stack limit, as a login shell gives it.
ProbeReport RunProbe(const std::string& limits) {
  const std::string command = "/usr/bin/prlimit --stack=8388608 " + limits + " -- " VELQUOR_ADDRESS_SPACE_PROBE " " +
                              std::to_string(kThreads);
  FILE* pipe = popen(command.c_str(), "r");
  ProbeReport report;
  if (pipe == nullptr) return report;
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << text;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "stack") in >> report.stack;
    if (word == "started") in >> report.started;
    if (word == "budget") in >> report.budget >> report.budgetBlock;
  }
  return report;
}

TEST(AddressSpaceFitTest, UnderACapThreadsStartAndTheBudgetFitsBesideThem) {
  struct Cap {
    const char* limits;
    uint64_t bytes;
  };
  for (const Cap& cap : {Cap{"--as=3221225472", 3 * 1024 * kMiB}, Cap{"--as=1073741824", 1024 * kMiB},
                         Cap{"--as=4294967296", 4 * 1024 * kMiB}}) {
    SCOPED_TRACE(cap.limits);
    const ProbeReport report = RunProbe(cap.limits);
    EXPECT_EQ(report.started, kThreads);
    EXPECT_LT(report.stack, 8 * kMiB);
    EXPECT_GE(report.stack, kMiB) << "a thread keeps room for deep calls";
    EXPECT_EQ(report.budgetBlock, "allocated") << report.budget << " bytes";
    EXPECT_LE(report.budget, cap.bytes / 2);
    EXPECT_GT(report.budget, cap.bytes / 8);
  }
}

TEST(AddressSpaceFitTest, WithoutACapThreadsKeepTheirStacks) {
  const ProbeReport report = RunProbe("");
  EXPECT_EQ(report.started, kThreads);
  EXPECT_EQ(report.stack, 8 * kMiB);
}

}  // namespace
