// The MP4 video receiver against Debian's ffmpeg command line, on the
// same synthetic frames (a moving gradient with noise, bottom row first)
// and the same 48000 Hz mono audio. Ours: KeyFrameCaptureReceiver fed from
// memory, frame by frame, with the audio in 2708-byte blocks as the audio
// system pushes it. Peer: the ring of distinct frames and the samples
// written once to raw files (not timed), then ffmpeg with the receiver's
// settings, looping the ring as often as ours cycles it.
//
// Build and run by hand:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELQUOR_BUILD_BENCH=ON -DVELQUOR_BUILD_TESTS=OFF
//   taskset -c 1-14 ninja -C build/bench -j2 mp4receiver_bench
//   build/bench/bench/capture/mp4receiver_bench [--quick | h264 | hevc | h264_long | h264_quarter]
//
// Printed per case: wall and CPU time (self, or the child for the peer),
// frames per second, file size, PSNR against the raw frames, the 99th
// percentile and longest PushFrame, and the resident memory after the
// first frames with its growth to the last.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "capture/keyframecapturereceiver.h"
#include "configsettings/configmanager.h"
#include "support/userfolders.h"

extern char** environ;

namespace {

constexpr int kBenchRate = 48000;
constexpr int kBenchBlock = 2708;
constexpr int kBenchFps = 30;
// Distinct frames, cycled: the peer's raw file repeats them the same way.
constexpr int kBenchRing = 30;
constexpr int kRssTraceFrames = 150;

struct BenchCase {
  const char* name;
  const char* mode;
  int width, height, frames;
  bool peer;
};

struct BenchResult {
  double wall = 0, cpu = 0, fps = 0, psnr = 0, p99Ms = 0, maxMs = 0;
  uint64_t bytes = 0;
  // Resident memory after the first ring of frames, and its growth to the
  // last frame.
  long rssKb = 0, rssGrowthKb = 0;
  // The video the muxer still held at the last frame, waiting for sound
  // to interleave with: once the sound has ended it holds up to its
  // interleaving delay of video, which resident memory includes.
  int64_t heldBytes = 0;
  // Resident memory every kRssTraceFrames frames, to tell growth that
  // goes on from memory that stops at a bound.
  std::vector<long> rssTraceKb;
};

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Resident memory now, in kilobytes.
long ResidentKb() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<Raster> MakeFrames(int width, int height) {
  std::vector<Raster> frames;
  uint32_t seed = 12345;
  for (int f = 0; f < kBenchRing; ++f) {
    Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y) {
      uint8_t* row = frame.GetScanLinePtr(y);
      for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        row[3 * x] = static_cast<uint8_t>(std::clamp((x + 4 * f) * 255 / width + noise, 0, 255));
        row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / height + noise, 0, 255));
        row[3 * x + 2] = static_cast<uint8_t>(std::clamp(128 + noise * 4, 0, 255));
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<uint8_t> MakeAudio(double seconds) {
  const int samples = static_cast<int>(seconds * kBenchRate);
  std::vector<uint8_t> bytes(static_cast<size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / kBenchRate) +
                                        2000.0 * std::sin(2.0 * M_PI * 3000.0 * i / kBenchRate));
    std::memcpy(bytes.data() + 2 * i, &v, 2);
  }
  return bytes;
}

