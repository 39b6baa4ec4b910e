/*
 * Builds a table whose rows pair a call that sends a value through the client with a check that
 * looks for it in a world state. Items kept as sections of the state buffer are read back as
 * containers, and the others as single fields compared with their cleared value. The rows depend
 * on nothing but the client or world state passed in.
 */
#pragma once
// The items an open project shares with the room, each with a value that
// stands out and a check of whether a world state still holds it: what a
// closed project must leave empty for every user. (Its placement goes out
// as the zero matrix, which the world state never applies: a placement is
// only ever replaced by the next project's.)
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqrecords/staterecords.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace testing_support {

// The two functions of a row belong together: the value sent by share must be one that held can
// tell from the cleared state, or the check would pass for an item that was never shared.
struct SharedProjectItem {
  std::string name;
  std::function<void(MultiplayerClient&)> share;
  std::function<bool(const StateSync::WorldState&)> held;
};

// The mesh whose own transform the table shares.
inline constexpr const char* kSharedMeshName = "cube";

// T is the container the section is read into, so it has to match what the client writes there.
// Contents are not compared: a single leftover entry counts as held.
template <typename T>
bool SectionHolds(const StateSync::WorldState& world, int section) {
  T value;
  world.GetStateBuffer().ReadSection(section, value);
  return !value.empty();
}

// A pure translation, differing from the identity only in its last column (0.5, -2, 3, 1). That is
// enough for the ray caster check, which compares with the identity.
inline glm::mat4 SharedItemMatrix() { return glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -2.0f, 3.0f)); }

inline std::vector<SharedProjectItem> SharedProjectItems() {
  using R = StateSync::GlobalStateRecord;
  using B = StateBuffer;
  using World = const StateSync::WorldState&;
  using Client = MultiplayerClient&;
  namespace SR = StateRecords;
  // The cleared value is not the same for every field: the ray caster transform is compared with
  // the identity, the cut planes, saved flag and data source with zero. The values shared must
  // avoid these, hence true and 2. The hash check reads one char, so any text that does not start
  // with a null character will do.
  return {
      {"cut planes",
       [](Client c) {
         // The check reads a single vec4, so this one plane must not be all zeros.
         std::vector<glm::vec4> planes{glm::vec4(0.0f, 0.0f, 1.0f, -0.5f)};
         c.UpdateCutplanes(planes);
       },
       [](World w) { return w.GetField<glm::vec4>(R::Cutplanes) != glm::vec4(0.0f); }},
      {"mesh transform", [](Client c) { c.UpdateMeshTransforms(kSharedMeshName, SharedItemMatrix()); },
       [](World w) {
         // Looks for the shared mesh's own key, so transforms of other meshes do not count as
         // held.
         NQSerialisation::MeshTransforms transforms;
         w.GetStateBuffer().ReadSection(B::IndependentMeshTransforms, transforms);
         return transforms.count(kSharedMeshName) != 0;
       }},
      {"counting points", [](Client c) { c.UpdateCountingPoints({SR::ColorPoint{glm::vec3(1.0f), 2, 3}}); },
       [](World w) { return SectionHolds<std::vector<SR::ColorPoint>>(w, B::CountingPoints); }},
      {"counting colour map", [](Client c) { c.UpdateCountingPointColorMap({{1, 4}}); },
       [](World w) { return SectionHolds<NQSerialisation::CountingPointColorMap>(w, B::CountingPointColorMap); }},
      {"onion series",
       [](Client c) {
         // One series with one point; the check sees only that the outer container is not empty.
         c.UpdateMultiTrackingSeries({{1, SR::OnionPointSeries{glm::ivec3(1), {{0, glm::vec3(1.0f)}}}}});
       },
       [](World w) { return SectionHolds<NQSerialisation::MultiTrackingSeries>(w, B::MultiTrackingSeries); }},
      {"onion hash", [](Client c) { c.UpdateMultiTrackingHash("tracks"); },
       [](World w) { return w.GetField<char>(R::MultiTrackingHash) != '\0'; }},
      {"arrows", [](Client c) { c.UpdateArrowDecorations({SR::Arrow{}}); },
       [](World w) { return SectionHolds<std::vector<SR::Arrow>>(w, B::ArrowDecorations); }},
      {"boxes", [](Client c) { c.UpdateBoxDecorations({SR::Box{}}); },
       [](World w) { return SectionHolds<std::vector<SR::Box>>(w, B::BoxDecorations); }},
      {"angles", [](Client c) { c.UpdateAngleMeasurements({SR::AngleAnchor{}}); },
       [](World w) { return SectionHolds<std::vector<SR::AngleAnchor>>(w, B::AngleMeasurements); }},
      {"lengths", [](Client c) { c.UpdateLengthMeasurements({SR::LengthMeasurement(2)}); },
       [](World w) { return SectionHolds<std::vector<SR::LengthMeasurement>>(w, B::LengthMeasurements); }},
      {"labels", [](Client c) { c.UpdateLabels({SR::PlacedLeaderLabelInfo{1, glm::vec3(1.0f), "soma"}}); },
       [](World w) { return SectionHolds<std::vector<SR::PlacedLeaderLabelInfo>>(w, B::LeaderLabels); }},
      {"tag opacities", [](Client c) { c.UpdateSurfaceTagOpacities({{"axon", 0.25f}}); },
       [](World w) { return SectionHolds<NQSerialisation::SurfaceTagOpacities>(w, B::SurfaceTagOpacities); }},
      {"ray caster transform", [](Client c) { c.UpdateRayCasterTransform(SharedItemMatrix()); },
       [](World w) { return w.GetField<glm::mat4>(R::RayCasterTransform) != glm::mat4(1.0f); }},
      {"ray caster saved", [](Client c) { c.UpdateIsRayCasterSaved(true); },
       [](World w) { return w.GetField<uint8_t>(R::IsRayCasterSaved) != 0; }},
      {"data source", [](Client c) { c.UpdateMVDSource(2); },
       [](World w) { return w.GetField<uint8_t>(R::MVDSource) != 0; }},
  };
}

}  // namespace testing_support
