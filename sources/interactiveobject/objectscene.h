#pragma once
// ObjectScene: the registry of interactive objects, grouped under scene
// names chosen by their users ("Default" for panels and buttons,
// "DistanceMeasurementLabels", ...), in which the tools find the object
// nearest to a controller. Core owns the shared one; a tool may keep a
// private one (a radial menu's slices).
//
// A scene exists from its first mention and is never erased. The scene
// holds shared references, but only as a lookup: an object no one else
// holds any more is dropped by the next Update.
//
// Thread: any; one mutex guards the scenes for each whole operation. The
// objects' callbacks are the tools' to call, outside the lock.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

class InteractiveObject;

class ObjectScene {
 public:
  using ObjectPtr = std::shared_ptr<InteractiveObject>;

  // The same object may be added twice; it is then listed twice.
  void AddObject(const ObjectPtr& object, const std::string& sceneName);
  void AddObjects(const std::vector<ObjectPtr>& objects, const std::string& sceneName);
  // Takes the first entry of `object` out of the scene, moving the scene's
  // last entry into its place (order is not kept). False when the scene or
  // the object is not there.
  bool RemoveObject(const ObjectPtr& object, const std::string& sceneName);
  // Takes every entry of the given objects out of the scene in one sweep,
  // keeping the order of the rest: an owner of many objects leaves the
  // other owners' objects of a shared scene in place.
  void RemoveObjects(const std::vector<ObjectPtr>& objects, const std::string& sceneName);
  void ClearScene(const std::string& sceneName);
  void SetSceneEnabled(const std::string& sceneName, bool enabled);
  // The enabled object hit by a sphere of `radius` at `point` that wins by
  // this rule, in scene and list order: it replaces the best so far when it
  // is nearer (to its position) or of higher priority. Null when none.
  ObjectPtr GetClosestObject(const glm::vec3& point, float radius) const;
  // Drops the objects that only the scene still references. Once per
  // frame for Core's scene; owners of private scenes call it themselves.
  void Update();

  // Entries of a scene, for the owners' bookkeeping; 0 for a scene never
  // mentioned.
  size_t GetObjectCount(const std::string& sceneName) const;

 private:
  mutable std::mutex m_mutex;
  // GUARDED_BY(m_mutex)
  std::unordered_map<std::string, std::vector<ObjectPtr>> m_scenes;
};
