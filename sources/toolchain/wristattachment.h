#pragma once
// WristAttachment: what the toolchain places on the wrist of the hand that
// wears it (the wristwatch, and the flip menu that follows the watch). The
// toolchain computes the wrist pose every frame and hands it over; with no
// attachment set nothing is placed.
//
// Thread: render thread only.
#include <glm/mat4x4.hpp>

class WristAttachment {
 public:
  virtual ~WristAttachment() = default;
  // The wrist pose in world space, already turned to the watch face.
  virtual void PlaceAtWrist(const glm::mat4& wrist) = 0;
};
