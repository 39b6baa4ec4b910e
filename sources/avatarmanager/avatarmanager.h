#pragma once
// AvatarManager: shows every user of a shared room, and a replayed
// narration's narrator (user slot 0), as a personal glTF avatar (a GLB file
// made by an outside avatar service), fetched from the URL the user chose,
// cached in "avatars" under LocalAppData, loaded on a private task pool,
// uploaded to GL and drawn with morph targets for a talking mouth, blinking
// eyes and an emotion.
//
// Cache names: the URL's last path part up to and including its last '.',
// the version, ".glb" (".../abc.glb", 3 -> "abc.3.glb"). The local user's
// model comes from the settings "avatarGlbURL" and "avatarGlbVersion" and is
// filed as "avatar"; other users' from the URL and version each publishes
// in the world state, filed under their cache names, so users with one
// model share one copy.
//
// Outside input is not trusted: only https URLs are fetched, a reply larger
// than the setting "avatarMaxDownloadBytes" is refused, a cache name that
// would hold a path separator or ".." is refused, every model is checked
// (ValidateModel) before anything of it reaches GL, and a local model that
// fails to load is downloaded again at most once per URL and version.
//
// It is also the GUI3DView of the menus' avatar mirror: lent to a panel, it
// draws the local user's avatar as the user would see it in a mirror, its
// mouth following the panel's voice level and its face the setting
// "avatarEmotion".
//
// Threads: construction, Update, Draw and the GL work on the render thread;
// loads and remote downloads on the private pool, where a load writes only
// the model it was given. DownloadAvatar blocks its caller (10 ms polls).
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqgui/gui3dview.h"

class Core;
class TaskManager;
namespace NQ {
class Camera;
class Shader;
}  // namespace NQ
namespace tinygltf {
class Model;
}

namespace Avatar {
// Carried per user in the world state; values above 5 draw like 0.
enum Emotion : int { Neutral = 0, Happy = 1, Sad = 2, Angry = 3, Party = 4, EyesClosed = 5 };
}  // namespace Avatar

class AvatarManager : public GUI3DView {
 public:
  // The head's morph targets for one emotion: indices into the head's
  // targets and their weights (w0 is scaled by the mouth, w1 replaced by
  // the blink when `blinks`).
  struct EmotionTargets {
    std::array<int, 4> indices;
    glm::vec4 weights;
    bool blinks;
  };

  explicit AvatarManager(Core* core);
  ~AvatarManager() override;
  AvatarManager(const AvatarManager&) = delete;
  AvatarManager& operator=(const AvatarManager&) = delete;

  // Queues a load of `slot`'s model from the cache (slot -1: the local
  // user's, the file name is then ignored).
  void AddModel(int slot, const std::string& fileName = "");
  // Downloads and caches a model; for the local user (not remote) also
  // moves the settings on to it and loads it. False when the download
  // failed or was refused; nothing changes then.
  bool DownloadAvatar(const std::string& url, int version = 0, int slot = -1, bool remote = false);
  // Deletes the local user's cached file and clears its settings.
  void DeleteAvatar();
  void Update(float seconds);
  void Draw(const NQ::Camera& camera, int slot, const glm::mat4& transform, float mouth,
            Avatar::Emotion emotion);
  // The local user's avatar mirrored on a menu panel, seen by the preview
  // camera; `panel` takes the preview's clip space to the panel. Draws
  // nothing while the local model is not loaded.
  void DrawOnMenu(const glm::mat4& panel);
  void DrawView(const glm::mat4& panel) override { DrawOnMenu(panel); }
  bool HasUserAvatar(int slot) const;
  // The mouth of the menu's avatar: the panel's voice level.
  void SetMouthOpenOnMenu(float mouth) { SetLevel(mouth); }

  // Pure helpers, public for the tests.
  // The cache name, or "" when the URL's last part cannot make a safe one.
  static std::string CacheName(const std::string& url, int version);
  // The version after `stored` for a new download of the same URL.
  static int NextVersion(int stored, int requested);
  static EmotionTargets TargetsFor(Avatar::Emotion emotion, bool tagged20);
  // The blink weight for a timer of `seconds` left.
  static float BlinkWeight(float seconds);
  // Whether every index and byte range the drawing and upload would follow
  // stays inside the model; `error` names the first that does not.
  static bool ValidateModel(const tinygltf::Model& model, std::string& error);

 private:
  struct GpuModel;
  struct Load;

  void StartLoad(int slot, const std::string& fileName);
  void FinishLoad(const std::shared_ptr<Load>& load);
  // GL buffers and textures of a model, at its first draw.
  void Upload(GpuModel& gpu);
  bool EnsureProgram();
  void ServeOtherUsers();
  bool IsNarrationReplaying() const;
  float NextBlinkWait();
  void DrawModel(const GpuModel& model, const glm::mat4& transform);
  void DrawNode(const GpuModel& model, int node, const glm::mat4& parent, int depth);
  void DrawMesh(const GpuModel& model, int mesh, const glm::mat4& world);
  void BindAttribute(const GpuModel& model, int accessor, int location);
  // Whether a failed local load may download the model again.
  bool MayDownloadAgain(const std::string& cacheName);

  Core* m_core;
  std::unique_ptr<TaskManager> m_pool;
  NQ::Shader* m_program = nullptr;
  bool m_programTried = false;
  unsigned m_vertexArray = 0;
  std::map<std::string, int> m_attributes;
  std::map<std::string, std::unique_ptr<GpuModel>> m_models;
  std::array<std::string, 32> m_slotNames;
  std::map<int, float> m_blinkTimers;
  uint32_t m_downloading = 0;
  uint32_t m_loading = 0;
  // Failed downloads per cache name of other users' models.
  std::map<std::string, int> m_failedDownloads;

  // The draw in progress.
  int m_drawSlot = -1;
  float m_mouthLevel = 0.0f;
  EmotionTargets m_targets{};
  int m_deferredMesh = -1;
  glm::mat4 m_deferredWorld{1.0f};

  std::mutex m_redownloadMutex;
  std::set<std::string> m_redownloaded;  // guarded by m_redownloadMutex
  // Orders the changes of the local avatar's URL and version: a download
  // records its file only if nothing changed them while it was fetched, so
  // an avatar deleted meanwhile stays deleted.
  std::mutex m_localMutex;
};
