/*
 * Loads user avatars from a local cache of binary glTF files, fetches missing ones, and draws them
 * with blinking and mouth movement. Pool workers read, parse and download; their completions
 * record the results in the slot and model maps, which have no lock and are also used by the
 * update and draw calls. The update starts work for other users' slots, and slot -1 stands for the
 * local user. A parsed model gets its GL buffers and textures at its first draw, so drawing and
 * destruction need the GL context.
 */
#include "avatarmanager/avatarmanager.h"

#include <epoxy/gl.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string_view>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqrender/renderstats.h"
#include "online/webservice.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"

namespace {

using R = StateSync::GlobalStateRecord;

constexpr const char* kCacheFolder = "avatars";
// The key of the local user's model in m_models, whatever file it came from. A newly loaded
// version thus replaces the one before; other users' models are kept under their cache names.
constexpr const char* kLocalModel = "avatar";
constexpr const char* kQuery =
    "useHands=false&morphTargets=mouthOpen,mouthSmile,eyesClosed,mouthShrugLower,browInnerUp,"
    "browOuterUpLeft,browOuterUpRight";
constexpr int kPoolWorkers = 2;
constexpr int kMaxNodeDepth = 64;
// Failed downloads of one model after which no user's model of that name
// is fetched again in this run.
constexpr int kMaxRemoteAttempts = 3;
// Units of the base-colour and the normal texture while a mesh is drawn; DrawMesh unbinds both
// afterwards.
constexpr int kTextureUnit = 10;
constexpr int kNormalTextureUnit = 11;

std::string CachePath(const std::string& name) { return std::string(kCacheFolder) + "/" + name; }

// A model from outside reads nothing but its own bytes: every file access
// the loader would make for an external URI is refused.
bool NoFileExists(const std::string&, void*) { return false; }
std::string NoExpand(const std::string& path, void*) { return path; }
bool NoRead(std::vector<unsigned char>*, std::string* error, const std::string&, void*) {
  if (error) *error += "external files are not read\n";
  return false;
}
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// An empty result stands alike for a file that is missing, empty or could not be read in full, so
// the caller has one case to handle.
std::vector<unsigned char> ReadCached(const std::string& name) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(CachePath(name), NQ::IFile::FILE_READ,
                                                 NQ::Location::LocalAppData);
  std::vector<unsigned char> bytes;
  if (!file.Valid()) return bytes;
  bytes.resize(file.GetSize());
  if (!bytes.empty() && !file.Read(reinterpret_cast<char*>(bytes.data()), bytes.size())) bytes.clear();
  return bytes;
}

// Written beside its name and renamed there once stored whole, so that a
// cut model is never cached; false (logged) when it cannot be.
bool WriteCached(const std::string& name, const std::vector<char>& bytes) {
  const boost::filesystem::path file = NQ::FileSystem::GetAbsolutePath(CachePath(name), NQ::Location::LocalAppData);
  NQ::Storage& storage = NQ::Storage::Current();
  if (storage.CreateFolders(file.parent_path()) &&
      storage.WriteBesideAndReplace(file.string() + ".part", file, std::string_view(bytes.data(), bytes.size()))) {
    return true;
  }
  LOG_WARNING("Avatar %s could not be cached: %s", name.c_str(), NQ::Storage::LastFailureText().c_str());
  return false;
}

