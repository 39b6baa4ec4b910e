/*
 * Sets up a narration player on a display-less Core and gives tests the means to feed it and watch
 * it. SetUp builds the player around a services double, and AddNarration puts recordings into the
 * library the player reads from. What the player then asks of its surroundings ends up in the
 * double's public lists and counters, while changes to the scene are read through World. The
 * player uses the Core by pointer, so the Core has to outlive it.
 */
#pragma once
// A narration player over a Core without a display, with services that
// remember what the player asked of them, and narrations put into the
// Core's library from recordings built item by item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/narrationlibrary.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "narration/narrationservices.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace testing_support {

// Stands in for the application around the player: calls are recorded instead of carried out, and
// the getters answer from public fields that a test may set beforehand.
class NarrationServicesDouble : public NarrationServices {
 public:
  struct Prompt {
    std::string message;
    std::string title;
    std::vector<std::string> options;
    std::vector<PromptAction> actions;
  };

  void ShowPrompt(const std::string& message, const std::string& title, const std::vector<std::string>& options,
                  const std::vector<PromptAction>& actions) override {
    // Nothing is answered here; the prompt's options and actions are stored for the test to
    // inspect.
    prompts.push_back({message, title, options, actions});
  }
  void UpdateNarrationMenuState(uint16_t state) override { menuStates.push_back(state); }
  void SetCurrentUserDrawings(const StrokeList& strokes) override { drawingsSet.push_back(strokes); }
  void ClearMasks() override { ++masksCleared; }
  void UploadFile(const std::string& absoluteFile, const std::string& fileName) override {
    uploads.push_back({absoluteFile, fileName});
  }
  // Texts go to the newest list, so `texts` must never be empty. It starts with one list, and a
  // test marks a new frame by appending another.
  void ShowText(const std::string& text, int) override { texts.back().push_back(text); }
  bool GetKeepTVAndFloor() const override { return keepTVAndFloor; }
  bool IsDroneEnabled() const override { return droneEnabled; }
  glm::vec3 GetDronePosition() const override { return dronePosition; }
  glm::vec3 GetDroneFocusPoint() const override { return droneFocus; }

  // One list of shown texts per frame the test marks.
  std::vector<std::vector<std::string>> texts{{}};
  std::vector<Prompt> prompts;
  std::vector<uint16_t> menuStates;
  std::vector<StrokeList> drawingsSet;
  int masksCleared = 0;
  std::vector<std::pair<std::string, std::string>> uploads;
  bool keepTVAndFloor = false;
  bool droneEnabled = false;
  glm::vec3 dronePosition{0.0f};
  glm::vec3 droneFocus{0.0f};
};

// The whole content of a memory-backed stream.
inline std::string StreamBytes(const NQ::FileHandle& file) {
  // The size is given explicitly, so zero bytes inside the stream do not cut the string short.
  return std::string(file.GetPointerConst(), file.GetSize());
}

class CountingCallback : public CSharpCallback {
 public:
  // Counting rather than setting a flag lets a test tell one call from two.
  void PerformVoidCallback() override { ++count; }
  int count = 0;
};

class NarrationPlayerFixture : public testing::Test {
 protected:
  void SetUp() override {
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    core_.GetMultiplayerClient()->SetEndpoints(endpoints);
    auto services = std::make_unique<NarrationServicesDouble>();
    // The pointer is taken before the move, which empties `services`. From then on the player owns
    // the double, so `services_` may be used only while `player_` lives.
    services_ = services.get();
    player_ = std::make_unique<NarrationPlayer>(&core_, std::move(services));
  }

  // A library narration of the given format holding the recording.
  void AddNarration(const std::string& name, NQ::FileHandle recording, uint16_t version = 5,
                    std::map<double, NarrationFile::NarrationIndexEntry> index = {}) {
    // The duration is not set here; a test that depends on it fills in a NarrationFile of its own.
    NarrationFile file;
    file.header.formatVersion = version;
    file.narration.recording = std::move(recording);
    file.narrationIndex = std::move(index);
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
  }

  StateSync::WorldState& World() { return *core_.GetWorldState(); }

  // Member order matters. The folders are redirected before the Core is built and until after it
  // is destroyed, and the player, declared last, goes before the Core it points to.
  RedirectedUserFolders folders_;
  LogCapture log_;
  Core core_{glm::ivec2(96, 96), true, false};
  NarrationServicesDouble* services_ = nullptr;
  std::unique_ptr<NarrationPlayer> player_;
};

}  // namespace testing_support
