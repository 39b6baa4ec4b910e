#pragma once
// SourceDisplayDefaults: the look a project's source suggested, as the
// conversion kept it in the project file (ProjectIO::Project::
// GetWindowDefaults, GetContrastDefaults, GetOpticalModel), put on the
// renders of a project that opens without a look of its own:
// - window: every render's "RGBA Window Low" and "High" take one range per
//   channel (the first range for channels the text names none for), its
//   "Window" the range spanning them all (the colour shaders narrow it by
//   each channel's, so a channel keeps its own range);
// - contrast: with one channel every render's float "Contrast" takes the
//   first number; with more, every render's vec4 "Contrast" one number per
//   channel (the first for channels the text names none for) and the float
//   stays, as the shaders multiply the two. Each number is held to its
//   slider's range;
// - optical model: absorption switches the volume render (render 0) to
//   "EMISSION", maximum intensity projection to "MAXPROJECTION" (each rules
//   the other out); the other renders keep their options.
// A window or contrast text that does not parse, holds a number that is
// not finite, a range whose lower bound is not below its upper one or a
// contrast not above 0 is warned about and changes nothing of its kind.
//
// Thread: render thread with the GL context current, as RenderSchemes.
#include <string>

#include "projectfileio/project.h"

class RenderSchemes;

class SourceDisplayDefaults {
 public:
  explicit SourceDisplayDefaults(const ProjectIO::Project& project);

  // `channels`: the project's channel count, 1 to 4.
  void ApplyTo(RenderSchemes& schemes, int channels) const;

 private:
  void ApplyWindow(RenderSchemes& schemes) const;
  void ApplyContrast(RenderSchemes& schemes, int channels) const;
  void ApplyOpticalModel(RenderSchemes& schemes) const;

  std::string m_window;
  std::string m_contrast;
  ProjectIO::OpticalModel m_model = ProjectIO::OpticalModel::kDefault;
};