// A node gives either a full matrix or separate parts. glTF and glm both store matrices by column,
// so the 16 numbers are copied in order. Absent parts stay the identity.
glm::mat4 LocalMatrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    glm::mat4 m(1.0f);
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[i]);
    return m;
  }
  glm::mat4 t(1.0f), r(1.0f), s(1.0f);
  if (node.translation.size() == 3) {
    t = glm::translate(glm::mat4(1.0f), glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
  }
  if (node.rotation.size() == 4) {
    // glm's constructor takes w first, while glTF stores x, y, z, w: hence index 3 before 0, 1 and
    // 2.
    r = glm::mat4_cast(glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                 static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
  }
  if (node.scale.size() == 3) {
    s = glm::scale(glm::mat4(1.0f), glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
  }
  // Scale acts first, then rotation, then translation, as glTF prescribes: with scale 2 and
  // translation (1, 0, 0), the point (1, 0, 0) lands at (3, 0, 0).
  return t * r * s;
}

// The material's base-colour factor; glTF's default material (white) for
// a primitive without one, or a factor that is not four numbers.
glm::vec4 BaseColour(const tinygltf::Material* material) {
  if (material == nullptr || material->pbrMetallicRoughness.baseColorFactor.size() != 4) return glm::vec4(1.0f);
  const std::vector<double>& factor = material->pbrMetallicRoughness.baseColorFactor;
  return glm::vec4(factor[0], factor[1], factor[2], factor[3]);
}

}  // namespace

// A model and what it has in GL, uploaded at its first draw.
struct AvatarManager::GpuModel {
  // Shared with the Load that parsed it. The model stays in memory after the upload, because each
  // draw walks its nodes, accessors and materials again.
  std::shared_ptr<tinygltf::Model> model;
  bool tagged20 = false;
  bool uploaded = false;
  std::map<int, GLuint> buffers;        // by buffer view
  std::map<int, GLuint> sparseBuffers;  // by accessor, for sparse data without a view
  // In the order of the model's textures, so that a material's texture index is also the index
  // here.
  std::vector<GLuint> textures;
  // Runs when a model is replaced in m_models as well as at the end, so both need the GL context.
  // A model that was never drawn has nothing to delete.
  ~GpuModel() {
    for (const auto& [view, buffer] : buffers) glDeleteBuffers(1, &buffer);
    for (const auto& [accessor, buffer] : sparseBuffers) glDeleteBuffers(1, &buffer);
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  }
};

// One load from the cache, filled on a pool worker.
struct AvatarManager::Load {
  // `slot` and `fileName` are set before the task starts; the worker fills the rest, and the
  // completion reads it. The task and its completion share ownership.
  int slot = -1;
  std::string fileName;
  std::string name;
  std::shared_ptr<tinygltf::Model> model = std::make_shared<tinygltf::Model>();
  bool ok = false;
};

AvatarManager::AvatarManager(Core* core) : m_core(core), m_pool(std::make_unique<TaskManager>()) {
  m_pool->Start(kPoolWorkers);
  m_blinkTimers[-1] = NextBlinkWait();
}

AvatarManager::~AvatarManager() {
  // Loads still running write only their own models; they finish first.
  m_pool->Stop();
  // Cleared here rather than with the members, so that the models' GL objects go together with the
  // vertex array. That one is 0 if no avatar was ever drawn.
  m_models.clear();
  if (m_vertexArray != 0) glDeleteVertexArrays(1, &m_vertexArray);
}

// Between 5 and 15 seconds, drawn anew each time so that avatars do not blink in step. Each thread
// has its own generator, so no lock is needed.
float AvatarManager::NextBlinkWait() {
  static thread_local std::mt19937 random(std::random_device{}());
  return 5.0f + 10.0f * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

// True only once a model has been loaded: a slot gets its name when its model is in m_models or is
// being put there, not when the download or load begins.
bool AvatarManager::HasUserAvatar(int slot) const {
  if (slot == -1) return m_models.count(kLocalModel) != 0;
  return slot >= 0 && slot < 32 && !m_slotNames[static_cast<size_t>(slot)].empty();
}

void AvatarManager::AddModel(int slot, const std::string& fileName) { StartLoad(slot, fileName); }

void AvatarManager::StartLoad(int slot, const std::string& fileName) {
  auto load = std::make_shared<Load>();
  load->slot = slot;
  load->fileName = fileName;
  // Runs on a worker, so it writes only to `load`, takes the local avatar's name from the settings
  // rather than the argument, and leaves the maps to FinishLoad.
  auto* task = new TaskManager::Task([this, load] {
    std::string name = load->fileName;
    std::string url;
    if (load->slot == -1) {
      url = ConfigManager::GetStringVariable("avatarGlbURL");
      name = url.empty() ? "" : CacheName(url, ConfigManager::GetIntVariable("avatarGlbVersion"));
      load->name = kLocalModel;
    } else {
      load->name = name;
    }
    std::string warning = url.empty() && load->slot == -1 ? "No avatar URL" : "";
    std::string error;
    // A name with a slash or backslash is not opened, which keeps the path within the cache
    // folder. Such a load ends with `ok` false, as does one with an empty name.
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos) {
      const std::vector<unsigned char> bytes = ReadCached(name);
      tinygltf::TinyGLTF loader;
      loader.SetFsCallbacks({NoFileExists, NoExpand, NoRead, NoWrite, nullptr});
      if (!bytes.empty() &&
          loader.LoadBinaryFromMemory(load->model.get(), &error, &warning, bytes.data(),
                                      static_cast<unsigned int>(bytes.size()))) {
        // Drawing indexes nodes, accessors and views without checking them, so a model counts as
        // loaded only when it passes here as well as in the parser.
        load->ok = ValidateModel(*load->model, error);
      } else if (bytes.empty() && error.empty()) {
        error = "No cached avatar " + name;
      }
    }
    if (!warning.empty()) Log(0, "Warn: %s\n", warning.c_str());
    if (!error.empty()) Log(0, "Err: %s\n", error.c_str());
    // A local avatar that is missing, unreadable or invalid is fetched again, provided the setting
    // still names the same URL. MayDownloadAgain stands last because asking it uses up the one
    // attempt for that name.
    if (!load->ok && load->slot == -1 && !url.empty() && url == ConfigManager::GetStringVariable("avatarGlbURL") &&
        MayDownloadAgain(name)) {
      DownloadAvatar(url, -1, -1, false);
    }
  });
  task->SetCompletion([this, load] { FinishLoad(load); });
  m_pool->AddTask(task);
}

// True the first time a name is asked about and false afterwards, since inserting a name already
// in the set reports no insertion. Workers call it, hence the lock.
bool AvatarManager::MayDownloadAgain(const std::string& cacheName) {
  std::lock_guard<std::mutex> lock(m_redownloadMutex);
  return m_redownloaded.insert(cacheName).second;
}

// Completes a load from StartLoad. It changes m_loading, m_slotNames and m_models without a lock
// and may delete a replaced model's GL objects, so it must run on the thread that updates and
// draws.
void AvatarManager::FinishLoad(const std::shared_ptr<Load>& load) {
  // Cleared on failure too; otherwise ServeOtherUsers would pass over this slot from then on. For
  // slot 5 this clears bit 5, 0x20.
  if (load->slot >= 0 && load->slot < 32) m_loading &= ~(1u << load->slot);
  if (!load->ok) {
    Log(0, "Failed to load the avatar.\n");
    return;
  }
  if (load->slot >= 0 && load->slot < 32) m_slotNames[static_cast<size_t>(load->slot)] = load->fileName;
  auto gpu = std::make_unique<GpuModel>();
  const auto& primitives = load->model->meshes.empty() ? std::vector<tinygltf::Primitive>()
                                                       : load->model->meshes[0].primitives;
  // Seven is the number of morph targets that kQuery asks for. TargetsFor is told whether the
  // model has exactly that many, as the target indices are chosen by it.
  gpu->tagged20 = !primitives.empty() && primitives[0].targets.size() == 7;
  gpu->model = load->model;
  m_models[load->name] = std::move(gpu);
}

// Blocks until the reply is there, so it belongs on a worker. With `remote` it only fills the
// cache, and a later ServeOtherUsers finds the file; otherwise it also changes the settings and
// starts the load.
bool AvatarManager::DownloadAvatar(const std::string& url, int version, int slot, bool remote) {
  if (url.rfind("https://", 0) != 0) {
    LOG_WARNING("Avatar not downloaded: only https URLs are fetched");
    return false;
  }
  // Remembered from before the request, to be compared after it: the settings may change during
  // the wait.
  const std::string storedUrl = ConfigManager::GetStringVariable("avatarGlbURL");
  const int storedVersion = ConfigManager::GetIntVariable("avatarGlbVersion");
  // Another user's version comes with that user's URL. For the local user, fetching the stored URL
  // again goes through NextVersion, while a different URL starts at 0.
  const int newVersion = remote ? version : (url == storedUrl ? NextVersion(storedVersion, version) : 0);
  const std::string name = CacheName(url, newVersion);
  if (name.empty()) {
    LOG_WARNING("Avatar not downloaded: its URL gives no safe cache name");
    return false;
  }
  struct Reply {
    std::atomic<bool> done{false};
    bool ok = false;
    std::vector<char> body;
  };
  // Held by both the callback and this call. `done` is the only atomic member and is set last, so
  // once the wait below sees it, `ok` and `body` are complete and can be read without a lock.
  auto reply = std::make_shared<Reply>();
  // A negative setting counts as 0, and with a limit of 0 every reply with content is refused.
  const size_t limit = static_cast<size_t>(std::max(ConfigManager::GetIntVariable("avatarMaxDownloadBytes"), 0));
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(url);
  request.SetData(kQuery);
  request.SetCallback([reply, limit](WebUtils::UrlResponsePtr response) {
    if (response && response->IsSucceeded() && response->GetStatusCode() < 400) {
      const char* data = nullptr;
      size_t size = 0;
      response->GetData(&data, &size);
      if (size > limit) {
        LOG_WARNING("Avatar of %zu bytes refused; at most %zu", size, limit);
      } else if (data && size > 0) {
        reply->body.assign(data, data + size);
        reply->ok = true;
      }
    }
    reply->done = true;
  });
  WebUtils::Service::GetInstance().AddRequest(request);
  while (!reply->done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!reply->ok) return false;

  // Another user's model changes no setting, so it needs neither the lock nor the comparison
  // below.
  if (remote) return WriteCached(name, reply->body);
  {
    // Held from the comparison to the last setting, so that DeleteAvatar or a second download
    // cannot come between them. The request itself ran without it, and it is released before the
    // load is queued.
    std::lock_guard<std::mutex> lock(m_localMutex);
    if (ConfigManager::GetStringVariable("avatarGlbURL") != storedUrl ||
        ConfigManager::GetIntVariable("avatarGlbVersion") != storedVersion) {
      LOG_WARNING("Avatar download of %s dropped: the avatar changed while it was fetched", name.c_str());
      return false;
    }
    // The cached model goes only once its successor is stored.
    if (!WriteCached(name, reply->body)) return false;
    const std::string oldName = CacheName(storedUrl, storedVersion);
    // Deletes the old file only if its name differs: with an equal name, the file just written
    // would be the one removed.
    if (!oldName.empty() && oldName != name) NQ::FileSystem::Delete(CachePath(oldName), NQ::Location::LocalAppData);
    if (url != storedUrl) ConfigManager::SetStringVariable("avatarGlbURL", url);
    if (newVersion != storedVersion) ConfigManager::SetIntVariable("avatarGlbVersion", newVersion);
  }
  // The file name stays empty because a load for slot -1 works it out from the settings stored
  // above.
  AddModel(slot, "");
  return true;
}

// Takes the same lock as the end of DownloadAvatar. A download that remembered the URL removed
// here finds the setting changed and drops its result, so it does not bring the avatar back.
void AvatarManager::DeleteAvatar() {
  std::lock_guard<std::mutex> lock(m_localMutex);
  const std::string name = CacheName(ConfigManager::GetStringVariable("avatarGlbURL"),
                                     ConfigManager::GetIntVariable("avatarGlbVersion"));
  if (!name.empty()) NQ::FileSystem::Delete(CachePath(name), NQ::Location::LocalAppData);
  ConfigManager::SetStringVariable("avatarGlbURL", "");
  ConfigManager::SetIntVariable("avatarGlbVersion", 0);
}

void AvatarManager::Update(float seconds) {
  // Comes before ServeOtherUsers, so that slots whose work has been completed by then are looked
  // at again in the same update.
  m_pool->Update();
  // A timer that falls below zero keeps that value until the next update, which draws a new wait:
  // 0.010 less 0.016 gives -0.006 for one update, then 5 to 15 seconds.
  for (auto& [slot, timer] : m_blinkTimers) timer = timer >= 0.0f ? timer - seconds : NextBlinkWait();
  ServeOtherUsers();
}

void AvatarManager::ServeOtherUsers() {
  MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
  StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
  // A room's users, and a replayed narration's narrator (slot 0), whose
  // world state the player applies outside a room too.
  const int self = client != nullptr ? client->GetUserId() : -1;
  if (!client || !world || (self <= 0 && !IsNarrationReplaying()) || !world->GlobalBytes()) return;
  std::vector<std::string> urls;
  world->GetStateBuffer().ReadSection(StateBuffer::UserAvatarURLs, urls);
  // One entry for each of the 32 slots, however many the section held; the added ones are empty
  // and are skipped below.
  urls.resize(32);
  // Slot 0 is let through below without being marked as occupied, so an empty URL is what ends its
  // avatar.
  if (urls[0].empty()) m_slotNames[0].clear();
  const uint32_t occupied = client->GetClientSlots();
  for (int i = 0; i < 32; ++i) {
    const uint32_t bit = 1u << i;
    // A slot is passed over when it is the user's own, has no URL, is unoccupied (slot 0 excepted)
    // or already has a download or load running. The last keeps each update from starting the same
    // work again.
    if ((self > 0 && i == self) || urls[i].empty() || (i != 0 && (occupied & bit) == 0) ||
        ((m_downloading | m_loading) & bit) != 0) {
      continue;
    }
    const int version = world->GetField<uint8_t>(R::UserAvatarVersions + static_cast<size_t>(i));
    const std::string name = CacheName(urls[i], version);
    // Looking up an unknown name creates its count at 0. Failures are counted by cache name, so a
    // new URL or version that gives another name starts afresh.
    if (name.empty() || m_failedDownloads[name] >= kMaxRemoteAttempts) continue;
    if (NQ::FileSystem::IsFile(CachePath(name), NQ::Location::LocalAppData)) {
      if (m_slotNames[i] == name) continue;
      // Users with the same model share one entry: only the slot's name changes, and nothing is
      // read or uploaded again. Until then the slot keeps drawing its earlier model.
      if (m_models.count(name) != 0) {
        m_slotNames[i] = name;
      } else {
        m_loading |= bit;
        AddModel(i, name);
      }
      continue;
    }
    // Set before the task is queued and cleared in its completion, whatever the outcome. The model
    // is not loaded there: a following pass finds the file in the cache and takes the branch
    // above.
    m_downloading |= bit;
    // Carries the result from the worker to the completion; both own it, as this function has
    // returned by then.
    auto ok = std::make_shared<bool>(false);
    auto* task = new TaskManager::Task(
        [this, url = urls[i], version, i, ok] { *ok = DownloadAvatar(url, version, i, true); });
    task->SetCompletion([this, bit, name, ok] {
      m_downloading &= ~bit;
      if (!*ok) ++m_failedDownloads[name];
    });
    m_pool->AddTask(task);
  }
}

// A paused replay counts too, so the narrator's avatar does not lose its service during a pause.
bool AvatarManager::IsNarrationReplaying() const {
  const NarrationPlayer* player = m_core != nullptr ? m_core->GetNarrationPlayer() : nullptr;
  const int state = player != nullptr ? player->GetState() : NarrationPlayer::Idle;
  return state == NarrationPlayer::Playing || state == NarrationPlayer::Paused;
}

bool AvatarManager::EnsureProgram() {
  // The shaders are tried once per run: after a failure each later draw returns here without
  // building them or logging again.
  if (m_programTried) return m_program != nullptr;
  m_programTried = true;
  m_program = NQ::ShaderManager::GetInstance().GetShader("Avatar.fs", "Avatar.vs", "");
  if (!m_program || !m_program->IsLinked()) {
    LOG_ERROR("Avatar shaders did not build; avatars are not drawn");
    m_program = nullptr;
    return false;
  }
  const GLuint program = m_program->GetProgramId();
  const std::pair<const char*, const char*> names[] = {
      {"POSITION", "a_pos"},      {"NORMAL", "a_normal"},     {"TEXCOORD_0", "a_uv"},
      {"TARGET_0", "a_target0"},  {"TARGET_1", "a_target1"},  {"TARGET_2", "a_target2"},
      {"TARGET_3", "a_target3"}};
  // Maps glTF attribute names to shader inputs. A location of -1, which GL gives for an input the
  // shader does not use, is kept and makes DrawMesh skip that attribute.
  for (const auto& [gltf, attribute] : names) m_attributes[gltf] = glGetAttribLocation(program, attribute);
  glGenVertexArrays(1, &m_vertexArray);
  return true;
}

// Makes the GL objects for a whole model, once. Each buffer holds just its view's bytes, so later
// draws use the accessor's own offset without adding the view's.
void AvatarManager::Upload(GpuModel& gpu) {
  gpu.uploaded = true;
  const tinygltf::Model& model = *gpu.model;
  // Sparse accessors write their values over a copy of their view.
  std::map<int, std::vector<int>> sparseByView;
  for (size_t i = 0; i < model.accessors.size(); ++i) {
    // Accessors without a view are gathered under -1; they have no base data and get buffers of
    // their own further down.
    if (model.accessors[i].sparse.isSparse) sparseByView[model.accessors[i].bufferView].push_back(static_cast<int>(i));
  }
  // Overwrites single elements of `target`, which must already hold the base data or zeros. With
  // stride 12, a sparse index of 5 writes its element at byte 60.
  auto applySparse = [&model](const tinygltf::Accessor& accessor, uint8_t* target, size_t stride) {
    const auto& sparse = accessor.sparse;
    const size_t element = static_cast<size_t>(tinygltf::GetNumComponentsInType(accessor.type)) *
                           tinygltf::GetComponentSizeInBytes(accessor.componentType);
    const tinygltf::BufferView& indexView = model.bufferViews[sparse.indices.bufferView];
    const tinygltf::BufferView& valueView = model.bufferViews[sparse.values.bufferView];
    const uint8_t* indices = model.buffers[indexView.buffer].data.data() + indexView.byteOffset + sparse.indices.byteOffset;
    const uint8_t* values = model.buffers[valueView.buffer].data.data() + valueView.byteOffset + sparse.values.byteOffset;
    const size_t indexBytes = tinygltf::GetComponentSizeInBytes(sparse.indices.componentType);
    for (int k = 0; k < sparse.count; ++k) {
      uint32_t index = 0;
      // Indices are 1, 2 or 4 bytes wide. Copying into the low bytes of a zeroed integer widens
      // them, which relies on a little-endian machine.
      std::memcpy(&index, indices + static_cast<size_t>(k) * indexBytes, indexBytes);
      std::memcpy(target + index * stride, values + static_cast<size_t>(k) * element, element);
    }
  };
  for (size_t i = 0; i < model.bufferViews.size(); ++i) {
    const tinygltf::BufferView& view = model.bufferViews[i];
    std::vector<uint8_t> bytes(model.buffers[view.buffer].data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset),
                               model.buffers[view.buffer].data.begin() +
                                   static_cast<std::ptrdiff_t>(view.byteOffset + view.byteLength));
    // The changes go into the copy, not the model's own buffer, and must be made before the bytes
    // are handed to GL.
    for (int accessorIndex : sparseByView[static_cast<int>(i)]) {
      const tinygltf::Accessor& accessor = model.accessors[accessorIndex];
      const int stride = accessor.ByteStride(view);
      applySparse(accessor, bytes.data() + accessor.byteOffset, static_cast<size_t>(stride));
    }
    const GLenum target = view.target != 0 ? static_cast<GLenum>(view.target) : GL_ARRAY_BUFFER;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    gpu.buffers[static_cast<int>(i)] = buffer;
  }
  for (int accessorIndex : sparseByView[-1]) {
    const tinygltf::Accessor& accessor = model.accessors[accessorIndex];
    // Elements that the sparse data does not name stay zero. The 12 bytes are three floats, the
    // same stride that BindAttribute assumes for these buffers.
    std::vector<uint8_t> bytes(accessor.count * 12, 0);
    applySparse(accessor, bytes.data(), 12);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gpu.sparseBuffers[accessorIndex] = buffer;
  }
  for (const tinygltf::Texture& texture : model.textures) {
    const tinygltf::Image& image = model.images[static_cast<size_t>(texture.source)];
    const GLenum formats[] = {GL_RED, GL_RED, GL_RG, GL_RGB, GL_RGBA};
    // Indexed by the number of channels: 3 gives GL_RGB. The clamp keeps an odd count inside the
    // table, so entry 0 is only a filler.
    const GLenum format = formats[std::clamp(image.component, 1, 4)];
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);
    glBindTexture(GL_TEXTURE_2D, name);
    // No mipmaps are made, and GL's default minifying filter would need them, leaving the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Rows are packed without padding. An RGB row 5 pixels wide has 15 bytes, but GL's default
    // alignment of 4 would step 16 and slant the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, format,
                 image.bits == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, image.image.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    gpu.textures.push_back(name);
  }
}

