#pragma once
// BaseProject: an opened project, the common base of every kind (volumes,
// mesh sets, ...). Core holds the main project through this base and the
// attached project as a VoxelProject; both slots own their project and
// destroy it through the virtual destructor.
//
// So far the base carries what the project slots read and write: whether
// the project is the attached one and whether only its meshes move. The
// kinds of project and their managers build on it.
//
// Thread: render thread (the frame loop and the host calls that run on it).
class VoxelProject;

class BaseProject {
 public:
  virtual ~BaseProject() = default;
  BaseProject(const BaseProject&) = delete;
  BaseProject& operator=(const BaseProject&) = delete;

  // The project as a volume project; null for every other kind.
  virtual VoxelProject* ToVoxelProject() { return nullptr; }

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
};
