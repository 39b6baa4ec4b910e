#include "keyframes/introcamerapath.h"

#include <cstdint>
#include <cstdio>

#include "keyframes/itrack.h"
#include "nqframework/nqscene/nqscenenode.h"

namespace {

constexpr int32_t kIntroCameraTimesMs[] = {0, 3000, 6000, 6001, 9000, 9001, 15000, 15001, 19000};

}  // namespace

void FillIntroCameraPath(ITrack& cameraTrack, NQ::SceneNode* room) {
  if (room == nullptr) return;
  int index = 0;
  for (const int32_t time : kIntroCameraTimesMs) {
    char name[24];
    std::snprintf(name, sizeof(name), "Camera_%03d", index++);
    if (NQ::SceneNode* node = room->FindByName(name)) cameraTrack.AddKeyFrame(time, 0, node->GetWorldTransform());
  }
}