void AvatarManager::Draw(const NQ::Camera& camera, int slot, const glm::mat4& transform, float mouth,
                         Avatar::Emotion emotion) {
  m_drawSlot = slot;
  // Doubled, so that half volume already opens the mouth fully: 0.3 gives 0.6, and 0.5 or more
  // gives 1.
  m_mouthLevel = std::clamp(2.0f * mouth, 0.0f, 1.0f);
  const std::string name = slot == -1 ? std::string(kLocalModel)
                                      : (slot >= 0 && slot < 32 ? m_slotNames[static_cast<size_t>(slot)] : "");
  // An empty slot or one out of range gives an empty name, which finds no model because no load
  // with an empty name succeeds. The shaders are therefore not built before there is something to
  // draw.
  const auto it = m_models.find(name);
  if (it == m_models.end() || !EnsureProgram()) return;
  GpuModel& gpu = *it->second;
  if (!gpu.uploaded) Upload(gpu);
  // Set for this avatar before DrawModel, because DrawMesh reads m_targets and m_mouthLevel as
  // members.
  m_targets = TargetsFor(emotion, gpu.tagged20);
  if (m_targets.blinks) {
    const auto timer = m_blinkTimers.find(slot);
    if (timer == m_blinkTimers.end()) {
      // The first draw of a slot only starts its timer, leaving the weight from TargetsFor; later
      // draws take the eyelid weight from the time left.
      m_blinkTimers[slot] = NextBlinkWait();
    } else {
      m_targets.weights.y = BlinkWeight(timer->second);
    }
  }
  const GLuint program = m_program->GetProgramId();
  glUseProgram(program);
  const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
  glUniformMatrix4fv(glGetUniformLocation(program, "u_VP"), 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3fv(glGetUniformLocation(program, "u_eyePosition"), 1, glm::value_ptr(camera.GetPosition()));
  // Off for the avatar's own drawing. It is switched on again at the end whatever it was before,
  // so callers get it enabled.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glBindVertexArray(m_vertexArray);
  DrawModel(gpu, transform);
  glBindVertexArray(0);
  glEnable(GL_FRAMEBUFFER_SRGB);
}

// Shows the local user's model in the menu by way of the ordinary Draw, with the emotion read from
// the settings at each call.
void AvatarManager::DrawOnMenu(const glm::mat4& panel) {
  FramePreview(panel);
  const auto emotion = static_cast<Avatar::Emotion>(ConfigManager::GetIntVariable("avatarEmotion"));
  Draw(GetPreviewCamera(), -1, MirrorModel() * GetPlacement(), GetLevel(), emotion);
}

void AvatarManager::DrawModel(const GpuModel& gpu, const glm::mat4& transform) {
  const tinygltf::Model& model = *gpu.model;
  const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
  // Turned to face the viewer and lowered to stand on the floor.
  glm::mat4 root(1.0f);
  // Negating x and z is a half turn about the vertical axis, so triangles keep their winding. A
  // point (1, 2, 3) goes to (-1, 1.352, -3).
  root[0][0] = -1.0f;
  root[2][2] = -1.0f;
  root[3] = glm::vec4(0.0f, -0.648f, 0.0f, 1.0f);
  // Reset for each model, as DrawNode sets it only on meeting a blended mesh; a leftover index
  // would draw a mesh of the wrong avatar.
  m_deferredMesh = -1;
  for (int node : model.scenes[static_cast<size_t>(scene)].nodes) DrawNode(gpu, node, transform * root, 0);
  if (m_deferredMesh < 0) return;
  // The blended mesh comes after the opaque ones, so that it mixes with what they have drawn.
  // Blending is switched back to how it was found; the equation and function stay as set here.
  const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
  if (!blending) glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawMesh(gpu, m_deferredMesh, m_deferredWorld);
  if (!blending) glDisable(GL_BLEND);
}

// Draws a node and everything below it, each matrix being the parent's times its own. Root nodes
// have depth 0. A blended mesh is only noted with its matrix, for DrawModel to draw last.
void AvatarManager::DrawNode(const GpuModel& gpu, int index, const glm::mat4& parent, int depth) {
  // Children may form a cycle in a hostile file.
  if (depth > kMaxNodeDepth) return;
  const tinygltf::Model& model = *gpu.model;
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
  const glm::mat4 global = parent * LocalMatrix(node);
  if (node.mesh >= 0) {
    const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(node.mesh)];
    const bool blended = !mesh.primitives.empty() && mesh.primitives[0].material >= 0 &&
                         model.materials[static_cast<size_t>(mesh.primitives[0].material)].alphaMode == "BLEND";
    if (blended) {
      m_deferredMesh = node.mesh;
      m_deferredWorld = global;
    } else {
      DrawMesh(gpu, node.mesh, global);
    }
  }
  for (int child : node.children) DrawNode(gpu, child, global, depth + 1);
}

