#pragma once
// What the exhibit-mode screen saver needs of the running engine: the
// visitor's movement, the library and the project on show, and the few
// changes of scene it makes. Called on the render thread only.
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"

class ExhibitStation {
 public:
  virtual ~ExhibitStation() = default;

  // True when the visitor sees the scene through a headset.
  virtual bool UsesHeadset() = 0;
  virtual glm::vec3 GetHeadPosition() = 0;
  virtual bool IsHeadsetWorn() = 0;
  // Whether the desktop camera controls are being used.
  virtual bool IsDesktopCameraMoving() = 0;

  virtual bool HasProject() = 0;
  // "" without a project.
  virtual std::string GetProjectName() = 0;
  // In library order.
  virtual std::vector<VolumeLibrary::LibraryEntry> GetLibraryEntries() = 0;
  virtual std::string GetExhibitKeywords() = 0;
  virtual bool IsAProjectFile(const std::string& path) = 0;

  // The attract loop starts: drone camera off, project back in its place,
  // intro sequence playing, full (not foveated) rendering, menu closed.
  virtual void StartAttractLoop() = 0;
  // A visitor moved: intro sequence stopped, foveated rendering back.
  virtual void HandOverToVisitor() = 0;
  // The headset was just put on: the key-frame camera path from its start.
  virtual void RestartKeyFramePath() = 0;
  // Opens the library project `name`; on a later frame it is put back in
  // its place and the intro sequence plays.
  virtual void OpenExhibitProject(const std::string& name) = 0;
  // Exhibit mode switched on: the hands get their default tools back and
  // no menu panel stays open for visitors.
  virtual void PrepareForVisitors() = 0;
};
