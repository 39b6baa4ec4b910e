// The main menu's list over libraries of 100, 1,000 and 5,000 projects,
// each with a 128 x 128 PNG thumbnail written by python3-pil (sixteen
// pictures of smooth colour with noise, so they compress like photos).
// Measured: one rebuild of the list (list and grid view, the thumbnail
// tasks queued but not waited for); the decode of the thumbnails
// (base64 and PNG, what the task workers do) against python3-pil decoding
// the same text (Image.open(BytesIO(b64decode(t))).convert("RGBA")) in the
// same run; and at 1,000 entries the frame that runs every completion once
// the workers are done (the uploads), beside the frame it would be if the
// PNG decode ran in the completions too.
//
// Needs a display (tests/scripts/with_xvfb.sh) and the packed data archive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/mainmenustate.h"
#include "menustates/mainmenuthumbnail.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqshader/nqshader.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr int kPictureKinds = 16;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Base64 PNGs from python3-pil.
std::vector<std::string> MakePilThumbnails() {
  const std::string command =
      "/usr/bin/python3 -c \"import base64, io, random\nfrom PIL import Image\nrandom.seed(7)\n"
      "for k in range(16):\n    im = Image.new('RGB', (128, 128))\n"
      "    im.putdata([((x * 2 + k * 9) % 256, (y * 2) % 256, (random.randrange(40) + k * 13) % 256)"
      " for y in range(128) for x in range(128)])\n    out = io.BytesIO()\n    im.save(out, 'PNG')\n"
      "    print(base64.b64encode(out.getvalue()).decode())\"";
  return testing_support::CommandOutputLines(command);
}

// PIL's decode rate of `count` thumbnails (pictures per second).
double PilDecodeRate(const std::vector<std::string>& pictures, int count) {
  testing_support::TempFolder folder;
  const std::string input = (folder.Path() / "thumbnails.txt").string();
  {
    std::ofstream out(input);
    for (int i = 0; i < count; ++i) out << pictures[static_cast<size_t>(i % kPictureKinds)] << '\n';
  }
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time\nfrom base64 import b64decode\nfrom io import BytesIO\n"
      "from PIL import Image\nts = open(sys.argv[1]).read().split()\nt0 = time.perf_counter()\n"
      "for t in ts:\n    Image.open(BytesIO(b64decode(t))).convert('RGBA').load()\n"
      "print(len(ts) / (time.perf_counter() - t0))\" " + input;
  // Nothing printed reads as 0: no rate to compare with.
  return std::strtod(testing_support::CommandOutput(command).c_str(), nullptr);
}

// A whole engine with the main menu in front, over a library of `count`
// projects whose files exist.
class MainMenuBench {
 public:
  explicit MainMenuBench(int count) {
    archive_ = testing_support::MountTestDataArchive();
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    ConfigManager::SetBoolVariable(MainMenuState::kPresentationsSetting, false);
    core_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
    const std::vector<std::string>& pictures = Pictures();
    const std::string file = (projects_.Path() / "stand-in.vqg").string();
    std::ofstream(file) << "stand-in";
    for (int i = 0; i < count; ++i) {
      VolumeLibrary::LibraryEntry entry;
      entry.name = "Project " + std::to_string(i);
      entry.path = file;
      entry.thumbnail = pictures[static_cast<size_t>(i % kPictureKinds)];
      core_->GetVolumeLibrary()->PutEntry(entry, "", false);
    }
    MenuStateMachine& machine = *core_->GetMenuStateMachine();
    machine.PushState(IState::kIdleState);
    menu_ = dynamic_cast<MainMenuState*>(machine.PushState(IState::kMainMenuState));
  }
  ~MainMenuBench() {
    Settle();
    core_->GetMenuStateMachine()->Reset();
    TaskManager::GetInstance().Update();
  }

  static const std::vector<std::string>& Pictures() {
    static const std::vector<std::string> pictures = MakePilThumbnails();
    return pictures;
  }
  MainMenuState& Menu() { return *menu_; }
  // The workers finish; the completions and jobs run (one frame's worth).
  static void Settle() {
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
  }

 private:
  testing_support::RedirectedUserFolders folders_;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::TempFolder projects_;
  std::unique_ptr<Core> core_;
  MainMenuState* menu_ = nullptr;
};

testing_support::HiddenGLContext& Context() {
  static testing_support::HiddenGLContext context;
  return context;
}

void BM_MainMenuRebuild(benchmark::State& state) {
  if (!Context().Valid()) {
    state.SkipWithError("no GL context");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  ConfigManager::SetBoolVariable(MainMenuState::kGridSetting, state.range(1) != 0);
  MainMenuBench bench(count);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bench.Menu().RebuildList();
    state.SetIterationTime(SecondsSince(start));
    // The superseded build's completions are dropped, outside the time.
    MainMenuBench::Settle();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetLabel(state.range(1) != 0 ? "grid" : "list");
}
BENCHMARK(BM_MainMenuRebuild)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_ThumbnailDecodeBesidePil(benchmark::State& state) {
  constexpr int kCount = 1000;
  const std::vector<std::string>& pictures = MainMenuBench::Pictures();
  double seconds = 0.0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kCount; ++i) {
      MainMenuThumbnail::Pixels pixels = MainMenuThumbnail::Decode(pictures[static_cast<size_t>(i % kPictureKinds)]);
      benchmark::DoNotOptimize(pixels.rgba.data());
    }
    seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
  }
  const double ours = kCount / seconds;
  const double pil = PilDecodeRate(pictures, kCount);
  state.counters["ours_per_s"] = ours;
  state.counters["pil_per_s"] = pil;
  state.counters["ratio"] = pil > 0.0 ? ours / pil : 0.0;
}
BENCHMARK(BM_ThumbnailDecodeBesidePil)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The frame that runs the completions of a 1,000-entry build at once, and
// the same frame with each completion also decoding its PNG.
void BM_CompletionFrame(benchmark::State& state) {
  if (!Context().Valid()) {
    state.SkipWithError("no GL context");
    return;
  }
  constexpr int kCount = 1000;
  ConfigManager::SetBoolVariable(MainMenuState::kGridSetting, true);
  MainMenuBench bench(kCount);
  const std::vector<std::string>& pictures = MainMenuBench::Pictures();
  double longest = 0.0;
  double withDecode = 0.0;
  for (auto _ : state) {
    bench.Menu().RebuildList();
    TaskManager::GetInstance().WaitForAll();
    const Clock::time_point start = Clock::now();
    TaskManager::GetInstance().Update();
    const double frame = SecondsSince(start);
    state.SetIterationTime(frame);
    longest = std::max(longest, frame);
    const Clock::time_point decodeStart = Clock::now();
    for (int i = 0; i < kCount; ++i) {
      const MainMenuThumbnail::Pixels pixels =
          MainMenuThumbnail::Decode(pictures[static_cast<size_t>(i % kPictureKinds)]);
      benchmark::DoNotOptimize(MainMenuThumbnail::Upload(pixels));
    }
    withDecode = std::max(withDecode, SecondsSince(decodeStart));
  }
  state.counters["longest_frame_ms"] = longest * 1000.0;
  state.counters["frame_with_decode_ms"] = withDecode * 1000.0;
}
BENCHMARK(BM_CompletionFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
