#include "statesync/globalstaterecord.h"

#include <cstring>
#include <glm/glm.hpp>

namespace StateSync {

namespace {

template <typename T>
void Put(std::array<uint8_t, GlobalStateRecord::kSize>& record, size_t offset, const T& value) {
  std::memcpy(record.data() + offset, &value, sizeof(T));
}

}  // namespace

// The identity with a 1.2 in the last element: the scale the scene uses
// until a project sets its own.
glm::mat4 GlobalStateRecord::DefaultProjectTransformation() {
  glm::mat4 unplaced(1.0f);
  unplaced[3][3] = 1.2f;
  return unplaced;
}

std::array<uint8_t, GlobalStateRecord::kSize> GlobalStateRecord::Defaults() {
  using R = GlobalStateRecord;
  std::array<uint8_t, kSize> record{};
  Put(record, R::ProjectTransformation, DefaultProjectTransformation());
  Put(record, R::AttachedProjectTransformation, DefaultProjectTransformation());
  // "Nothing chosen" for the shader and palette choices of both projects.
  for (size_t offset = R::ShaderVariant; offset < R::CountingPointUniqueID; offset += 4) {
    Put(record, offset, int32_t{-1});
  }
  Put(record, R::Version, kCurrentVersion);
  Put(record, R::UserColors, int32_t{-2236963});  // 0xFFDDDDDD, light grey
  Put(record, R::IsRoomOn, uint8_t{1});
  Put(record, R::SkyboxID, int32_t{-1});
  Put(record, R::RoomBrightness, 1.0f);
  Put(record, R::UseAutoBrightness, uint8_t{1});
  Put(record, R::IsShowingMasks, int32_t{60});
  Put(record, R::DroneCameraTransform, glm::mat4(1.0f));
  std::memset(record.data() + R::HardwareType, 6, kUserSlots);
  return record;
}

}  // namespace StateSync
