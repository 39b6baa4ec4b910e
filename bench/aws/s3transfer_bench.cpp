// A 256 MiB and a 1 GiB upload and download through S3Handler beside
// Debian's aws command line (its default multipart settings) doing the same
// against the same loopback s3rver, in one run. Counters: MB/s and the
// process's peak resident size (the command line runs as a child, so its
// peak is toolPeakMB); the transfer buffers stay within 50 MiB, so our peak
// should stay within that of the baseline peak reported before the first
// transfer (baselineMB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "aws/awscredentialsource.h"
#include "aws/awspeer.h"
#include "aws/s3handler.h"
#include "configsettings/configmanager.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "online/webservice.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

double PeakMB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// s3rver checks signatures against its own fixed keys.
class S3rverKeys : public AwsCredentialSource {
 public:
  AwsCredentialSet Read(Set) const override { return {"S3RVER", "S3RVER", "", "arn:aws:iam::1:bench"}; }
  bool Renew() override { return false; }
};

class Done : public CSharpCallback {
 public:
  void PerformVoidCallback() override { finished = true; }
  void CancelCallback() override { finished = failed = true; }
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
};

struct Bench {
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder files;
  testing_support::AwsPeer peer{true};
  S3rverKeys keys;
  std::unique_ptr<S3Handler> handler;
  double baselineMB = 0;

  Bench() {
    WebUtils::Service::GetInstance().Init(3, WebUtils::ConnectionSettings());
    ConfigManager::SetStringVariableForSession("awsS3Endpoint", peer.S3rverBase());
    handler = std::make_unique<S3Handler>(&keys);
    handler->SetCredentials();
    baselineMB = PeakMB(RUSAGE_SELF);
  }

  // A file of `bytes` bytes, made once.
  std::string Source(uint64_t bytes) {
    const auto path = files / ("source-" + std::to_string(bytes));
    NQ::Storage& storage = NQ::Storage::Current();
    if (storage.IsFile(path)) return path.string();
    std::unique_ptr<NQ::StorageFile> file = storage.Open(path, NQ::Storage::OpenMode::kTruncate);
    std::string block(kMiB, '\0');
    for (uint64_t i = 0; file && i < bytes / kMiB; ++i) {
      block[0] = static_cast<char>(i);
      file->WriteAt(i * kMiB, block.data(), block.size());
    }
    return path.string();
  }

  // Runs the queue as the render thread would until `done` is told.
  bool RunQueue(Done& done) {
    while (!done.finished) {
      handler->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !done.failed;
  }
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

void Report(benchmark::State& state, uint64_t bytes, int who) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * state.iterations(),
                                              benchmark::Counter::kIsRate);
  state.counters[who == RUSAGE_SELF ? "peakMB" : "toolPeakMB"] = PeakMB(who);
  state.counters["baselineMB"] = Shared().baselineMB;
}

void BM_S3HandlerUpload(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.peer.Running()) return state.SkipWithError("the s3rver peer did not start");
  const uint64_t bytes = static_cast<uint64_t>(state.range(0)) * kMiB;
  const std::string source = bench.Source(bytes);
  for (auto _ : state) {
    Done done;
    bench.handler->AddUploadTask(source, "bench/ours-" + std::to_string(bytes), nullptr, &done);
    if (!bench.RunQueue(done)) return state.SkipWithError("the upload failed");
  }
  Report(state, bytes, RUSAGE_SELF);
}

void BM_S3HandlerDownload(benchmark::State& state) {
  Bench& bench = Shared();
  if (!bench.peer.Running()) return state.SkipWithError("the s3rver peer did not start");
  const uint64_t bytes = static_cast<uint64_t>(state.range(0)) * kMiB;
  const auto target = bench.files / "ours.download";
  for (auto _ : state) {
    Done done;
    bench.handler->AddDownloadTask("ours-" + std::to_string(bytes), target, nullptr, &done);
    if (!bench.RunQueue(done)) return state.SkipWithError("the download failed (run the upload first)");
  }
  Report(state, bytes, RUSAGE_SELF);
}

void RunCli(benchmark::State& state, const std::string& arguments, uint64_t bytes) {
  Bench& bench = Shared();
  if (!bench.peer.Running()) return state.SkipWithError("the s3rver peer did not start");
  for (auto _ : state) {
    if (bench.peer.RunAwsCliAt(bench.peer.S3rverBase(), "S3RVER", "S3RVER", arguments).empty())
      return state.SkipWithError("aws s3 cp failed");
  }
  Report(state, bytes, RUSAGE_CHILDREN);
}

void BM_AwsCliUpload(benchmark::State& state) {
  const uint64_t bytes = static_cast<uint64_t>(state.range(0)) * kMiB;
  RunCli(state, "s3 cp " + Shared().Source(bytes) + " s3://velquor.user.data/bench/cli-" + std::to_string(bytes),
         bytes);
}

void BM_AwsCliDownload(benchmark::State& state) {
  const uint64_t bytes = static_cast<uint64_t>(state.range(0)) * kMiB;
  RunCli(state,
         "s3 cp s3://velquor.user.data/bench/cli-" + std::to_string(bytes) + " " +
             (Shared().files / "cli.download").string(),
         bytes);
}

// Uploads before downloads: each download reads what its upload wrote.
BENCHMARK(BM_S3HandlerUpload)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AwsCliUpload)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_S3HandlerDownload)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AwsCliDownload)->Arg(256)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
