#pragma once
// OwningProject: an opened project as the parts it owns see it: where it
// stands in the room (its transformation, made by the concrete project's
// Init and null before), the renderer of its own geometry this frame
// (project coordinates; null for a project built without a Core) and its
// name. BaseProject implements it; a part keeps this instead of its
// project, so that it needs no project header.
//
// The parts' interfaces that ask more of a project derive from it
// virtually: a project implements each of them on one OwningProject.
//
// Thread: render thread.
#include <string>

class GeometryRenderer;
class ITransformation;

class OwningProject {
 public:
  virtual ITransformation* GetTransformation() const = 0;
  virtual GeometryRenderer* GetGrFront() const = 0;
  virtual const std::string& GetProjectName() const = 0;

 protected:
  ~OwningProject() = default;
};
