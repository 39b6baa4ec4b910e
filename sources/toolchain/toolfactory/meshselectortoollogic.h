#pragma once
// MeshSelectorToolLogic: the surface tool's logic. The controller's laser
// points at the surfaces of the current project and of the attached one:
// the surface under it is hovered (highlighted), the trigger selects it, or
// clears the project's selection on empty space, and a panel beside the
// controller shows the selected surface's bold name with its tags. Holding
// the trigger 0.2 s with a selection hands the surface to the tool's
// MeshMover, which drags it until any button is released.
//
// Radial items: "Hide Selection" (up), "Create Mask" (down), "Reset
// Meshes" (left), "Clear Selection" (right).
//
// Project choice: false is the main project (Core::GetProject), true the
// attached one. Selection, hover and the label texture belong to each
// project's mesh manager and outlive the tool; the toolchain also draws the
// label of other users' selections through DrawSurfaceLabel and
// DrawHighlight.
//
// Without a current project every operation does nothing (events are not
// consumed). The label panel hides while a learning module has exercises.
//
// Thread: render thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class MeshManager;
class SurfaceMesh;
class VoxelProject;

class MeshSelectorToolLogic : public ToolComponent {
 public:
  static constexpr float kHoldSeconds = 0.2f;
  static constexpr float kRayLimit = 100.0f;
  static constexpr float kRayWidth = 0.002f;
  // World units per label pixel.
  static constexpr float kPanelScale = 0.00015f;
  static constexpr int kLabelMargin = 50;
  static constexpr int kIconCount = 4;

  static int TypeId();

  explicit MeshSelectorToolLogic(Tool* tool);

  // Any button pulses; the trigger selects (or clears) in both projects
  // and is consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Any button ends a drag and restarts the hold time; never consumed.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  // Busy indicator, lasers and hover, label panels and the hold to move.
  void Update(float seconds) override;
  // A project is open without any mesh, and no mesh work is pending.
  bool IsUnavailable() const override;

  // Without `refresh`, selects the hovered surface of the chosen project
  // (clearing the selection when nothing is hovered; the already selected
  // surface changes nothing); with it, re-selects the current selection.
  // Then renders the label of the selection.
  void DrawSurfaceLabel(bool attached, bool refresh);
  // The label panel of the chosen project beside the controller.
  void DrawHighlight(bool attached);

  void ShowAllMeshes();
  // Both act on the main and the attached project, whichever is current.
  void HideSelection();
  void ClearSelection();
  // Fills a new mask inside the current project's selected surface, over
  // the surface's box within the project bounds.
  void CreateMaskFromSelection();

  // "<b>name</b>", then "<n>" and each tag.
  static std::string LabelText(const std::string& name, const std::vector<std::string>& tags);
  // The panel's centre for a controller pose and a label width (pixels).
  static glm::vec3 PanelCentre(const glm::mat4& controllerWorld, int labelWidth);
  float GetHoldTime() const { return m_holdTime; }

 private:
  VoxelProject* CurrentProject() const;
  VoxelProject* ChosenProject(bool attached) const;
  std::array<VoxelProject*, 2> BothProjects() const;
  // Picks the surface under the ray in `project`, draws the laser unless
  // `hideLaser` and sets the hand's hovered surface.
  void PickIn(VoxelProject& project, const glm::vec3& origin, const glm::vec3& direction, bool hideLaser);
  bool ShowsPanels() const;
  void UpdateHold(float seconds);
  void HideSelectionOf(VoxelProject* project);
  void RenderLabel(MeshManager& manager, const std::shared_ptr<SurfaceMesh>& target) const;

  float m_holdTime = 0.0f;
  NQ::TexturePtr m_panelBackground;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
};
