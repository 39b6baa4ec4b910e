#pragma once
// ProjectTitle: the open project's name in bold, with its citation below,
// written over the top left of the desktop window as the intro flight
// ends and fading out within about two seconds after it (alpha 200 at
// first, 0 from 1.78 seconds on). The text's style follows the window's
// area in points, so that it reads the same on a small and a large
// screen.
//
// Thread: render thread; Draw with the GL context current and the text
// engine's screen size and DPI set for the window.
#include <string>

#include <glm/vec2.hpp>

class VoxelProject;

class ProjectTitle {
 public:
  // While the intro plays the fade waits at its start.
  void Update(bool introPlaying, float seconds);
  float GetFadeSeconds() const { return m_fadeSeconds; }

  // "<b>name</b>", then a line with the citation trimmed when it has one.
  static std::string Text(const std::string& name, const std::string& citation);
  // The text style for a window of `areaPoints` square points.
  static const char* StyleForArea(double areaPoints);
  // 0..200 after `fadeSeconds` of fading.
  static int Alpha(float fadeSeconds);

  // Queues the title of `project` (nothing without one) for a window of
  // `windowPixels`; the caller renders the text engine.
  void Draw(const VoxelProject* project, glm::ivec2 windowPixels) const;

 private:
  float m_fadeSeconds = 0.0f;
};
