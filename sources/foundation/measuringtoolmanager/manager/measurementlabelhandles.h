#pragma once
// MeasurementLabelHandles: the grab-able label handles of one kind of
// measurement (distances or angles), handle i labelling measurement i + 1,
// registered in an object scene under the kind's scene name. Each handle
// keeps the label's place in the project (its second position, project
// units): while a hand moves it, the update callback carries the hand's
// room position into the project; on release the position is stored
// through `store`, whatever the store rule says (a label the user moved is
// never lost). A handle taken out (removed or cleared) loses its callbacks
// and is disabled, so a tool still holding it can neither move nor store
// anything.
//
// The callbacks refer to this object: it is neither copied nor moved, and
// its owner clears it before it goes. Frame thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class InteractivePointDualTransformation;
class ObjectScene;

class MeasurementLabelHandles {
 public:
  using Handle = std::shared_ptr<InteractivePointDualTransformation>;
  // The project's model matrix (project units to room) at the time asked.
  using ModelMatrix = std::function<glm::mat4()>;
  // Stores the label of measurement `index` (from 1) at `position`,
  // project units.
  using StoreLabel = std::function<void(int32_t index, const glm::vec3& position)>;

  static constexpr float kLabelPickRadius = 0.01f;

  MeasurementLabelHandles(std::string sceneName, ModelMatrix model, StoreLabel store);
  MeasurementLabelHandles(const MeasurementLabelHandles&) = delete;
  MeasurementLabelHandles& operator=(const MeasurementLabelHandles&) = delete;

  // Appends the handle of measurement `index` at `position` (project
  // units), in `scene` when one is given.
  void Create(ObjectScene* scene, int32_t index, const glm::vec3& position);
  void Clear(ObjectScene* scene);
  void RemoveLast(ObjectScene* scene);
  // Removes the handle at list position `position` (from 0) and numbers
  // the later ones after their new places. False when there is none.
  bool RemoveAt(ObjectScene* scene, size_t position);
  // Stores the labels of the handles from list position `position` on,
  // under their numbers.
  void StoreFrom(size_t position) const;
  // Puts every handle where the project now shows its label.
  void FollowProject(const glm::mat4& model) const;

  size_t Size() const { return m_handles.size(); }
  // The handle at list position `position` (from 0); null past the end.
  const Handle& At(size_t position) const;
  const std::string& GetSceneName() const { return m_sceneName; }

 private:
  static void Disarm(const Handle& handle);

  std::string m_sceneName;
  ModelMatrix m_model;
  StoreLabel m_store;
  std::vector<Handle> m_handles;
};
