#pragma once
// Crosshair: a marker a host places in an opened volume project (the
// LabVIEW host functions move it), drawn as three short glow lines along
// the room's axes through its position.
//
// The position is in the project's centred frame: the volume's centre is
// the origin and one unit is one unit of the project's voxel size (the
// space of the project's bounding box).
//
// Ownership: the project owns it (VoxelProject::GetCrosshair); the Core is
// borrowed and may be null for a project without one (nothing is drawn).
// Thread: render thread.
#include <glm/vec3.hpp>

class Core;

class Crosshair {
 public:
  explicit Crosshair(Core* core) : m_core(core) {}

  void SetVisible(bool visible) { m_visible = visible; }
  bool GetVisible() const { return m_visible; }
  void SetPosition(const glm::vec3& position) { m_position = position; }
  glm::vec3 GetPosition() const { return m_position; }

  // Once per frame (the project's update): while visible and the Core has a
  // project, queues the three lines into the Core's geometry renderer, in
  // room space through the main project's placement.
  void Update();

 private:
  Core* m_core;
  glm::vec3 m_position{0.0f};
  bool m_visible = false;
};
