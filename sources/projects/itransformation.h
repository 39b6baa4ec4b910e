#pragma once
// ITransformation: places a project in the room. It turns project
// coordinates (the project's own units, centred on the project) into room
// coordinates and back, holds the project's position, rotation and uniform
// scale, knows the project's bounding box and draws it.
//
// The frame composes, from the inside out: a per-axis scale correction, a
// uniform scale, a rotation, a translation (the position offset) and, in
// mirror mode only, a translation to the pivot. The pivot and the pivot
// rotation describe a reference seat in the room; they enter the setters
// that take room placements and the conversions into pivot space.
//
// Operations that build on others (the corrected and inverse transforms,
// the conversions, the bounding-box drawing, the mirror-mode reset) call
// them through this interface, so an override of one reaches the others.
//
// Thread: render thread; no lock. The background geometry fill of a
// project reads GetScale on a worker while the render thread may change
// the frame.
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projects/boundingbox.h"

class GeometryRenderer;

// Origin and direction.
using Ray = std::pair<glm::vec3, glm::vec3>;

class ITransformation {
 public:
  virtual ~ITransformation() = default;

  virtual BoundingBox GetBoundingBox() const = 0;
  virtual void SetBoundingBox(const BoundingBox& bounds) = 0;
  // Room position of the project's origin.
  virtual void SetPosition(const glm::vec3& position) = 0;
  // Room rotation, given relative to the room (the pivot rotation is
  // taken out).
  virtual void SetRotation(const glm::mat4& rotation) = 0;
  virtual void SetScale(float scale) = 0;
  virtual void SetPivot(const glm::vec3&) {}
  virtual void SetPivotRotation(const glm::mat4&) {}
  virtual void SetScaleCorrection(const glm::vec3& correction) = 0;
  virtual glm::vec3 GetScaleCorrection() const = 0;
  virtual glm::vec3 GetPosition() const = 0;
  virtual glm::mat4 GetRotation() const = 0;
  virtual float GetScale() const = 0;
  virtual glm::vec3 GetPivot() const { return glm::vec3(0.0f); }
  virtual glm::mat4 GetPivotRotation() const { return glm::mat4(1.0f); }
  // Queues the box's twelve edges, dashed, in project coordinates: the
  // renderer is drawn with the project's model matrix. Nothing for a box
  // too large to mean anything in the room or an empty one.
  virtual void DrawBoundingBox(GeometryRenderer* renderer, const glm::ivec4& color) = 0;
  // Project to room, without the scale correction.
  virtual glm::mat4 GetTransform() const = 0;
  // GetTransform with the per-axis correction applied first.
  virtual glm::mat4 GetCorrectedTransform() const = 0;
  // Takes a room placement (relative to the pivot and its rotation). A
  // matrix that is flat along an axis or holds a value that is not a finite
  // number (a peer's, a recording's) is refused with a logged error and the
  // frame keeps its placement.
  virtual void SetTransform(const glm::mat4& transform) = 0;
  virtual void SetChairTransform(const glm::mat4&) {}
  // Takes a placement relative to the pivot as it stands; refused as
  // SetTransform refuses.
  virtual void SetLocalTransform(const glm::mat4& transform) = 0;
  virtual glm::mat4 GetInverseTransform() const = 0;
  virtual glm::mat4 GetInverseCorrectedTransform() const = 0;
  virtual glm::mat4 GetLocalTransform() const = 0;
  // Fits the box into the room: its largest extent to 1, its centre at the
  // default place.
  virtual void Reset() = 0;
  // Room ray into the pivot's frame; the direction keeps its length.
  virtual Ray RayToPivotSpace(const Ray& ray) const = 0;
  virtual glm::vec3 WorldToLocal(const glm::vec3& point) const = 0;
  virtual glm::vec3 LocalToWorld(const glm::vec3& point) const = 0;
  virtual glm::vec3 PointToPivotSpace(const glm::vec3& point) const { return point; }
  // A room length in project units.
  virtual float WorldLengthToLocal(float length) const = 0;
  // The scale that brings the largest extent of the box to 1.
  virtual float GetFitScale() const = 0;
  // Turns the project further by `rotation`, in project axes.
  virtual void Rotate(const glm::mat4& rotation) = 0;
  // Answers whether the mode changed; a change resets the frame.
  virtual bool SetMirrorMode(bool on) = 0;

  // What a plane normal needs on its way from the room into project
  // coordinates: the inverse of the frame without its scales (rotation and
  // position), and the per-axis scale correction it is then multiplied by.
  glm::mat4 GetInverseUnscaledMatrix() const {
    glm::mat4 unscaled = GetRotation();
    unscaled[3] = glm::vec4(GetPosition(), 1.0f);
    return glm::inverse(unscaled);
  }
  glm::vec3 GetAxisScale() const { return GetScaleCorrection(); }
};
