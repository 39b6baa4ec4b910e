// The avatar manager's rules that need no GL and no Core: cache names,
// versions, the emotion table, the blink, and ValidateModel. A downloaded
// model comes from outside, and the upload and the drawing follow its
// indices and byte ranges straight into GL buffers: every one of them is
// checked first, by the model check the mesh import shares.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "avatarmanager/avatarmanager.h"
#include "foundation/meshset/gltfmodelcheck.h"

bool AvatarManager::ValidateModel(const tinygltf::Model& model, std::string& error) {
  return CheckGltfModel(model, error);
}

std::string AvatarManager::CacheName(const std::string& url, int version) {
  const size_t slash = url.find_last_of("/\\");
  std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  const size_t query = last.find_first_of("?#");
  if (query != std::string::npos) last.resize(query);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string stem = last.substr(0, dot + 1);
  for (char c : stem) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!safe) return {};
  }
  if (stem.find("..") != std::string::npos) return {};
  return stem + std::to_string(version) + ".glb";
}

int AvatarManager::NextVersion(int stored, int requested) {
  return requested == -1 ? stored : (stored + 1) % 256;
}

AvatarManager::EmotionTargets AvatarManager::TargetsFor(Avatar::Emotion emotion, bool tagged20) {
  switch (emotion) {
    case Avatar::Happy:
    case Avatar::Party:
      return {tagged20 ? std::array<int, 4>{0, 6, 1, 0} : std::array<int, 4>{0, 2, 1, 0},
              {2.0f, 0.0f, 0.45f, 0.0f}, true};
    case Avatar::Sad:
      return {tagged20 ? std::array<int, 4>{0, 6, 5, 2} : std::array<int, 4>{0, 2, 30, 40},
              {2.0f, 0.0f, 0.5f, 0.5f}, true};
    case Avatar::Angry:
      return {tagged20 ? std::array<int, 4>{0, 5, 3, 4} : std::array<int, 4>{0, 30, 41, 42},
              {2.0f, 0.75f, 0.5f, 0.5f}, false};
    case Avatar::EyesClosed:
      return {tagged20 ? std::array<int, 4>{0, 6, 0, 0} : std::array<int, 4>{0, 2, 0, 0},
              {2.0f, 1.0f, 0.0f, 0.0f}, false};
    default:
      return {tagged20 ? std::array<int, 4>{0, 6, 0, 0} : std::array<int, 4>{0, 2, 0, 0},
              {2.0f, 0.0f, 0.0f, 0.0f}, true};
  }
}

float AvatarManager::BlinkWeight(float seconds) {
  return 1.0f - std::min(std::fabs(1.0f - 5.0f * seconds), 1.0f);
}

