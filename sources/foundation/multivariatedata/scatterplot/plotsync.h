#pragma once
// How a scatterplot shares its placement and its column choice with the
// other users of a multiplayer room: what it sends, and what the room's
// world state currently holds. Render thread.
#include <glm/glm.hpp>

namespace MVD {

class PlotSync {
 public:
  virtual ~PlotSync() = default;
  virtual void SendTransform(const glm::mat4& transform) = 0;
  virtual void SendAxisIndex(const glm::ivec4& axisIndex) = 0;
  // The room's current values; all zero when nobody set them.
  virtual glm::mat4 SharedTransform() const = 0;
  virtual glm::ivec4 SharedAxisIndex() const = 0;
};

}  // namespace MVD
