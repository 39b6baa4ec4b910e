/*
 * Sets a real PresentationManager on a real Core while recording doubles stand in for the
 * narration player and the menus. The manager owns both doubles, and the fixture keeps plain
 * pointers to them so that tests can set their state and read what was asked. Presentations are
 * made as records, turned into file bytes, written to a staging folder and imported into the
 * library, from where the manager reads them. Time passes only through RunFrames, which steps the
 * player's double and then the manager. The free helpers also serve tests that bring their own
 * Core.
 */
#pragma once
// A presentation manager over a Core of libraries, with a narration player
// and learning module that remember what the show asked of them, and
// presentations written into the Core's presentation library from records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "core.h"
#include "datalibraries/presentationfile.h"
#include "datalibraries/presentationlibrary.h"
#include "misc/csharpcallback.h"
#include "narration/narrationservices.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "presentations/presentationmanager.h"
#include "presentations/presentationservices.h"
#include "support/logcapture.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace testing_support {

// The narration player and the rest of the show's surroundings. A started
// narration plays until FinishNarration (or a stop); a conversion keeps the
// player busy for one frame (Frame).
class ShowServicesDouble : public PresentationServices {
 public:
  // One conversion request, with the manager's progress figures as they stood when the request
  // came in.
  struct Conversion {
    std::string name;
    std::pair<int, int> progress;
    float percentage = 0.0f;
  };

  // Here 0 is idle, and 2 stands for a playing as well as a converting narration, since
  // PlayNarration and Convert both set it.
  int32_t GetNarrationState() const override { return state; }
  bool PlayNarration(const PresentationFile::Narration& narration) override {
    // The name is noted before the refusal below, so `played` also lists narrations that did not
    // start.
    played.push_back(narration.narrationName);
    if (!narrationsStart) return false;
    state = 2;
    return true;
  }
  void StopNarration() override {
    // Counts each call, including those made while nothing plays.
    ++stops;
    state = 0;
  }
  bool SeekNarration(double seconds) override {
    // The position is only noted. `elapsed` does not move with it, so a test sets that value
    // itself.
    seeks.push_back(seconds);
    return true;
  }
  double GetNarrationElapsedSeconds() const override { return elapsed; }
  bool ConvertPresentationNarration(const PresentationFile::Narration& narration) override {
    Convert(narration.narrationName);
    return true;
  }
  void ConvertNarration(const std::string& name) override { Convert(name); }
  void ShowWarning(const std::string& text, int durationMs) override { warnings.push_back({text, durationMs}); }
  std::shared_ptr<WhisperRunner> GetSpeechToText() const override { return speechToText; }
  bool HasOpenProject() const override { return !openProjects.first.empty(); }
  std::string GetOpenProjectName(bool attached) const override {
    // The first name of the pair is the open project and the second the attached one.
    // HasOpenProject looks at the first alone.
    return attached ? openProjects.second : openProjects.first;
  }
  void CloseProjectsToDemoMenu() override {
    openProjects = {};
    ++projectClosings;
  }
  bool ReportsToDashboard() const override { return reportsToDashboard; }
  // Reads 0 until a status has been set. Setting one appends to the list, so repeated values stay
  // visible to a test.
  int32_t GetLastPresentationStatus() const override { return statuses.empty() ? 0 : statuses.back(); }
  void SetLastPresentationStatus(int32_t status) override { statuses.push_back(status); }

  void FinishNarration() { state = 0; }
  // One frame of the player: a conversion ends.
  void Frame() {
    // Only a conversion sets busyFrames. For a played narration it is 0, so the narration runs on
    // through any number of frames.
    if (busyFrames > 0 && --busyFrames == 0) state = 0;
  }

  // Filled in by the fixture once the manager exists, because the manager's constructor already
  // needs this double.
  const PresentationManager* manager = nullptr;
  int32_t state = 0;
  bool narrationsStart = true;
  double elapsed = 0.0;
  int stops = 0;
  int busyFrames = 0;
  int projectClosings = 0;
  std::pair<std::string, std::string> openProjects;
  std::vector<std::string> played;
  std::vector<double> seeks;
  std::vector<Conversion> conversions;
  std::vector<std::pair<std::string, int>> warnings;
  std::shared_ptr<WhisperRunner> speechToText;
  bool reportsToDashboard = false;
  // What the dashboard was told, in order.
  std::vector<int32_t> statuses;

