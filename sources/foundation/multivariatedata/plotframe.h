#pragma once
// The grab handle of a scatterplot: a unit box whose transform places the
// plot's unit cube in the scene. The interactive object that the user
// grabs drives these fields (grabbed while held; moved set by a move and
// cleared by the plot once the new place was sent). Render thread.
#include <glm/glm.hpp>

namespace MVD {

struct PlotFrame {
  glm::mat4 transform{1.0f};
  bool grabbed = false;
  bool moved = false;
  bool enabled = true;  // a disabled frame cannot be picked

  // The mean length of the transform's three axes.
  float Scale() const {
    return (glm::length(glm::vec3(transform[0])) + glm::length(glm::vec3(transform[1])) +
            glm::length(glm::vec3(transform[2]))) /
           3.0f;
  }
  // A plot-local point in the world.
  glm::vec3 ToWorld(const glm::vec3& local) const {
    return glm::vec3(transform * glm::vec4(local, 1.0f));
  }
};

}  // namespace MVD