uint64_t FileBytes(const std::string& path) {
  boost::system::error_code error;
  const uint64_t size = boost::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// Runs the arguments as a program and waits; false unless it exited 0.
bool Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mean PSNR of `video` against the raw ring of frames (bottom row
// first), repeated as the video repeats it.
double Psnr(const std::string& video, const std::string& raw, int width, int height) {
  const std::string command = "/usr/bin/ffmpeg -v info -nostats -i " + video +
                              " -f rawvideo -pix_fmt rgb24 -s " + std::to_string(width) + "x" +
                              std::to_string(height) + " -r 30 -stream_loop -1 -i " + raw +
                              " -lavfi \"[1:v]vflip[ref];[0:v][ref]psnr=shortest=1\" -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) pclose(pipe);
  const size_t at = output.rfind("average:");
  return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 8);
}

// The ring once: the peer and the PSNR loop it (a raw file of every frame
// of the long case would take gigabytes of a shared disk).
void WriteRaw(const std::string& framesPath, const std::string& audioPath, const std::vector<Raster>& ring,
              const std::vector<uint8_t>& audio) {
  std::ofstream video(framesPath, std::ios::binary);
  for (const Raster& frame : ring) {
    for (int y = 0; y < frame.GetSize().y; ++y) {
      video.write(reinterpret_cast<const char*>(frame.GetScanLinePtr(y)), frame.GetScanLineSize());
    }
  }
  std::ofstream sound(audioPath, std::ios::binary);
  sound.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
}

BenchResult RunOurs(const BenchCase& c, const std::vector<Raster>& ring, const std::vector<uint8_t>& audio,
                    const std::string& base) {
  ConfigManager::SetStringVariableForSession("videoCaptureMode", c.mode);
  BenchResult result;
  std::vector<double> pushMs;
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto wall0 = std::chrono::steady_clock::now();
  {
    KeyFrameCaptureReceiver receiver(base, glm::ivec2(c.width, c.height), kBenchRate, 2147483647, nullptr);
    size_t audioSent = 0;
    for (int f = 0; f < c.frames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      receiver.PushFrame(ring[f % kBenchRing]);
      if (f == kBenchRing) result.rssKb = ResidentKb();
      if (f % kRssTraceFrames == 0) result.rssTraceKb.push_back(ResidentKb());
      if (f == c.frames - 1) {
        result.rssGrowthKb = ResidentKb() - result.rssKb;
        result.heldBytes = receiver.GetBytesHeldForInterleaving();
      }
      pushMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      // The audio up to this frame's end, in the audio system's blocks.
      const size_t due = std::min(audio.size(), static_cast<size_t>(f + 1) * kBenchRate * 2 / kBenchFps);
      while (audioSent + kBenchBlock <= due) {
        receiver.PushAudioBuffer(audio.data() + audioSent, kBenchBlock);
        audioSent += kBenchBlock;
      }
    }
  }
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  result.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  result.fps = c.frames / result.wall;
  result.bytes = FileBytes(base + ".mp4");
  std::sort(pushMs.begin(), pushMs.end());
  result.p99Ms = pushMs[static_cast<size_t>(0.99 * (pushMs.size() - 1))];
  result.maxMs = pushMs.back();
  return result;
}

BenchResult RunPeer(const BenchCase& c, const std::string& frames, const std::string& audio,
                    const std::string& out) {
  const bool hevc = KeyFrameCaptureReceiver::UsesHevc(c.mode);
  const std::vector<std::string> arguments = {
      "/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
      std::to_string(c.width) + "x" + std::to_string(c.height), "-r", "30", "-stream_loop",
      std::to_string(c.frames / kBenchRing - 1), "-i", frames, "-f", "s16le", "-ar",
      "48000", "-ac", "1", "-i", audio, "-vf", "vflip", "-sws_flags", "bicublin", "-c:v",
      hevc ? "libx265" : "libx264", "-preset", "fast", "-tune", "zerolatency", "-qp", "18", "-g", "10", "-bf",
      hevc ? "0" : "1", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "768k", out};
  BenchResult result;
  const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
  const auto wall0 = std::chrono::steady_clock::now();
  if (!Spawn(arguments)) std::fprintf(stderr, "ffmpeg failed for %s\n", c.name);
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  result.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  result.fps = c.frames / result.wall;
  result.bytes = FileBytes(out);
  return result;
}

void Print(const char* who, const BenchCase& c, const BenchResult& r) {
  std::printf("| %s | %s | %dx%d | %d | %.2f | %.2f | %.1f | %.1f | %.2f | %.1f | %.1f | %ld | %+ld | %.1f |\n",
              c.name, who, c.width, c.height, c.frames, r.wall, r.cpu, r.fps, r.bytes / 1048576.0, r.psnr, r.p99Ms,
              r.maxMs, r.rssKb / 1024, r.rssGrowthKb / 1024, r.heldBytes / 1048576.0);
  std::fflush(stdout);
}

void PrintRssTrace(const BenchCase& c, const BenchResult& r) {
  std::printf("RSS MB of %s by frame:", c.name);
  for (size_t i = 0; i < r.rssTraceKb.size(); ++i) {
    std::printf(" %zu: %ld", i * kRssTraceFrames, r.rssTraceKb[i] / 1024);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: the long case as long as the others; a case name: that case.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const std::string only = argc > 1 && !quick ? argv[1] : "";
  testing_support::RedirectedUserFolders folders;
  ConfigManager::SetStringVariableForSession("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("captureFrameRate", kBenchFps);
  ConfigManager::SetFloatVariable("captureBitRateMbps", 20.0f);
  const std::vector<BenchCase> cases = {
      {"h264", "Normal", 1920, 1080, 300, true},
      {"hevc", "Stereo 360", 2160, 1080, 300, true},
      {"h264_long", "Normal", 1920, 1080, quick ? 300 : 1200, false},
      {"h264_quarter", "Normal", 960, 540, 300, false},
  };
  const std::vector<uint8_t> audio = MakeAudio(10.0);
  std::printf("| case | encoder | size | frames | wall s | CPU s | frames/s | MB | PSNR dB | p99 push ms | "
              "max push ms | RSS MB | RSS growth MB | held MB |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const BenchCase& c : cases) {
    if (!only.empty() && only != c.name) continue;
    const std::vector<Raster> ring = MakeFrames(c.width, c.height);
    const std::string base = (folders.Root() / c.name).string();
    const std::string raw = base + ".rgb", sound = base + ".s16";
    WriteRaw(raw, sound, ring, audio);
    BenchResult ours = RunOurs(c, ring, audio, base);
    ours.psnr = Psnr(base + ".mp4", raw, c.width, c.height);
    Print("KeyFrameCaptureReceiver", c, ours);
    if (ours.rssTraceKb.size() > 2) PrintRssTrace(c, ours);
    if (c.peer) {
      BenchResult peer = RunPeer(c, raw, sound, base + "_peer.mp4");
      peer.psnr = Psnr(base + "_peer.mp4", raw, c.width, c.height);
      Print("ffmpeg command line", c, peer);
      std::printf("| %s | ratio ours / ffmpeg | | | | | %.2f | %.3f | %+.2f | | | | | |\n", c.name, ours.fps / peer.fps,
                  static_cast<double>(ours.bytes) / peer.bytes, ours.psnr - peer.psnr);
    }
    // The videos are hundreds of megabytes each: gone before the next case.
    for (const std::string& file : {raw, sound, base + ".mp4", base + "_peer.mp4"}) boost::filesystem::remove(file);
  }
  return 0;
}
