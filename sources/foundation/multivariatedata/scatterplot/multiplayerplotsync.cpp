/*
 * Forwards the plot's placement and column choice to the multiplayer client and reads the room's
 * current ones from the world state. No copy is kept here, so a read returns what the world state
 * holds at that moment.
 */
#include "foundation/multivariatedata/scatterplot/multiplayerplotsync.h"

#include "multiplayer/multiplayerclient.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace MVD {

void MultiplayerPlotSync::SendTransform(const glm::mat4& transform) {
  m_client.UpdateMVDTransform(transform);
}

void MultiplayerPlotSync::SendAxisIndex(const glm::ivec4& axisIndex) {
  m_client.UpdateMVDAxisIndex(axisIndex);
}

glm::mat4 MultiplayerPlotSync::SharedTransform() const {
  return m_worldState.GetField<glm::mat4>(StateSync::GlobalStateRecord::MVDTransformation);
}

glm::ivec4 MultiplayerPlotSync::SharedAxisIndex() const {
  return m_worldState.GetField<glm::ivec4>(StateSync::GlobalStateRecord::MVDAxisIndex);
}

}  // namespace MVD
