#pragma once
// MeshReviewToolLogic: the surface review tool's logic. In review mode the
// project's mesh set shows one surface at a time (the active review
// entry). With this tool the user grades it Good or Bad or skips it (the
// radial menu; each moves on to the next unreviewed surface) and marks
// places on it with coloured review points: holding the trigger draws a
// stroke of points at the controller tip, or, in laser mode, where the
// laser hits the surface; the eraser colour removes the point nearest the
// pointer (within 0.02 world units) at the release, and Undo removes the
// last stroke. Points are kept and stored by the project's review point
// manager, grades by the review entries.
//
// Strokes: a point is added at most once per frame, when the candidate is
// farther than 0.025 world units (in the set's units) from the previous
// one. Points placed at the tip store the controller's pointing direction,
// laser points the laser's.
//
// With review mode off, or without a project, events are not consumed and
// only a hint ("Please enable Mesh Review to use this tool") floats at the
// tip. During a key-frame capture the laser is hidden and red crosses
// mark the pointer and the point it would erase.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class MeshReviewPointManager;
class MeshReviewToolScene;
class MeshSet;
class VoxelProject;

class MeshReviewToolLogic : public ToolComponent {
 public:
  static constexpr int kGood = 1;
  static constexpr int kBad = 2;
  static constexpr float kPointSpacing = 0.025f;
  static constexpr float kEraseDistance = 0.02f;
  static constexpr float kRayLimit = 100.0f;
  static constexpr float kRayWidth = 0.002f;
  static constexpr int kIconCount = 4;
  static constexpr const char* kHint = "Please enable Mesh Review to use this tool";

  static int TypeId();

  explicit MeshReviewToolLogic(Tool* tool) : ToolComponent(tool) {}

  // The trigger starts a stroke (review mode on only).
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // The trigger ends the stroke, or erases with the eraser colour.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;
  // A project is open without any mesh, and no mesh work is pending.
  bool IsUnavailable() const override;

  // The radial actions; nothing unless review mode is on.
  void GradeCurrentMesh(int grade);
  void SkipCurrentMesh();
  void UndoLastStroke();
  void SetLaserMode(bool on) { m_laserMode = on; }
  bool GetLaserMode() const { return m_laserMode; }
  bool IsStrokeActive() const { return m_strokeActive; }
  // Where the laser hits the review surface (mesh-set space); (0, 0, 0)
  // when it does not.
  const glm::vec3& GetLaserHit() const { return m_laserHit; }

 private:
  VoxelProject* ReviewProject() const;
  MeshSet* ReviewSet() const;
  MeshReviewToolScene* Scene() const;
  int ColorIndex() const;
  void Advance(bool grade, int value);
  void SendReviewUpdate() const;
  void DrawHint() const;
  void UpdateLaser(const MeshSet& set, bool capturing);
  void UpdateStroke(VoxelProject& project, const MeshSet& set);
  glm::vec3 PointerPosition(const MeshSet& set) const;
  void DrawPointerMarker(const MeshSet& set) const;
  void DrawCaptureMarkers(VoxelProject& project, const MeshSet& set) const;
  void EndStrokeOnDisplay();

  bool m_strokeActive = false;
  glm::vec3 m_lastPointPosition{0.0f};
  glm::vec3 m_laserHit{0.0f};
  bool m_laserMode = false;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
};
