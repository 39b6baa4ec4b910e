// Spoken commands seen in the picture: the two-channel sphere of the
// projects' shared fixture (channel 1 red, channel 2 green) drawn off
// screen before and after a sentence.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "core.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "vqapplication.h"

namespace {

constexpr int kSpokenPicture = 96;

class VoiceCommandPicturesGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  void Say(const std::string& sentence) {
    TheCore().GetVoiceCommandManager()->HandleTranscription(TheCore().GetEventManager(), sentence);
  }
  Raster Picture(VoxelProject& project) {
    EXPECT_TRUE(Settle(project));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return app_.OffScreenRender(glm::ivec2(kSpokenPicture));
  }
  // Red, green and blue where the room point `world` lands.
  glm::ivec3 SpokenRgbAt(const Raster& picture, const glm::vec3& world) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::ivec2 at((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kSpokenPicture));
    return PixelOf(picture, at.x, at.y);
  }
  static glm::ivec3 PixelOf(const Raster& picture, int x, int y) {
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(y) * kSpokenPicture + x) * 3;
    return {rgb[0], rgb[1], rgb[2]};
  }
};

TEST_F(VoiceCommandPicturesGLTest, BrightnessAndChannelSentencesChangeWhatIsDrawn) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  ASSERT_NE(project, nullptr);
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
  Say("set the brightness to 0.2");
  const glm::ivec3 dim = SpokenRgbAt(Picture(*project), centre);
  Say("increase the brightness");
  const glm::ivec3 bright = SpokenRgbAt(Picture(*project), centre);
  EXPECT_GT(bright.r + bright.g + bright.b, dim.r + dim.g + dim.b + 20) << "dim " << dim.r << " bright " << bright.r;
  EXPECT_GT(bright.g, 20) << "both channels show";

  Say("hide channel 2");
  const Raster hidden = Picture(*project);
  EXPECT_GT(SpokenRgbAt(hidden, centre).r, 20) << "channel 1 still shows";
  int greenAboveRed = 0;
  for (int y = 0; y < kSpokenPicture; ++y)
    for (int x = 0; x < kSpokenPicture; ++x) {
      const glm::ivec3 pixel = PixelOf(hidden, x, y);
      if (pixel.g > pixel.r + 2) ++greenAboveRed;
    }
  EXPECT_EQ(greenAboveRed, 0);
}

}  // namespace
