// Study search over 499 studies (dcmqrscp keeps at most 500 per storage
// area, and the big study is the 500th) and the retrieval of a 500-instance
// study from a local dcmqrscp, each beside DCMTK's own findscu and movescu
// doing the same work. Counters: studies, instances/s, MB/s and the
// process's peak resident size (the tools run as child processes, so their
// own peak is reported as toolPeakMB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <memory>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "pacs/dicomquery.h"
#include "support/localpacs.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

namespace fs = boost::filesystem;
using testing_support::LocalPacs;

// These studies take the UID suffixes 1 to 499 and the big study takes 0, so no two share a UID.
constexpr int kStudies = 499;
constexpr int kInstances = 500;
constexpr size_t kInstanceBytes = 128 * 1024;
// The findscu and movescu command lines spell this title out as a literal, so a change here must
// be made there too.
constexpr const char* kOwnAETitle = "VELQUORBENCH";
const std::string kBigStudy = "1.2.826.0.1.3680043.98.0";

// Linux gives ru_maxrss in KiB, hence the division by 1024. The value is a high-water mark that
// never falls, so it also covers whatever ran earlier in the process. For RUSAGE_CHILDREN it is
// the largest single child waited for, not a sum.
double PeakMB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One peer and one settings home for the whole run.
struct Bench {
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder resources;
  testing_support::TempFolder moved;
  // Must stay declared above the peer: members initialise in declaration order and the peer's
  // initialiser reads this port. The settings and movescu's +P get the same number, because the
  // peer is told only one port for this title.
  int storagePort = testing_support::FreeLoopbackPort();
  LocalPacs peer{kOwnAETitle, storagePort};
  bool ready = false;

  Bench() {
    // The defaults have to be on disk and their folder on the search path before the configuration
    // is loaded below.
    resources.WriteFile(ConfigManager::kDefaultsFile,
                        "<?xml version=\"1.0\"?>\n<config>\n"
                        "<int name=\"dicomStoragePort\" value=\"" + std::to_string(storagePort) +
                            "\" />\n<int name=\"dicomTimeoutSeconds\" value=\"30\" />\n"
                            "<string name=\"aeTitle\" value=\"" + kOwnAETitle + "\" />\n"
                            "<string name=\"dicomServerJsonStr\" value=\"\" />\n</config>\n");
    NQ::FileSystem::AddResourcesSearchPath(resources.Path());
    ConfigManager::Init();
    ConfigManager::LoadConfig();
    std::vector<LocalPacs::Study> studies;
    for (int i = 1; i <= kStudies; ++i) {
      const std::string uid = "1.2.826.0.1.3680043.98." + std::to_string(i);
      // One CT instance per study, its UID being the study's plus ".1": study 7 ends in 98.7 and
      // its instance in 98.7.1.
      studies.push_back({uid, "P" + std::to_string(i), "20240101",
                         {{"1.2.840.10008.5.1.4.1.1.2", "CT", uid + ".1"}}});
    }
    LocalPacs::Study big{kBigStudy, "P0", "20240101", {}};
    for (int i = 1; i <= kInstances; ++i)
      big.instances.push_back(
          {"1.2.840.10008.5.1.4.1.1.2", "CT", kBigStudy + "." + std::to_string(i), kInstanceBytes});
    studies.push_back(big);
    // Nothing is stored unless the peer started. If either step fails, ready stays false and each
    // benchmark skips with the peer's problem text.
    ready = peer.Start() && peer.Store(studies);
  }

  DicomServerInfo Server() const {
    return {"bench", LocalPacs::kAETitle, "127.0.0.1", std::to_string(peer.Port())};
  }
};

// Built on the first call, which every benchmark makes before its timed loop, so starting and
// filling the peer is not measured.
Bench& Shared() {
  static Bench bench;
  return bench;
}

// Counts direct entries only. A missing folder or a subfolder inside it makes these Boost calls
// throw.
uintmax_t FolderBytes(const fs::path& folder) {
  uintmax_t bytes = 0;
  for (fs::directory_iterator it(folder), end; it != end; ++it) bytes += fs::file_size(it->path());
  return bytes;
}

// `bytes`: what one retrieval wrote. Rates are over all iterations.
void ReportRetrieval(benchmark::State& state, uintmax_t bytes) {
  const double runs = static_cast<double>(state.iterations());
  // kIsRate divides by the elapsed time, so the total over all runs goes in: 3 runs of 500
  // instances in 6 s give 250 per second. The 500 is nominal, not a count of files that arrived.
  state.counters["instances/s"] = benchmark::Counter(kInstances * runs, benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6 * runs, benchmark::Counter::kIsRate);
}

void BM_QueryStudies(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ready) return state.SkipWithError(bench.peer.Problem().c_str());
  DICOMQuery query;
  size_t found = 0;
  // The filter is a default-constructed entry, and the count kept is the last iteration's; the
  // peer holds 499 + 1 = 500 studies.
  for (auto _ : state) found = query.Query(bench.Server(), DicomEntry()).size();
  state.counters["studies"] = static_cast<double>(found);
  state.counters["peakMB"] = PeakMB(RUSAGE_SELF);
}

void BM_FindscuQueryStudies(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ready) return state.SkipWithError(bench.peer.Problem().c_str());
  // Keys without a value match everything and ask for that attribute back. The measured time
  // includes starting the shell and the tool.
  const std::string command =
      "/usr/bin/findscu -S -aet VELQUORBENCH -aec TESTPACS -k QueryRetrieveLevel=STUDY "
      "-k StudyInstanceUID -k PatientName -k PatientID -k StudyDate -k StudyID "
      "-k StudyDescription -k ModalitiesInStudy 127.0.0.1 " +
      std::to_string(bench.peer.Port()) + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.counters["toolPeakMB"] = PeakMB(RUSAGE_CHILDREN);
}

void BM_RetrieveStudy(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ready) return state.SkipWithError(bench.peer.Problem().c_str());
  DICOMQuery query;
  for (auto _ : state) query.Load(bench.Server(), "P0", kBigStudy);
  // The folder is read after the loop, so walking it costs no measured time.
  const fs::path folder = NQ::FileSystem::GetAbsolutePath("TempDCM", NQ::Location::LocalAppData);
  ReportRetrieval(state, FolderBytes(folder));
  state.counters["files"] = static_cast<double>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  state.counters["peakMB"] = PeakMB(RUSAGE_SELF);
}

void BM_MovescuRetrieveStudy(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.ready) return state.SkipWithError(bench.peer.Problem().c_str());
  // With no move destination given, movescu names its own title, and the peer delivers to the port
  // it knows for that title; +P makes movescu listen there.
  const std::string command =
      "/usr/bin/movescu -S -aet VELQUORBENCH -aec TESTPACS +P " +
      std::to_string(bench.storagePort) + " -od " + bench.moved.Path().string() +
      " -k QueryRetrieveLevel=STUDY -k StudyInstanceUID=" + kBigStudy + " 127.0.0.1 " +
      std::to_string(bench.peer.Port()) + " >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  ReportRetrieval(state, FolderBytes(bench.moved.Path()));
  state.counters["toolPeakMB"] = PeakMB(RUSAGE_CHILDREN);
}

// Wall time is needed because much of the work happens in other processes, which this thread's CPU
// time would miss. The query is registered before the retrieval, so its peakMB is read before the
// retrieval can raise the mark.
BENCHMARK(BM_QueryStudies)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindscuQueryStudies)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RetrieveStudy)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MovescuRetrieveStudy)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