 private:
  void Convert(const std::string& name) {
    // A percentage of -1 marks a conversion noted while no manager was set. With one set, both
    // figures are asked for at once, before later steps can change them.
    Conversion conversion{name, {0, 0}, -1.0f};
    if (manager != nullptr) {
      conversion.progress = manager->GetConversionItemizedProgress();
      conversion.percentage = manager->GetConversionPercentage();
    }
    conversions.push_back(conversion);
    state = 2;
    // One busy frame means the next call of Frame takes the count from 1 to 0 and puts the state
    // back to idle.
    busyFrames = 1;
  }
};

// The menus' prompt and podium, and a learning module that runs until the
// test stops it.
class ShowMenusDouble : public NarrationServices {
 public:
  struct Prompt {
    std::string message;
    std::string title;
    std::vector<std::string> options;
  };

  // The actions are left unnamed and dropped, so a test can read a prompt's texts but not press
  // its buttons.
  void ShowPrompt(const std::string& message, const std::string& title, const std::vector<std::string>& options,
                  const std::vector<PromptAction>&) override {
    prompts.push_back({message, title, options});
  }
  void ReloadViewerPodium() override { ++podiumReloads; }
  bool IsLearningModuleRunning() const override { return moduleRunning; }
  void StopLearningModule() override { moduleRunning = false; }
  void RunPresentationLearningModule(const LearningModuleRecord& module) override {
    modules.push_back(module.name);
    // The whole record is kept beside the name, for tests that look at more than which module ran.
    moduleRecords.push_back(module);
    moduleRunning = true;
  }
  std::vector<std::shared_ptr<IExercise>> GetModuleExercises(const LearningModuleRecord& module) const override {
    // Uses find rather than the index operator, which would add an entry and is not allowed in a
    // const method. An unlisted module has no exercises.
    const auto found = exercises.find(module.name);
    return found != exercises.end() ? found->second : std::vector<std::shared_ptr<IExercise>>();
  }
  void ShowText(const std::string& text, int durationMs) override { texts.push_back({text, durationMs}); }
  void UploadFile(const std::string& absoluteFile, const std::string& fileName) override {
    uploads.push_back({absoluteFile, fileName});
  }

  bool moduleRunning = false;
  int podiumReloads = 0;
  std::vector<std::string> modules;
  std::vector<LearningModuleRecord> moduleRecords;
  std::vector<Prompt> prompts;
  // By module name.
  std::map<std::string, std::vector<std::shared_ptr<IExercise>>> exercises;
  std::vector<std::pair<std::string, int>> texts;
  std::vector<std::pair<std::string, std::string>> uploads;
};

// Counts how often the manager raises a callback. The fixture hands out three of these, one for
// each event.
class CallCounter : public CSharpCallback {
 public:
  void PerformVoidCallback() override { ++count; }
  int count = 0;
};

// A narration whose recording has frames at 0 and at `seconds`.
inline PresentationFile::Narration MakeNarration(const std::string& name, double seconds) {
  PresentationFile::Narration narration;
  narration.narrationName = name;
  narration.narrationFormatVersion = 5;
  // For 30 seconds this gives one frame at 0 and one at 30, with differing masks.
  narration.narrationRecording = RecordingBuilder().Packet(0.0).Masks(1).Packet(seconds).Masks(2).Build();
  return narration;
}

inline LearningModuleRecord MakeModule(const std::string& name) {
  LearningModuleRecord module;
  module.name = name;
  return module;
}

// A record of `version` titled `title` with the narrations, modules and
// order.
inline PresentationFile MakePresentation(const std::string& title, uint16_t version,
                                         std::vector<PresentationFile::Narration> narrations,
                                         std::vector<int> order = {}, std::vector<LearningModuleRecord> modules = {}) {
  PresentationFile record;
  record.header.formatVersion = version;
  record.header.title = title;
  record.narrations = std::move(narrations);
  record.learningModules = std::move(modules);
  // The numbers are cast without a check: 0 stands for a narration and 1 for a learning module, so
  // {0, 1, 0} is narration, module, narration.
  for (int item : order) record.presentationOrder.push_back(static_cast<PresentationFile::PresentationItemType>(item));
  return record;
}

