// The room's video decoder against Debian's ffmpeg command line on the same
// 1080p30 H.264 files (testsrc2, written once, not timed). Ours: decoding
// and conversion to RGBA on the canvas as fast as the queue drains (the
// clock is stepped by a tenth of a second, a little sleep between steps).
// Peer: `ffmpeg -threads 1 -i in.mp4 -f rawvideo -pix_fmt rgba -y /dev/null`,
// the same thread count as our decoder. Then real-time playback with
// Update at 90 Hz, timing every call.
//
// Build and run by hand:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//     -DVELQUOR_BUILD_BENCH=ON -DVELQUOR_BUILD_TESTS=OFF   (one line)
//   taskset -c 1-14 ninja -C build/bench -j2 mp4decoder_bench
//   build/bench/bench/audio/mp4decoder_bench [--quick]
//
// Printed per duration (5, 10, 20 s; 5 s with --quick): our wall time and
// frames per second, the peer's, their ratio, and the peak resident memory
// beside the bound the queue allows (capacity x canvas bytes plus the
// resident memory before opening). Then the 99th percentile and longest
// Update while playing in real time, with the peak resident memory then
// (the queue full: 1.5 s of canvases).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/mp4decoder.h"
#include "audio/videopresenter.h"
#include "support/tempfolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

// Forgets the peak so far: the next VmHWM is measured from now.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string WriteVideo(const testing_support::TempFolder& folder, int seconds) {
  const std::string file = (folder / ("in" + std::to_string(seconds) + ".mp4")).string();
  const std::string command =
      "/usr/bin/ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=" + std::to_string(kWidth) + "x" +
      std::to_string(kHeight) + ":r=" + std::to_string(kFps) + ":d=" + std::to_string(seconds) +
      " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + file + "'";
  if (!Run(command)) std::fprintf(stderr, "ffmpeg could not write %s\n", file.c_str());
  return file;
}

struct Counting : VideoPresenter {
  void DisplayRaster(const Raster&) override { ++shown; }
  long shown = 0;
};

struct Drained {
  double seconds = 0;
  long peakKb = 0;
  long baselineKb = 0;
};

// Plays the file to its end with a fast clock; the decoder stops itself at
// the end (it rewinds an MP4 and stops).
Drained DrainAsFastAsDecoded(const std::string& file) {
  Drained result;
  MP4Decoder decoder(std::make_unique<Counting>());
  result.baselineKb = StatusKb("VmRSS:");
  ResetPeak();
  const Clock::time_point start = Clock::now();
  if (!decoder.Open(file.c_str())) return result;
  decoder.Play();
  while (decoder.GetIsPlaying()) {
    decoder.Update(0.1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.seconds = Since(start);
  result.peakKb = StatusKb("VmHWM:");
  return result;
}

double Peer(const std::string& file) {
  const Clock::time_point start = Clock::now();
  Run("/usr/bin/ffmpeg -nostdin -loglevel error -threads 1 -i '" + file + "' -f rawvideo -pix_fmt rgba -y /dev/null");
  return Since(start);
}

void TimeUpdates(const std::string& file, double seconds) {
  MP4Decoder decoder(std::make_unique<Counting>());
  const long baselineKb = StatusKb("VmRSS:");
  ResetPeak();
  if (!decoder.Open(file.c_str())) return;
  decoder.Play();
  const auto frame = std::chrono::microseconds(1000000 / 90);
  std::vector<double> times;
  Clock::time_point next = Clock::now();
  for (int i = 0; i < static_cast<int>(seconds * 90); ++i) {
    const Clock::time_point start = Clock::now();
    decoder.Update(1.0 / 90.0);
    times.push_back(Since(start) * 1000.0);
    next += frame;
    std::this_thread::sleep_until(next);
  }
  std::sort(times.begin(), times.end());
  std::printf("Update at 90 Hz: %zu calls, p99 %.3f ms, longest %.3f ms; peak RSS %ld MB over %ld MB before\n",
              times.size(), times[times.size() * 99 / 100], times.back(), StatusKb("VmHWM:") / 1024, baselineKb / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  testing_support::TempFolder folder;
  std::vector<int> durations = quick ? std::vector<int>{5} : std::vector<int>{5, 10, 20};
  const MP4Decoder::Canvas canvas = MP4Decoder::CanvasFor(kWidth, kHeight);
  const long queueKb = static_cast<long>(MP4Decoder::QueueCapacity(kFps, 1)) * canvas.width * canvas.height * 4 / 1024;
  std::string longest;
  for (int seconds : durations) {
    const std::string file = WriteVideo(folder, seconds);
    longest = file;
    const Drained ours = DrainAsFastAsDecoded(file);
    const double peer = Peer(file);
    const double frames = static_cast<double>(seconds) * kFps;
    std::printf("%2d s: ours %.2f s (%.1f fps), ffmpeg %.2f s (%.1f fps), ratio %.2f; peak RSS %ld MB, bound %ld MB\n",
                seconds, ours.seconds, frames / ours.seconds, peer, frames / peer, peer / ours.seconds,
                ours.peakKb / 1024, (ours.baselineKb + queueKb) / 1024);
  }
  TimeUpdates(longest, quick ? 3.0 : 5.0);
  return 0;
}
