// Spoken commands seen in the picture: the two-channel sphere of the
// projects' shared fixture (channel 1 red, channel 2 green) drawn off
// screen before and after a sentence.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "core.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "scene/hud.h"
#include "support/hudtextpanel.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "vqapplication.h"

namespace {

// Speaks sentences to the application and judges the pixels it then draws. Say hands over the
// text, Picture waits for the project to settle and renders it off screen, and the pixel readers
// turn a room point or a position into colour values. Pictures are compared with each other or
// against loose thresholds, not with stored images. What a sentence changes stays in force for
// later pictures, so the order of Say and Picture matters. This side length serves both rendering
// and indexing, and the two must agree for the offsets to be right.
constexpr int kSpokenPicture = 96;

class VoiceCommandPicturesGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  void Say(const std::string& sentence) {
    TheCore().GetVoiceCommandManager()->HandleTranscription(TheCore().GetEventManager(), sentence);
  }
  Raster Picture(VoxelProject& project) {
    // Drawing earlier could catch the project half updated. It is EXPECT and not ASSERT because
    // gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(Settle(project));
    // A black background adds nothing to the colour sums and never counts as green.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return app_.OffScreenRender(glm::ivec2(kSpokenPicture));
  }
  // Red, green and blue where the room point `world` lands.
  glm::ivec3 SpokenRgbAt(const Raster& picture, const glm::vec3& world) {
    const NQ::Camera& camera = *TheCore().GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    // Dividing by w gives -1 to 1, which is shifted to 0 to 1 and scaled to pixels: a point in the
    // middle of the view lands at 0.5 * 96 = 48. The point has to be in view, because PixelOf does
    // not check its range.
    const glm::ivec2 at((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * static_cast<float>(kSpokenPicture));
    return PixelOf(picture, at.x, at.y);
  }
  static glm::ivec3 PixelOf(const Raster& picture, int x, int y) {
    // Three bytes per pixel, rows without padding: pixel (2, 1) starts at byte (1 * 96 + 2) * 3 =
    // 294.
    const uint8_t* rgb = picture.GetData() + (static_cast<size_t>(y) * kSpokenPicture + x) * 3;
    return {rgb[0], rgb[1], rgb[2]};
  }
};

TEST_F(VoiceCommandPicturesGLTest, BrightnessAndChannelSentencesChangeWhatIsDrawn) {
  VoxelProject* project = OpenMain(*s_twoChannels);
  ASSERT_NE(project, nullptr);
  // The volume's own origin in room coordinates, so the samples follow the project wherever it is
  // placed.
  const glm::vec3 centre = project->GetTransformation()->LocalToWorld(glm::vec3(0.0f));
  Say("set the brightness to 0.2");
  const glm::ivec3 dim = SpokenRgbAt(Picture(*project), centre);
  Say("increase the brightness");
  const glm::ivec3 bright = SpokenRgbAt(Picture(*project), centre);
  // The margin of 20 levels over the sum of three channels keeps rounding noise from passing as an
  // increase.
  EXPECT_GT(bright.r + bright.g + bright.b, dim.r + dim.g + dim.b + 20) << "dim " << dim.r << " bright " << bright.r;
  EXPECT_GT(bright.g, 20) << "both channels show";

  Say("hide channel 2");
  const Raster hidden = Picture(*project);
  EXPECT_GT(SpokenRgbAt(hidden, centre).r, 20) << "channel 1 still shows";
  // Scans the whole picture, as green left over at the rim would escape a sample at the centre.
  // Two levels of slack allow for rounding: red 30 with green 32 passes, green 33 is counted.
  int greenAboveRed = 0;
  for (int y = 0; y < kSpokenPicture; ++y)
    for (int x = 0; x < kSpokenPicture; ++x) {
      const glm::ivec3 pixel = PixelOf(hidden, x, y);
      if (pixel.g > pixel.r + 2) ++greenAboveRed;
    }
  EXPECT_EQ(greenAboveRed, 0);
}

}  // namespace

namespace {

// How far apart two pictures are: the sum over pixels of the largest
// channel difference.
long PictureDistance(const Raster& a, const Raster& b) {
  long distance = 0;
  for (int i = 0; i < kSpokenPicture * kSpokenPicture; ++i) {
    int largest = 0;
    // Only the largest of the three differences counts, so a pixel that differs by 10, 40 and 5
    // adds 40. Both pictures must have the shared side length.
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a.GetData()[i * 3 + c] - b.GetData()[i * 3 + c]));
    distance += largest;
  }
  return distance;
}

TEST_F(VoiceCommandPicturesGLTest, EveryRenderModeSaidDrawsAPictureOfItsOwn) {
  VoxelProject* project = OpenMain(*s_project);
  ASSERT_NE(project, nullptr);
  std::vector<std::string> replies;
  // Swaps the HUD panel for one that puts the answers into replies, where they can be compared as
  // text.
  TheCore().GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&replies));
  RenderSchemes& schemes = *project->GetRenderSchemes();
  // One mode with the sentences that enter and leave it. A null option means there is no option
  // flag to check, and render is the render ID expected while the mode is on.
  struct Mode {
    const char* on;
    const char* off;  // null: a mode only another one leaves
    const char* option;
    int render;
    const char* reply;
  };
  // Average comes first because it is already active when the project opens, as its reply says.
  // The following rows switch options of render 0, and the surface changes to render 1.
  const Mode modes[] = {
      {"turn on average", nullptr, nullptr, 0, "Average already enabled"},
      {"turn on absorption", "turn off absorption", "EMISSION", 0, "Absorption enabled"},
      {"use maximum projection", "turn off max projection", "MAXPROJECTION", 0, "Maximum Projection enabled"},
      {"turn on the gradient map", "disable the gradient map", "GRAD", 0, "Gradient Map enabled"},
      {"turn on the value map", "turn the value map off", "COLORMAP", 0, "Value Map enabled"},
      {"enable the depth map", "turn off the depth map", "ZMAP", 0, "Depth Map enabled"},
      {"turn on the surface", "turn off the surface", nullptr, 1, "Surface enabled"},
  };
  std::vector<Raster> pictures;
  for (const Mode& mode : modes) {
    // Emptied for each mode, so the last reply can only come from the sentence just said. The
    // assertion below also guards back(), which is undefined on an empty vector.
    replies.clear();
    Say(mode.on);
    ASSERT_FALSE(replies.empty()) << mode.on;
    EXPECT_NE(replies.back().find(mode.reply), std::string::npos) << mode.on << ": " << replies.back();
    EXPECT_EQ(schemes.GetCurrentRenderID(), mode.render) << mode.on;
    if (mode.option != nullptr) {
      EXPECT_TRUE(schemes.GetCurrentRender()->IsOptionEnabled(mode.option)) << mode.on;
    }
    // Taken while the mode is on. Leaving it afterwards keeps one mode from showing in the picture
    // of the next.
    pictures.push_back(Picture(*project));
    if (mode.off != nullptr) Say(mode.off);
    if (mode.option != nullptr) {
      // Each row with an option has an off sentence too, so the message never streams a null
      // pointer.
      EXPECT_FALSE(schemes.GetCurrentRender()->IsOptionEnabled(mode.option)) << mode.off;
    }
  }
  // Each pair differs by more than a few levels over a few pixels.
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j)
      EXPECT_GT(PictureDistance(pictures[i], pictures[j]), 2000) << modes[i].on << " / " << modes[j].on;
}

}  // namespace
