#include "keyframes/keyframefinitevalues.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "statesync/globalstaterecord.h"

namespace {

using FiniteRecord = StateSync::GlobalStateRecord;

// An item of `floats` floats, `repeats` times in a row (the per-user slots).
struct MovedItem {
  const char* name;
  size_t offset;
  size_t floats;
  size_t repeats;
};

constexpr size_t kMat4Floats = 16;

constexpr MovedItem kMovedItems[] = {
    {"ProjectTransformation", FiniteRecord::ProjectTransformation, kMat4Floats, 1},
    {"AttachedProjectTransformation", FiniteRecord::AttachedProjectTransformation, kMat4Floats, 1},
    {"Cutplanes", FiniteRecord::Cutplanes, 40, 1},
    {"HeadTransform", FiniteRecord::HeadTransform, kMat4Floats, FiniteRecord::kUserSlots},
    {"ROI", FiniteRecord::ROI, 6, 1},
    {"RotationDirection", FiniteRecord::RotationDirection, 3, 1},
    {"RotationPoint", FiniteRecord::RotationPoint, 3, 1},
    {"MeshTransformation", FiniteRecord::MeshTransformation, kMat4Floats, 1},
    {"AttachedMeshTransformation", FiniteRecord::AttachedMeshTransformation, kMat4Floats, 1},
    {"SurfaceGlobalOpacity", FiniteRecord::SurfaceGlobalOpacity, 1, 1},
};

// The record's fields sit at odd offsets: each float is copied out.
bool AreFinite(const uint8_t* bytes, size_t floats) {
  for (size_t i = 0; i < floats; ++i) {
    float value = 0.0f;
    std::memcpy(&value, bytes + i * sizeof(float), sizeof(float));
    if (!std::isfinite(value)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ResetKeyFrameValuesNotFinite(StateSync::WorldState& state) {
  std::vector<std::string> reset;
  auto* const bytes = static_cast<uint8_t*>(state.MutableGlobalBytes());
  if (bytes == nullptr) return reset;
  StateSync::WorldState fresh;
  fresh.ResetToDefaults();
  const auto* const defaults = static_cast<const uint8_t*>(fresh.GlobalBytes());
  for (const MovedItem& item : kMovedItems) {
    const size_t itemBytes = item.floats * sizeof(float);
    bool named = false;
    for (size_t i = 0; i < item.repeats; ++i) {
      const size_t offset = item.offset + i * itemBytes;
      if (AreFinite(bytes + offset, item.floats)) continue;
      std::memcpy(bytes + offset, defaults + offset, itemBytes);
      if (!named) reset.emplace_back(item.name);
      named = true;
    }
  }
  return reset;
}
