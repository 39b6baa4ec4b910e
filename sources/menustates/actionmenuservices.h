#pragma once
// ActionMenuServices: what the dense-voxel action menu reaches outside its
// project and the menu stack: the narration player and the presentation
// manager (stopped when the menu closes the project), the tablet, the
// key-frame timeline, the mesh review list, the menus that depend on the
// project, and the writing of edited mask blocks before the shown frame
// changes.
//
// The base class does the work that needs only the project and the menus
// (mask blocks are written through the project's octree driver, the wrist
// menu is rebuilt, the mesh review list opens while the project's mesh set
// is in review mode) and answers idle for the rest: nothing plays, and the
// tablet and timeline calls change nothing. The menu's own services are
// CoreActionMenuServices, which reach the Core's narration player,
// presentation manager, tablet and key-frame manager; tests override it to
// watch the menu.
//
// Ownership: each menu owns an instance of this base for itself; services
// handed to it instead are borrowed and must outlive it.
// Thread: render thread, like the menu.
#include <glm/mat4x4.hpp>

class MenuStateMachine;
class VoxelProject;

class ActionMenuServices {
 public:
  // The narration player's states the menu tells apart.
  static constexpr int kNarrationPlaying = 2;
  static constexpr int kNarrationPaused = 3;
  // The presentation manager's state while a presentation plays.
  static constexpr int kPresentationPlaying = 1;

  virtual ~ActionMenuServices() = default;

  virtual int GetNarrationState() const { return 0; }
  virtual void StopNarration() {}
  virtual int GetPresentationState() const { return 0; }
  // Stops the playing presentation without moving on to its next slide.
  virtual void StopPresentation() {}

  virtual void SetTabletEnabled(bool enabled) { (void)enabled; }
  // The tablet's pose in the room.
  virtual void SetTabletTransform(const glm::mat4& transform) { (void)transform; }

  // Puts the shown time point on the key-frame timeline.
  virtual void UpdateKeyFrameTime(VoxelProject& project) { (void)project; }

  // Whether the project's meshes are being reviewed; the menu then opens
  // the review menu over itself first.
  // The project's mesh set is in review mode.
  virtual bool IsReviewingMeshes(const VoxelProject& project) const;
  // Pushes the mesh review list.
  virtual void OpenMeshReview(MenuStateMachine& machine);

  // After the current project of a pair changed: the wrist menu for
  // `channelCount` channels.
  virtual void ReloadProjectDependentMenus(MenuStateMachine& machine, int channelCount);

  // Writes the mask blocks edited on the shown time point. `frameChanges`
  // is true when the shown time point is about to change.
  virtual void SaveEditedMaskBlocks(VoxelProject& project, bool frameChanges);
};
