/*
 * Four small adapters put the slide interfaces on top of a Core. Each keeps only the Core pointer
 * and asks for the wanted object again on every call, so one that appears or goes away later is
 * noticed at the next call. Where the object is absent, questions answer with 0, false or an empty
 * value, and commands are dropped without being queued for later.
 */
#include "supplementalfiles/coreslideservices.h"

#include "audio/mp4decoder.h"
#include "core.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "presentations/preview.h"
#include "scene/roommanager.h"
#include "statesync/worldstate.h"

namespace {

// Sending and reading take different routes: a new image goes out through the multiplayer client,
// while the shared name and data are read from the world state. Nothing here copies a sent image
// into the world state.
class CoreSlideRoom : public SlideRoom {
 public:
  explicit CoreSlideRoom(Core* core) : m_core(core) {}

  // The client's state as a plain number; 0 also stands for having no client.
  int32_t GetState() const override {
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client != nullptr ? static_cast<int32_t>(client->GetState()) : 0;
  }
  void UpdateSupplementalImage(const std::string& name, NQ::FileHandle data) override {
    if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateSupplementalImage(name, data);
  }
  std::string GetSharedName() const override {
    const StateSync::WorldState* world = m_core->GetWorldState();
    return world != nullptr ? world->GetSupplementalImageName() : std::string();
  }
  // The handle shares its stream with the world state, so it is not a private copy of the bytes.
  // It may hold no file, as after the world state's sections are cleared.
  NQ::FileHandle GetSharedData() const override {
    const StateSync::WorldState* world = m_core->GetWorldState();
    return world != nullptr ? world->GetSupplementalImage() : NQ::FileHandle();
  }

 private:
  Core* m_core;
};

class CoreSlideVideo : public SlideVideo {
 public:
  explicit CoreSlideVideo(Core* core) : m_core(core) {}

  // The decoder receives a pointer into the caller's string, which is valid only while that string
  // lives unchanged.
  void Open(const std::string& file) override {
    if (MP4Decoder* video = m_core->GetMP4Decoder()) video->Open(file.c_str());
  }
  void Play() override {
    if (MP4Decoder* video = m_core->GetMP4Decoder()) video->Play();
  }
  void Close() override {
    if (MP4Decoder* video = m_core->GetMP4Decoder()) video->Close();
  }

 private:
  Core* m_core;
};

class CoreSlideScreen : public SlideScreen {
 public:
  explicit CoreSlideScreen(Core* core) : m_core(core) {}

  // A picture shown while there is no room is lost; the caller has to show it again once a room
  // exists.
  void DisplayRaster(const Raster& picture, bool keep) override {
    if (RoomManager* room = m_core->GetRoom()) room->DisplayRaster(picture, keep);
  }
  void SetDisplayState(int32_t state) override {
    if (RoomManager* room = m_core->GetRoom()) room->SetDisplayState(state);
  }

 private:
  Core* m_core;
};

// The manager's questions go to the menus' three-button prompt, the
// narration player hears which file is shown and the presentation manager
// lends the files of the playing presentation.
class CoreSlidePlayback : public SlidePlayback {
 public:
  explicit CoreSlidePlayback(Core* core) : m_core(core) {}

  int32_t GetNarrationState() const override {
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player != nullptr ? player->GetState() : 0;
  }
  void RequireSupplementalFile(const std::string& fileName) override {
    if (NarrationPlayer* player = m_core->GetNarrationPlayer()) player->RequireSupplementalFile(fileName);
  }

  int32_t GetPresentationState() const override {
    const PresentationManager* presentations = m_core->GetPresentationManager();
    return presentations != nullptr ? presentations->GetState() : 0;
  }
  // Builds a new list on each call, in the presentation's own order, with the format turned into a
  // plain int. Without a presentation manager the list is empty.
  std::vector<PresentedFile> GetPresentationFiles() const override {
    const PresentationManager* presentations = m_core->GetPresentationManager();
    if (presentations == nullptr) return {};
    std::vector<PresentedFile> files;
    for (const PresentationFile::SupplementaryFile& file : presentations->GetCurrentPresentation().files) {
      files.push_back({file.name, static_cast<int>(file.format), file.file});
    }
    return files;
  }
  // Slides follow a learning module while one of its exercises is in
  // progress, whether a presentation or the host started it.
  bool HasExercises() const override {
    const LearningModuleState* modules = m_core->GetLearningModuleState();
    return modules != nullptr && modules->HasExercises();
  }

  // The menu takes exactly three texts and three actions, paired by index, while the lists may
  // have any length. Missing places are filled with empty texts and empty actions, and entries
  // after the third are ignored: two options leave the third text empty. Without a menu machine no
  // prompt appears and no action is called from here.
  void ShowPrompt(const std::string& message, const std::string& title, const std::vector<std::string>& options,
                  const std::vector<PromptAction>& actions) override {
    MenuStateMachine* machine = m_core->GetMenuStateMachine();
    if (machine == nullptr) return;
    const auto text = [&options](size_t i) { return i < options.size() ? options[i] : std::string(); };
    const auto action = [&actions](size_t i) { return i < actions.size() ? actions[i] : PromptAction(); };
    machine->ShowPrompt(message, title, text(0), text(1), text(2), action(0), action(1), action(2), nullptr);
  }
  // Only raises the reload flag, so repeated calls before the preview handles it ask for the same
  // one reload.
  void MarkPreviewDirty() override {
    if (Preview* preview = m_core->GetSupplementalFilePreview()) preview->SetReloadRequested(true);
  }

 private:
  Core* m_core;
};

}  // namespace

// The core must not be null: the adapters store it unchecked and use it at their first call.
SlideServices CoreSlideServices(Core* core) {
  SlideServices services;
  services.video = std::make_unique<CoreSlideVideo>(core);
  services.room = std::make_unique<CoreSlideRoom>(core);
  services.screen = std::make_unique<CoreSlideScreen>(core);
  services.playback = std::make_unique<CoreSlidePlayback>(core);
  return services;
}
