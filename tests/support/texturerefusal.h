#pragma once
// While it lives, every 2-D texture image of one size (of one internal
// format only, when one is given) is specified empty, as a GL short of video
// memory leaves it: a framebuffer over such an image is incomplete. Swaps
// libepoxy's dispatch pointer of glTexImage2D for a forwarder, as GLCallSpy
// does. Render thread only; one at a time.
#include <cstdint>

#include <glm/vec2.hpp>

namespace testing_support {

class TextureRefusal {
 public:
  // `internalFormat` 0: images of every format.
  TextureRefusal(glm::ivec2 size, int32_t internalFormat = 0);
  ~TextureRefusal();
  TextureRefusal(const TextureRefusal&) = delete;
  TextureRefusal& operator=(const TextureRefusal&) = delete;
};

}  // namespace testing_support
