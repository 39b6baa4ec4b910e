/*
 * Keeps a list of draggable points, each with a room position and a project position, and mirrors
 * them into an object scene. During a drag the project position is derived from the room one; when
 * the project moves, FollowProject derives the room position from the project one. Only a release
 * or StoreFrom hands positions to the store callback.
 */
#include "foundation/measuringtoolmanager/manager/measurementlabelhandles.h"

#include <glm/matrix.hpp>

#include "interactiveobject/interactivepointdualtransformation.h"
#include "interactiveobject/objectscene.h"

MeasurementLabelHandles::MeasurementLabelHandles(std::string sceneName, ModelMatrix model, StoreLabel store)
    : m_sceneName(std::move(sceneName)), m_model(std::move(model)), m_store(std::move(store)) {}

void MeasurementLabelHandles::Create(ObjectScene* scene, int32_t index, const glm::vec3& position) {
  const glm::mat4 identity(1.0f);
  auto handle = std::make_shared<InteractivePointDualTransformation>();
  handle->SetTransform(identity, glm::vec3(m_model() * glm::vec4(position, 1.0f)));
  handle->SetSecondTransform(position, identity);
  handle->SetRadius(kLabelPickRadius);
  handle->m_enabled = true;
  handle->m_index = index;
  // The callbacks live in the handle: a plain pointer back to it makes no
  // cycle.
  InteractivePointDualTransformation* raw = handle.get();
  // The model matrix is asked for at each call rather than captured, so a drag still converts
  // correctly after the project has moved.
  handle->SetUpdateCallback([this, raw] {
    raw->SetSecondTransform(glm::vec3(glm::inverse(m_model()) * glm::vec4(raw->GetPosition(), 1.0f)),
                            glm::mat4(1.0f));
  });
  handle->SetOnRelease([this, raw] { m_store(raw->m_index, raw->GetSecondPosition()); });
  if (scene != nullptr) scene->AddObject(handle, m_sceneName);
  m_handles.push_back(std::move(handle));
}

const MeasurementLabelHandles::Handle& MeasurementLabelHandles::At(size_t position) const {
  // A lasting null handle, since the function returns a reference and needs something to refer to
  // past the end.
  static const Handle kNone;
  return position < m_handles.size() ? m_handles[position] : kNone;
}

void MeasurementLabelHandles::Disarm(const Handle& handle) {
  handle->SetUpdateCallback(nullptr);
  handle->SetOnRelease(nullptr);
  handle->m_enabled = false;
}

void MeasurementLabelHandles::Clear(ObjectScene* scene) {
  if (scene != nullptr) scene->ClearScene(m_sceneName);
  for (const Handle& handle : m_handles) Disarm(handle);
  m_handles.clear();
}

void MeasurementLabelHandles::RemoveLast(ObjectScene* scene) {
  if (!m_handles.empty()) RemoveAt(scene, m_handles.size() - 1);
}

bool MeasurementLabelHandles::RemoveAt(ObjectScene* scene, size_t position) {
  if (position >= m_handles.size()) return false;
  if (scene != nullptr) scene->RemoveObject(m_handles[position], m_sceneName);
  Disarm(m_handles[position]);
  m_handles.erase(m_handles.begin() + static_cast<std::ptrdiff_t>(position));
  // Numbers run from 1 and follow the list places: removing position 1 of four handles leaves the
  // former third and fourth with numbers 2 and 3.
  for (size_t i = position; i < m_handles.size(); ++i) m_handles[i]->m_index = static_cast<int32_t>(i) + 1;
  return true;
}

void MeasurementLabelHandles::StoreFrom(size_t position) const {
  for (size_t i = position; i < m_handles.size(); ++i) m_store(m_handles[i]->m_index, m_handles[i]->GetSecondPosition());
}

void MeasurementLabelHandles::FollowProject(const glm::mat4& model) const {
  for (const Handle& handle : m_handles) {
    handle->SetTransform(glm::mat4(1.0f), glm::vec3(model * glm::vec4(handle->GetSecondPosition(), 1.0f)));
  }
}
