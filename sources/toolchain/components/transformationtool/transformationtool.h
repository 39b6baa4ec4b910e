#pragma once
// TransformationTool: the logic of the transformation tool. With grip or
// trigger a hand picks up the main project, the attached one or both (or
// only their surfaces, in move-mesh-only mode; TransformationHeldObject)
// and drags them rigidly; with both hands holding the same objects, they
// scale by the ratio of the hands' distances and turn by half the hands'
// turn about the point between the tips. Bounding boxes take the held
// colour while a project is held (without boxes the controller lights
// up instead, and the tool's object mover stops hovering meanwhile); the
// controller's indicator shows while a project is in move-mesh-only mode.
// The radial menu spins the data about Z, switches the laser pointer,
// resets the surfaces' transforms and toggles surfaces-only; a three-arrow
// gizmo marks the tip.
//
// Point-set mode 1 ("Surfaces") and 2 ("Projects"), during which the tool
// is busy (the hand keeps it; Tool::IsBusy): the trigger places
// numbered pairs of points (first red, second blue, 99 pairs at most), a
// point under the tip can be dragged, and the confirmation aligns the
// current project's mesh set to its volume, or the attached project to
// the main one, by the similarity fit of the pairs
// (misc/pointsetregistration.h).
//
// Grab state: 0 nothing, bit 1 the main project's object, bit 2 the
// attached project's (3 both). The grab reference and the pairs are
// shared by both hands' instances (TransformationSharedState); creating
// an instance resets them.
//
// Frames: controller poses and tips are world coordinates (through the
// Core's VR world transform); registration points are stored in their
// project's coordinates.
//
// Ownership: owned by its tool; the textures are shared with the texture
// manager. Thread: render thread only.
#include <array>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

struct TransformationSharedState;

class BaseProject;
class Core;
class VoxelProject;

class TransformationTool : public ToolComponent {
 public:
  static constexpr int kHoldsMain = 1;
  static constexpr int kHoldsAttached = 2;
  static constexpr int kHoldsBoth = 3;
  static constexpr int kNoPointSet = 0;
  static constexpr int kSurfacesPointSet = 1;
  static constexpr int kProjectsPointSet = 2;
  static constexpr size_t kMaxRegistrationEntries = 99;
  static constexpr float kTickPulse = 0.5f;
  static constexpr float kRefusalPulse = 2.0f;
  static constexpr float kTickDistance = 0.05f;
  static constexpr float kHoverDistance = 0.015f;
  static constexpr float kPointerLength = 0.25f;
  static constexpr float kPointerWidth = 0.002f;
  static constexpr float kPointSize = 0.0035f;
  static const glm::ivec4 kHeldBoxColor;
  static const glm::ivec4 kIdleBoxColor;

  static int TypeId();

  explicit TransformationTool(Tool* tool);
  ~TransformationTool() override;

  // Grip or trigger grabs (the trigger places a point in point-set mode);
  // the touchpad is taken from teleporting unless the hand teleports.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The first update fills the radial menu (its component is made after
  // this one).
  void Update(float seconds) override;

  // Radial actions.
  void RotateData();
  void TogglePointer();
  void ResetSurfaces();
  void ToggleSurfacesOnly();
  // The gizmo at the tip, `userId` the slot of the user whose tool it is
  // (the frame passes this user's own while connected to a room), -1 for
  // none: then it is not drawn during a key-frame capture. Connected, a
  // user's gizmo takes that user's avatar colour from the room.
  void DrawPointer(int userId) const;

  // Registration.
  int GetPointSetMode() const { return m_pointSetMode; }
  // A point-set mode other than 0 makes the tool busy (Tool::IsBusy): the
  // hand keeps it while it collects points.
  void SetPointSetMode(int mode);
  void StartNewPointSet();
  // Mode 0, one open pair, radial item 3 back to "Transform Surfaces Only".
  void ClearPointSets();
  // At least four complete pairs.
  bool HasEnoughPairs() const;
  bool IsWaitingForSecondPoint() const;
  bool IsHoveringPoint() const { return m_isHoveringPoint; }
  // Applies the fit for the current mode: true when it ran; otherwise the
  // controller gets the refusal pulse and nothing changes.
  bool ConfirmPointSet();
  // The wrist menu chose a tool: the grab ends; below 2 the surfaces-only
  // item reads "Transform Surfaces Only" again.
  void OnWristSelection(const std::string& argument);

  int GetGrabState() const { return m_grabState; }
  bool IsPointerOn() const { return m_pointerOn; }
  // The switches both hands' tools of one engine share.
  static bool GetProjectLock(const Core* core);
  static void SetProjectLock(const Core* core, bool lock);
  static bool GetSurfacesOnly(const Core* core);
  static std::array<bool, 2> GetMenuRefreshFlags(const Core* core);
  static void SetMenuRefreshFlags(const Core* core, const std::array<bool, 2>& flags);

 private:
  enum Icon { kResetIcon, kPointerIcon, kSurfacesOnIcon, kSurfacesOffIcon, kRotateIcon, kIconCount };

  Core* GetCore() const;
  // This engine's state shared with the other hand's tool.
  TransformationSharedState& Shared() const;
  BaseProject* MainProject() const;
  VoxelProject* AttachedProject() const;
  BaseProject* ProjectOf(int index) const;
  int HandIndex() const;
  NQ::VR::IControllerPtr OtherController() const;
  TransformationTool* OtherInstance() const;
  void Pulse(float strength) const;
  void SetUp();
  void SetSurfacesItem(bool surfacesOnly);
  void SetPointerItem();

  // Grabbing.
  bool TakesTouchpad() const;
  void StartGrab();
  int ChooseHeld() const;
  bool IsTipInside(const BaseProject& project) const;
  // Within 0.05 of one of the project's surfaces (in the mesh's frame) or
  // inside one (a ray along +x crosses it an odd number of times).
  bool IsTipOnSurface(const BaseProject& project) const;
  void Reanchor() const;
  void MoveOneHand() const;
  void MoveTwoHands() const;
  void MoveHeld(int held, const glm::mat4& motion) const;
  void FollowOtherHand();
  void TickWhileDragging();
  void ColourBoxes() const;
  void ShowMeshOnlyNotice(bool meshOnly) const;
  // This user's slot while the client is connected to a room, else -1.
  int SessionUserId() const;
  bool IsProjectHeld(int index) const;
  void DrawLaser();

  // Registration.
  void AddRegistrationPoint();
  BaseProject* PointProject(bool second) const;
  void DrawRegistrationPoints();
  void DrawRegistrationBoxes() const;
  void EditPoint(glm::vec3& point, BaseProject& project, const glm::ivec4& colour, bool& hovered) const;
  void DrawPointLabel(int number, const glm::vec3& point, BaseProject& project) const;
  glm::mat4 SolveRegistration(const glm::mat4& meshSetTransform, bool surfaces) const;

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  glm::vec3 m_lastTickPosition{0.0f};
  int m_grabState = 0;
  int m_pointSetMode = kNoPointSet;
  bool m_isHoveringPoint = false;
  bool m_pointerOn = false;
  bool m_setUp = false;
};
