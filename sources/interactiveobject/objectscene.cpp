/*
 * Keeps shared references to objects in lists by scene name and searches them by position. Owners
 * add and remove entries, tools ask for the closest hit, and Update drops objects nobody else
 * holds. The public methods share one non-recursive mutex, so none may call another while holding
 * it.
 */
#include "interactiveobject/objectscene.h"

#include <algorithm>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "interactiveobject/interactiveobject.h"

namespace {
constexpr float kFarAway = 1000000.0f;

// Unordered removal: the last entry fills the hole.
void RemoveAt(std::vector<ObjectScene::ObjectPtr>& objects, size_t index) {
  // For the last index this moves the pointer onto itself, and pop_back then drops it as usual.
  objects[index] = std::move(objects.back());
  objects.pop_back();
}
}  // namespace

void ObjectScene::AddObject(const ObjectPtr& object, const std::string& sceneName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scenes[sceneName].push_back(object);
}

void ObjectScene::AddObjects(const std::vector<ObjectPtr>& objects, const std::string& sceneName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ObjectPtr>& scene = m_scenes[sceneName];
  scene.insert(scene.end(), objects.begin(), objects.end());
}

void ObjectScene::RemoveObjects(const std::vector<ObjectPtr>& objects, const std::string& sceneName) {
  // Filled before the lock is taken, so other threads do not wait for it. Raw addresses suffice
  // for comparing, since the caller's list keeps the objects alive meanwhile.
  std::unordered_set<const InteractiveObject*> leaving;
  for (const ObjectPtr& object : objects) leaving.insert(object.get());
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_scenes.find(sceneName);
  if (found == m_scenes.end()) return;
  std::erase_if(found->second, [&](const ObjectPtr& object) { return leaving.count(object.get()) != 0; });
}

bool ObjectScene::RemoveObject(const ObjectPtr& object, const std::string& sceneName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_scenes.find(sceneName);
  if (found == m_scenes.end()) return false;
  std::vector<ObjectPtr>& scene = found->second;
  for (size_t index = 0; index < scene.size(); ++index) {
    if (scene[index] != object) continue;
    RemoveAt(scene, index);
    return true;
  }
  return false;
}

void ObjectScene::ClearScene(const std::string& sceneName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_scenes.find(sceneName);
  if (found != m_scenes.end()) found->second.clear();
}

void ObjectScene::SetSceneEnabled(const std::string& sceneName, bool enabled) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_scenes.find(sceneName);
  if (found == m_scenes.end()) return;
  for (const ObjectPtr& object : found->second) object->m_enabled = enabled;
}

ObjectScene::ObjectPtr ObjectScene::GetClosestObject(const glm::vec3& point, float radius) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  ObjectPtr best;
  float bestDistance = kFarAway;
  int32_t bestPriority = 0;
  for (const auto& [name, objects] : m_scenes) {
    for (const ObjectPtr& object : objects) {
      if (!object->m_enabled || !object->IsHit(point, radius)) continue;
      const float distance = glm::length(point - object->GetPosition());
      // Deliberately not lexicographic: a nearer object of lower priority
      // found later still wins.
      if (distance < bestDistance || object->m_priority > bestPriority) {
        best = object;
        bestDistance = distance;
        bestPriority = object->m_priority;
      }
    }
  }
  return best;
}

void ObjectScene::Update() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [name, objects] : m_scenes) {
    size_t index = 0;
    while (index < objects.size()) {
      // A count of 1 is the scene's own reference. Removal destroys the object and its callbacks
      // while the mutex is held, so nothing destroyed with them may call back into this scene.
      if (objects[index].use_count() == 1) {
        RemoveAt(objects, index);
      } else {
        // Advances only when nothing was removed: after RemoveAt the former last entry sits at
        // this index and still has to be tested.
        ++index;
      }
    }
  }
}

size_t ObjectScene::GetObjectCount(const std::string& sceneName) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_scenes.find(sceneName);
  return found == m_scenes.end() ? 0 : found->second.size();
}
