#pragma once
// Crosshair: a marker a host places in an opened volume project (the
// LabVIEW host functions move it), drawn as three short glow lines along
// the room's axes through its position.
//
// The position is in the project's centred frame: the volume's centre is
// the origin and one unit is one unit of the project's voxel size (the
// space of the project's bounding box).
//
// Ownership: the project owns it (VoxelProject::GetCrosshair) and lends it
// itself and the Core's geometry renderer, which is null for a project
// without a Core (nothing is drawn). Thread: render thread.
#include <glm/vec3.hpp>

class GeometryRenderer;
class OwningProject;

class Crosshair {
 public:
  Crosshair(const OwningProject& project, GeometryRenderer* roomRenderer)
      : m_project(project), m_roomRenderer(roomRenderer) {}

  void SetVisible(bool visible) { m_visible = visible; }
  bool GetVisible() const { return m_visible; }
  void SetPosition(const glm::vec3& position) { m_position = position; }
  glm::vec3 GetPosition() const { return m_position; }

  // Once per frame (the project's update): while visible and the project
  // is placed, queues the three lines into the room's geometry renderer,
  // in room space through the project's placement.
  void Update();

 private:
  const OwningProject& m_project;
  GeometryRenderer* m_roomRenderer;
  glm::vec3 m_position{0.0f};
  bool m_visible = false;
};
