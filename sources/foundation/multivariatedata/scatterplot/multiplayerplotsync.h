#pragma once
// PlotSync over the multiplayer client (which sends, or only writes the
// world state while offline) and the world state the client keeps. Both
// are borrowed and must outlive this object. Render thread.
#include "foundation/multivariatedata/scatterplot/plotsync.h"

class MultiplayerClient;
namespace StateSync {
class WorldState;
}  // namespace StateSync

namespace MVD {

class MultiplayerPlotSync : public PlotSync {
 public:
  MultiplayerPlotSync(MultiplayerClient& client, const StateSync::WorldState& worldState)
      : m_client(client), m_worldState(worldState) {}
  void SendTransform(const glm::mat4& transform) override;
  void SendAxisIndex(const glm::ivec4& axisIndex) override;
  glm::mat4 SharedTransform() const override;
  glm::ivec4 SharedAxisIndex() const override;

 private:
  MultiplayerClient& m_client;
  const StateSync::WorldState& m_worldState;
};

}  // namespace MVD