// The bytes of the record's file.
inline std::string FileBytes(const PresentationFile& record) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::SavePresentationFile(file, record);
  // The size is taken after saving, and the string is given its full length first because Read
  // fills it in place. The seek goes back to the start, where reading must begin.
  std::string bytes(file.GetSize(), '\0');
  file.Seek(0);
  file.Read(bytes.data(), bytes.size());
  return bytes;
}

// The file bytes with everything after the header scrambled with `key`
// (the record's header must carry the scrambled bit).
inline std::string ScrambledFileBytes(const PresentationFile& record, const std::string& key) {
  std::string bytes = FileBytes(record);
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  file.Write(bytes.data(), bytes.size());
  file.Seek(0);
  PresentationFileHeader header;
  // Reading the header moves the file to the first byte after it, and Tell then gives the body's
  // offset. If that were 40 in a file of 100 bytes, the last 60 would be scrambled and the header
  // would stay readable.
  NQSerialisation::DeserialisePresentationHeader(file, header);
  const size_t body = file.Tell();
  NQ::ScrambleBuffer(bytes.data() + body, bytes.size() - body, key.c_str());
  return bytes;
}

// Lists `record` in the Core's presentation library as "<title>.vqp",
// written into `staging` first.
inline void ImportPresentation(Core& core, const TempFolder& staging, const PresentationFile& record) {
  // The title becomes the file name, so it must be usable as one.
  core.GetPresentationLibrary()->ImportFile(staging.WriteFile(record.header.title + ".vqp", FileBytes(record)));
}

inline std::string ReadWhole(const boost::filesystem::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a caller cannot tell it from an
  // empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Base for the presentation tests. The manager is declared after the Core it points to, so it is
// destroyed first, and the folders and log outlast both.
class PresentationFixture : public testing::Test {
 protected:
  PresentationFixture() {
    auto menus = std::make_unique<ShowMenusDouble>();
    auto services = std::make_unique<ShowServicesDouble>();
    // The plain pointers are taken before the doubles are moved into the manager. They stay valid
    // for as long as the manager does.
    menus_ = menus.get();
    services_ = services.get();
    manager_ = std::make_unique<PresentationManager>(&core_, std::move(menus), std::move(services));
    services_->manager = manager_.get();
    manager_->SetPlayPresentationCallback(&playCallback_);
    manager_->SetStopPresentationCallback(&stopCallback_);
    manager_->SetUpdateHighlightedNarrationCallback(&highlightCallback_);
  }

  PresentationLibrary& Library() { return *core_.GetPresentationLibrary(); }

  // Lists the file under "<stem>.vqp".
  void AddFile(const std::string& stem, const std::string& bytes) {
    const boost::filesystem::path source = staging_.Path() / (stem + ".vqp");
    // The temporary stream closes at the end of this statement, before the import. The bytes are
    // written as given, so damaged or scrambled files can be listed too.
    std::ofstream(source.string(), std::ios::binary) << bytes;
    Library().ImportFile(source);
  }
  void Add(const PresentationFile& record) { AddFile(record.header.title, FileBytes(record)); }
  PresentationFile Stored(const std::string& stem) {
    // Reads the library's file again through the manager, so it shows what is on disk now rather
    // than the record a test passed in.
    return manager_->ReadPresentationFile(Library().GetPathFromFilename(stem + ".vqp"), NQ::Location::ProgramData);
  }
  // Runs the show's frames until the player and the manager are idle.
  void RunFrames(int frames) {
    // Runs exactly this many frames, whatever the states are. The player steps first, so a
    // conversion that ends in a frame is seen by the manager in that same frame.
    for (int i = 0; i < frames; ++i) {
      services_->Frame();
      manager_->Update(1.0 / 60.0);
    }
  }

  RedirectedUserFolders folders_;
  LogCapture log_;
  TempFolder staging_;
  Core core_;
  ShowMenusDouble* menus_ = nullptr;
  ShowServicesDouble* services_ = nullptr;
  std::unique_ptr<PresentationManager> manager_;
  CallCounter playCallback_;
  CallCounter stopCallback_;
  CallCounter highlightCallback_;
};

}  // namespace testing_support
