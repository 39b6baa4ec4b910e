#pragma once
// UserCoordinateFrameTransformation: the frame that places a project in the
// room (see ITransformation for the composition). A new frame is the
// identity with bounds from (-1, -1, -1) to (1, 1, 1). Copies are
// member-wise. Owned by whoever made it (a project owns its own).
//
// Thread: render thread; no lock.
#include "projects/itransformation.h"

class UserCoordinateFrameTransformation : public ITransformation {
 public:
  BoundingBox GetBoundingBox() const override { return m_bounds; }
  void SetBoundingBox(const BoundingBox& bounds) override { m_bounds = bounds; }
  // The position, scale and scale correction setters refuse a value that
  // is not finite, and the scales one of 0 or below (the frame could not
  // be inverted, or would turn the project inside out), with a logged
  // error: the frame keeps the value it had.
  void SetPosition(const glm::vec3& position) override;
  void SetRotation(const glm::mat4& rotation) override;
  void SetScale(float scale) override;
  void SetPivot(const glm::vec3& pivot) override { m_v3Pivot = pivot; }
  void SetPivotRotation(const glm::mat4& rotation) override { m_matPivotRotation = rotation; }
  void SetScaleCorrection(const glm::vec3& correction) override;
  glm::vec3 GetScaleCorrection() const override { return m_v3ScaleCorrection; }
  glm::vec3 GetPosition() const override { return m_v3Pivot + m_v3PositionOffset; }
  glm::mat4 GetRotation() const override { return m_matPivotRotation * m_matRotation; }
  float GetScale() const override { return m_v3Scale.x; }
  glm::vec3 GetPivot() const override { return m_v3Pivot; }
  glm::mat4 GetPivotRotation() const override { return m_matPivotRotation; }
  void DrawBoundingBox(GeometryRenderer* renderer, const glm::ivec4& color) override;
  glm::mat4 GetTransform() const override;
  glm::mat4 GetCorrectedTransform() const override;
  void SetTransform(const glm::mat4& transform) override;
  void SetLocalTransform(const glm::mat4& transform) override { Decompose(transform); }
  glm::mat4 GetInverseTransform() const override;
  glm::mat4 GetInverseCorrectedTransform() const override;
  glm::mat4 GetLocalTransform() const override;
  void Reset() override;
  Ray RayToPivotSpace(const Ray& ray) const override;
  glm::vec3 WorldToLocal(const glm::vec3& point) const override;
  glm::vec3 LocalToWorld(const glm::vec3& point) const override;
  glm::vec3 PointToPivotSpace(const glm::vec3& point) const override;
  float WorldLengthToLocal(float length) const override;
  float GetFitScale() const override;
  void Rotate(const glm::mat4& rotation) override { m_matRotation = m_matRotation * rotation; }
  bool SetMirrorMode(bool on) override;

  bool GetMirrorMode() const { return m_bMirrorMode; }

 private:
  // Offset, mean row length as uniform scale, rows divided by it as
  // rotation: a sheared or non-uniform matrix keeps its mean scale and a
  // rotation that is not orthonormal. A singular or non-finite matrix
  // leaves the frame as it was.
  void Decompose(const glm::mat4& local);
  // Room to pivot frame.
  glm::mat4 FromRoomToPivot() const;

  BoundingBox m_bounds{glm::vec3(-1.0f), glm::vec3(1.0f)};
  glm::vec3 m_v3ScaleCorrection{1.0f};
  glm::vec3 m_v3PositionOffset{0.0f};
  glm::mat4 m_matRotation{1.0f};
  // All three components are always equal.
  glm::vec3 m_v3Scale{1.0f};
  glm::vec3 m_v3Pivot{0.0f};
  glm::mat4 m_matPivotRotation{1.0f};
  bool m_bMirrorMode = false;
  // The last placement refused: one offered again every frame (a peer's
  // shared placement) is reported once.
  glm::mat4 m_refusedPlacement{1.0f};
};
