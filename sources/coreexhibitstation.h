#pragma once
// CoreExhibitStation: the exhibit-mode screen saver's view of the running
// engine: the visitor's movement from the VR selector's back end or the
// desktop camera controller, the volume library and the project on show,
// projects opened through the card manager. What the loop does to the
// scene goes through AttractLoopControls, which do nothing until the
// application installs its own.
//
// Ownership: Core owns one, made with the screen saver after the services
// it reads (VR selector, card manager); the controls are the caller's and
// must outlive the station or be replaced first.
// Threads: render thread only. A project opened for the loop is put back
// in its place by a main-thread job on a later frame; a job left over when
// the station is gone does nothing.
#include <memory>

#include "exhibitstation.h"

class AttractLoopControls;
class Core;

class CoreExhibitStation : public ExhibitStation {
 public:
  explicit CoreExhibitStation(Core* core);
  ~CoreExhibitStation() override;
  CoreExhibitStation(const CoreExhibitStation&) = delete;
  CoreExhibitStation& operator=(const CoreExhibitStation&) = delete;

  // Null restores the do-nothing default.
  void SetControls(AttractLoopControls* controls);
  AttractLoopControls* GetControls() const { return m_controls; }

  bool UsesHeadset() override;
  glm::vec3 GetHeadPosition() override;
  bool IsHeadsetWorn() override;
  bool IsDesktopCameraMoving() override;
  bool HasProject() override;
  std::string GetProjectName() override;
  std::vector<VolumeLibrary::LibraryEntry> GetLibraryEntries() override;
  // The setting "exhibitModeKeywords".
  std::string GetExhibitKeywords() override;
  bool IsAProjectFile(const std::string& path) override;
  void StartAttractLoop() override;
  void HandOverToVisitor() override;
  void RestartKeyFramePath() override;
  void OpenExhibitProject(const std::string& name) override;
  void PrepareForVisitors() override;

 private:
  Core* m_core;
  AttractLoopControls* m_controls;
  // Main-thread jobs hold it weakly: expired once the station is gone.
  std::shared_ptr<CoreExhibitStation*> m_alive;
};
