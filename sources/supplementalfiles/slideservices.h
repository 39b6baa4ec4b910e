#pragma once
// What the supplemental file manager asks of the services around it, each
// behind a small interface whose own operations are the null behaviour: no
// video decoder, no room, no TV, nothing playing. The manager's Core gives
// it the MP4 decoder, the room client, the world state's shared image, the
// room's TV, the menus' prompt, the narration and presentation players and
// the learning module (coreslideservices.h) and its supplemental files'
// preview. Tests hand in doubles.
//
// Threads: the render thread, like the manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

// The core's MP4 decoder, which draws its frames onto the room's TV.
class SlideVideo {
 public:
  virtual ~SlideVideo() = default;
  virtual void Open(const std::string& file) {}
  virtual void Play() {}
  virtual void Close() {}
};

// The multiplayer client and the shared supplemental image of the world
// state (as last received from the room or replayed from a narration).
class SlideRoom {
 public:
  // The client states the manager tells apart.
  static constexpr int32_t kConnected = 2;
  static constexpr int32_t kRecording = 3;

  virtual ~SlideRoom() = default;
  virtual int32_t GetState() const { return 0; }
  bool IsActive() const { return GetState() == kConnected || GetState() == kRecording; }
  // Shares `name` with the room or the recording, with the image's bytes
  // (an empty handle for none).
  virtual void UpdateSupplementalImage(const std::string& name, NQ::FileHandle data) {}
  virtual std::string GetSharedName() const { return ""; }
  virtual NQ::FileHandle GetSharedData() const { return NQ::FileHandle(); }
};

// The room's TV.
class SlideScreen {
 public:
  virtual ~SlideScreen() = default;
  // `keep`: the image the TV returns to after a capture.
  virtual void DisplayRaster(const Raster& picture, bool keep) {}
  // 0 switches the TV off.
  virtual void SetDisplayState(int32_t state) {}
};

// The narration and presentation players, the learning module, the menus'
// prompts and the podium's preview.
class SlidePlayback {
 public:
  // One file a presentation carries, by its name.
  struct PresentedFile {
    std::string name;
    int format = 0;
    NQ::FileHandle file;
  };
  // A prompt option's action; an empty one hides the option's button.
  using PromptAction = std::function<void()>;

  virtual ~SlidePlayback() = default;
  // 2 playing, 3 paused.
  virtual int32_t GetNarrationState() const { return 0; }
  // Tells a recording narration which supplemental file it shows.
  virtual void RequireSupplementalFile(const std::string& fileName) {}
  // 1 while a presentation plays; 2 while it shows its images otherwise.
  virtual int32_t GetPresentationState() const { return 0; }
  virtual std::vector<PresentedFile> GetPresentationFiles() const { return {}; }
  virtual bool HasExercises() const { return false; }
  virtual void ShowPrompt(const std::string& message, const std::string& title,
                          const std::vector<std::string>& options, const std::vector<PromptAction>& actions) {}
  // The supplemental files' preview rebuilds from the changed list.
  virtual void MarkPreviewDirty() {}
};

struct SlideServices {
  std::unique_ptr<SlideVideo> video = std::make_unique<SlideVideo>();
  std::unique_ptr<SlideRoom> room = std::make_unique<SlideRoom>();
  std::unique_ptr<SlideScreen> screen = std::make_unique<SlideScreen>();
  std::unique_ptr<SlidePlayback> playback = std::make_unique<SlidePlayback>();
};
