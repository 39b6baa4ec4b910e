#pragma once
// RayCasterToolLogic: the ray caster tool's logic. A box of parallel rays
// hangs in front of the controller (or is locked to the project's axial,
// sagittal or coronal axis, turned so that it always extends away from the
// user); the current project's ray caster previews it every frame and
// casts through it when the trigger is released. The radial menu
// lengthens or shortens the rays while the user rests on its up or down
// item (one step of 0.0025 per frame, between 0.0025 and 0.5), resets the
// ray caster and saves the active site.
//
// The box: the ray caster's unit box (-1..1 on each axis) scaled by
// (width, distance, depth) x the project's scale over its fit scale and
// shifted to hang from the controller along its -y axis. The width (and
// the depth, always equal) snaps to whole voxels of the main project's x
// axis, never less than one voxel (unchanged while the main project has
// no voxels).
//
// In a room (connected to a session server) the box and the "saved" event
// go to the room instead of casting locally; while a narration records
// they go to it and the cast runs locally too.
//
// Thread: render thread only.
#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class MultiplayerClient;
class RayCaster;
class VoxelProject;

class RayCasterToolLogic : public ToolComponent {
 public:
  enum LockMode : int { kUnlocked = 0, kAxial = 1, kSagittal = 2, kCoronal = 3 };
  static constexpr float kDefaultBoxWidth = 0.015f;
  static constexpr float kDefaultMaxDistance = 0.08f;
  static constexpr float kDistanceStep = 0.0025f;
  static constexpr float kMinMaxDistance = 0.0025f;
  static constexpr float kMaxMaxDistance = 0.5f;
  static constexpr float kResetPulseMs = 2.0f;

  static int TypeId();

  explicit RayCasterToolLogic(Tool* tool);
  ~RayCasterToolLogic() override;

  // Casts through the box (or shares it with the room) on the trigger's
  // release; not consumed without a current project or controller, or
  // while a cast is still running.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Fills the radial menu at the first update (after the radial menu has
  // loaded its layout), then moves and previews the box.
  void Update(float seconds) override;

  // Snapped to whole voxels of the main project (unchanged without one).
  void SetBoxWidth(float width);
  float GetBoxWidth() const { return m_boxWidth; }
  float GetBoxDepth() const { return m_boxDepth; }
  float GetMaxDistance() const { return m_maxDistance; }
  int GetLockMode() const { return m_lockMode; }
  void SetLockMode(int mode) { m_lockMode = mode; }
  const glm::mat4& GetBoxTransform() const { return m_boxTransform; }
  bool IsFlipped() const { return m_flipped; }

  // The radial menu's left and right items.
  void ResetRayCaster();
  void SaveActiveSite();
  // The up and down items: +1 lengthens every frame, -1 shortens, 0 stops.
  void SetDistanceChange(int direction);

  // Whether `project`'s driver still runs a cast.
  static bool IsCasting(VoxelProject& project);

 private:
  enum Icon { kUpIcon, kDownIcon, kResetIcon, kSaveIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  MultiplayerClient* Client() const;
  int ClientState() const;
  void FillRadialMenu();
  void SnapBoxWidth(float width);
  void StepMaxDistance();
  void PlaceBox(const VoxelProject& project);
  void LockFrame(const VoxelProject& project, const glm::mat4& world);
  void CastLocally(VoxelProject& project, RayCaster& caster) const;
  void RememberBox();

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  glm::mat4 m_boxTransform{1.0f};
  glm::mat4 m_controllerInProject{1.0f};
  float m_boxWidth = kDefaultBoxWidth;
  float m_maxDistance = kDefaultMaxDistance;
  float m_boxDepth = kDefaultBoxWidth;
  glm::vec3 m_savedBox{kDefaultBoxWidth, kDefaultMaxDistance, kDefaultBoxWidth};
  bool m_increasing = false;
  bool m_decreasing = false;
  bool m_flipped = false;
  bool m_radialFilled = false;
  int m_lockMode = kUnlocked;
};
