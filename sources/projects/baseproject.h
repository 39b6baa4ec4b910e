#pragma once
// BaseProject: an opened project, the common base of every kind (volumes,
// mesh sets, ...). Core holds the main project through this base and the
// attached project as a VoxelProject; both slots own their project and
// destroy it through the virtual destructor.
//
// So far the base carries what the project slots read and write: whether
// the project is the attached one and whether only its meshes move; the
// head-following slab and the two slab planes it sets. The kinds of project
// and their managers build on it.
//
// Thread: render thread (the frame loop and the host calls that run on it).
#include <glm/vec4.hpp>

#include "supplementalfiles/headslabmanager.h"

class ITransformation;
class VoxelProject;

class BaseProject {
 public:
  virtual ~BaseProject() = default;
  BaseProject(const BaseProject&) = delete;
  BaseProject& operator=(const BaseProject&) = delete;

  // The project as a volume project; null for every other kind.
  virtual VoxelProject* ToVoxelProject() { return nullptr; }
  // The project's placement in the room; null for a kind not placed yet.
  virtual ITransformation* GetTransformation() { return nullptr; }
  virtual const ITransformation* GetTransformation() const { return nullptr; }

  // The slab that follows the head; switched off at construction.
  HeadSlabManager* GetSlabManager() { return &m_slabManager; }
  // The two slab clipping planes, each (normal, offset) in the project's
  // corrected frame, keeping the points where normal . x + offset >= 0.
  virtual void SetSlab(const glm::vec4& first, const glm::vec4& second, bool enabled) {
    m_slab[0] = first;
    m_slab[1] = second;
    m_slabEnabled = enabled;
  }
  const glm::vec4& GetSlabPlane(int index) const { return m_slab[index]; }
  bool GetSlabEnabled() const { return m_slabEnabled; }

  // True for the project opened beside the main one.
  bool GetIsAttached() const { return m_isAttached; }
  void SetIsAttached(bool attached) { m_isAttached = attached; }
  // While set, moving the project moves its meshes and leaves the volume.
  bool GetMoveMeshOnly() const { return m_moveMeshOnly; }
  void SetMoveMeshOnly(bool moveMeshOnly) { m_moveMeshOnly = moveMeshOnly; }
  // Continuous spin about the room's axes (the F6 to F9 keys).
  void SetRotateX(bool rotate) { m_rotate[0] = rotate; }
  void SetRotateY(bool rotate) { m_rotate[1] = rotate; }
  void SetRotateZ(bool rotate) { m_rotate[2] = rotate; }
  bool GetRotateX() const { return m_rotate[0]; }
  bool GetRotateY() const { return m_rotate[1]; }
  bool GetRotateZ() const { return m_rotate[2]; }

 protected:
  BaseProject() = default;

 private:
  bool m_isAttached = false;
  bool m_moveMeshOnly = false;
  bool m_rotate[3] = {false, false, false};
  HeadSlabManager m_slabManager;
  glm::vec4 m_slab[2] = {glm::vec4(0.0f), glm::vec4(0.0f)};
  bool m_slabEnabled = false;
};