void AvatarManager::BindAttribute(const GpuModel& gpu, int accessorIndex, int location) {
  const tinygltf::Model& model = *gpu.model;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
  const int components = tinygltf::GetNumComponentsInType(accessor.type);
  if (location < 0 || components < 1 || components > 4) return;
  // Describes a sparse accessor without a view: tightly packed three-float elements from the start
  // of its own buffer. An accessor with a view replaces all three values.
  GLsizei stride = 12;
  GLuint buffer = 0;
  size_t offset = 0;
  if (accessor.bufferView >= 0) {
    buffer = gpu.buffers.at(accessor.bufferView);
    stride = accessor.ByteStride(model.bufferViews[static_cast<size_t>(accessor.bufferView)]);
    offset = accessor.byteOffset;
  } else {
    buffer = gpu.sparseBuffers.at(accessorIndex);
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(static_cast<GLuint>(location), components, static_cast<GLenum>(accessor.componentType),
                        accessor.normalized ? GL_TRUE : GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  glEnableVertexAttribArray(static_cast<GLuint>(location));
}

void AvatarManager::DrawMesh(const GpuModel& gpu, int index, const glm::mat4& world) {
  const tinygltf::Model& model = *gpu.model;
  const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(index)];
  // Only a mesh's first primitive is drawn, and only if it is indexed. The hands mesh is left out.
  if (mesh.name == "Wolf3D_Hands" || mesh.primitives.empty()) return;
  const tinygltf::Primitive& primitive = mesh.primitives[0];
  if (primitive.indices < 0) return;
  const bool head = mesh.name == "Wolf3D_Head" && !primitive.targets.empty();
  std::vector<int> enabled;
  for (const auto& [name, accessor] : primitive.attributes) {
    const auto location = m_attributes.find(name);
    if (location == m_attributes.end() || location->second < 0) continue;
    BindAttribute(gpu, accessor, location->second);
    enabled.push_back(location->second);
  }
  if (head) {
    // The shader takes four morph targets at a time. m_targets says which of the model's targets
    // go into TARGET_0 to TARGET_3, and only their positions are used.
    for (int slot = 0; slot < 4; ++slot) {
      const int target = m_targets.indices[static_cast<size_t>(slot)];
      const int location = m_attributes["TARGET_" + std::to_string(slot)];
      if (target >= static_cast<int>(primitive.targets.size()) || location < 0) continue;
      const auto position = primitive.targets[static_cast<size_t>(target)].find("POSITION");
      if (position == primitive.targets[static_cast<size_t>(target)].end()) continue;
      BindAttribute(gpu, position->second, location);
      enabled.push_back(location);
    }
  }
  const tinygltf::Accessor& indices = model.accessors[static_cast<size_t>(primitive.indices)];
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.buffers.at(indices.bufferView));
  const GLuint program = m_program->GetProgramId();
  glUniformMatrix4fv(glGetUniformLocation(program, "u_W"), 1, GL_FALSE, glm::value_ptr(world));
  glUniform1i(glGetUniformLocation(program, "u_texture"), kTextureUnit);
  glUniform1i(glGetUniformLocation(program, "u_normalTexture"), kNormalTextureUnit);
  // The first weight follows the voice: level 0.6 and weight 0.5 give 0.3. The other three, with
  // the blink in y, pass unchanged. Meshes other than the head get zeros, as no targets were bound
  // for them.
  const glm::vec4 t = head ? glm::vec4(std::fabs(m_mouthLevel * m_targets.weights.x), m_targets.weights.y,
                                       m_targets.weights.z, m_targets.weights.w)
                           : glm::vec4(0.0f);
  glUniform4fv(glGetUniformLocation(program, "u_t"), 1, glm::value_ptr(t));
  const tinygltf::Material* material =
      primitive.material >= 0 ? &model.materials[static_cast<size_t>(primitive.material)] : nullptr;
  const int normalTexture = material ? material->normalTexture.index : -1;
  const int baseTexture = material ? material->pbrMetallicRoughness.baseColorTexture.index : -1;
  // The shader is told which textures exist, since a mesh without one binds nothing to that unit
  // and is coloured by the base-colour factor.
  glUniform1i(glGetUniformLocation(program, "u_useNormalTexture"), normalTexture >= 0 ? 1 : 0);
  glUniform1i(glGetUniformLocation(program, "u_baseColourOnly"), baseTexture >= 0 ? 0 : 1);
  glUniform4fv(glGetUniformLocation(program, "u_baseColour"), 1, glm::value_ptr(BaseColour(material)));
  if (normalTexture >= 0) {
    glActiveTexture(GL_TEXTURE0 + kNormalTextureUnit);
    glBindTexture(GL_TEXTURE_2D, gpu.textures[static_cast<size_t>(normalTexture)]);
  }
  if (baseTexture >= 0) {
    glActiveTexture(GL_TEXTURE0 + kTextureUnit);
    glBindTexture(GL_TEXTURE_2D, gpu.textures[static_cast<size_t>(baseTexture)]);
  }
  glDrawElements(static_cast<GLenum>(primitive.mode), static_cast<GLsizei>(indices.count),
                 static_cast<GLenum>(indices.componentType), reinterpret_cast<const void*>(indices.byteOffset));
  RenderStats::GetInstance().AddDrawCall();
  RenderStats::GetInstance().AddTriangles(static_cast<int>(indices.count / 3));
  for (GLenum unit : {GL_TEXTURE0 + kNormalTextureUnit, GL_TEXTURE0 + kTextureUnit}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // All meshes share one vertex array. Left enabled, the head's target arrays would also be read
  // for the next mesh, from buffers that do not belong to it.
  for (int location : enabled) glDisableVertexAttribArray(static_cast<GLuint>(location));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}
