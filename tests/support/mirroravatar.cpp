/*
 * Stages a mirror scene and judges what was drawn in it. LoadMirrorAvatar and PlaceMirrorUser set
 * the scene up: the first fills the avatar cache and waits for the load, the second fixes the
 * camera and the figure's colour. Once a test has drawn the mirror, ReadMirror sorts the pixels
 * around a point into colour counts, and the two Expect functions check those counts. The counts
 * are numbers of pixels, so their limits depend on how large the mirror is drawn.
 */
#include "support/mirroravatar.h"

#include <chrono>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "support/pythonoutput.h"
#include "support/waituntil.h"

namespace testing_support {

namespace {

// `channel` is bright and at least three times each of the others.
bool MirrorMostly(const Rgba& pixel, size_t channel) {
  // Multiplying the other channel avoids a division: (200, 60, 60) passes for red since 180 <=
  // 200, while (200, 70, 60) fails since 210 > 200. Black would pass this ratio, so the brightness
  // test at the end is what rejects it.
  const int value = pixel[channel];
  for (size_t other = 0; other < 3; ++other) {
    if (other != channel && pixel[other] * 3 > value) return false;
  }
  return value > 60;
}

}  // namespace

testing::AssertionResult LoadMirrorAvatar(AvatarManager& avatars, const boost::filesystem::path& localAppData,
                                          const char* model) {
  const boost::filesystem::path folder = localAppData / "avatars";
  boost::filesystem::create_directories(folder);
  // The file name comes from the same URL and version 0 that go into the settings below; change
  // one without the other and the cached file no longer matches the user's avatar.
  const std::string cached = (folder / AvatarManager::CacheName(kMirrorAvatarUrl, 0)).string();
  CommandOutput("/usr/bin/python3 " VELQUOR_TESTS_SOURCE_DIR "/foundation/meshset/fixtures/write_gltf.py " + cached +
                " " VELQUOR_TESTS_SOURCE_DIR "/support/" + model);
  ConfigManager::SetStringVariable("avatarGlbURL", kMirrorAvatarUrl);
  ConfigManager::SetIntVariable("avatarGlbVersion", 0);
  avatars.AddModel(-1);
  // The load completes across updates, so each poll advances the manager before asking; without
  // the Update call the wait would only watch.
  return WaitUntil([&] {
    avatars.Update(0.01f);
    return avatars.HasUserAvatar(-1);
  }, std::chrono::seconds(10), "the local avatar loaded");
}

void PlaceMirrorUser(NQ::Camera& camera) {
  camera.SetUp({0.0f, 0.0f, 1.0f});
  camera.SetPosition({0.0f, 0.0f, 1.6f});
  camera.SetDirection({0.0f, 1.0f, 0.0f});
  camera.SetClipPlanes(0.1f, 100.0f);
  camera.UpdateProjectionMatrix();
  // The constant does not fit a signed int; the cast keeps its 32 bits, opaque with red and green
  // full and blue zero.
  ConfigManager::SetIntVariable("avatarColorARGB", static_cast<int>(0xFFFFFF00u));
  ConfigManager::SetIntVariable("avatarEmotion", 0);
}

void ExpectGlowFigure(const MirrorPicture& picture) {
  EXPECT_GT(picture.figure, 20) << "without an avatar model the glow figure stands in";
  // Counts cannot be negative, so a zero sum means that each of the three is zero.
  EXPECT_EQ(picture.red + picture.green + picture.blue, 0);
}

void ExpectMirroredAvatar(const MirrorPicture& picture) {
  EXPECT_GT(picture.red, 200) << "the model's front faces the user";
  EXPECT_EQ(picture.blue, 0) << "its back is culled, not its front";
  EXPECT_GT(picture.green, 20);
  EXPECT_GT(picture.greenX, 0.1f) << "its right-hand side is on the right, as in a mirror";
  EXPECT_EQ(picture.figure, 0) << "the glow figure steps back beside the model";
}

MirrorPicture ReadMirror(const GLPixels& pixels, glm::vec2 centre, glm::vec2 unitsPerPixel, float halfSide) {
  // The reach is cut to whole pixels on either side of the centre: a half side of 1.0 at 0.25
  // units per pixel gives 4, so dx runs from -4 to 4, nine columns.
  const int reachX = static_cast<int>(halfSide / unitsPerPixel.x);
  const int reachY = static_cast<int>(halfSide / unitsPerPixel.y);
  MirrorPicture picture;
  for (int dy = -reachY; dy <= reachY; ++dy) {
    for (int dx = -reachX; dx <= reachX; ++dx) {
      const int x = static_cast<int>(centre.x) + dx;
      const int y = static_cast<int>(centre.y) + dy;
      // A square that hangs over the picture's edge is counted only where it overlaps.
      if (x < 0 || y < 0 || x >= pixels.Width() || y >= pixels.Height()) continue;
      const Rgba pixel = pixels.At(x, y);
      picture.red += MirrorMostly(pixel, 0) ? 1 : 0;
      picture.blue += MirrorMostly(pixel, 2) ? 1 : 0;
      // Yellow such as (255, 255, 0) counts here and not as red or green, because neither of those
      // is three times the other.
      picture.figure += pixel[0] > 60 && pixel[1] > 60 && pixel[2] * 3 < pixel[0] ? 1 : 0;
      picture.white += pixel[0] > 150 && pixel[1] > 150 && pixel[2] > 150 ? 1 : 0;
      if (MirrorMostly(pixel, 1)) {
        ++picture.green;
        picture.greenX += static_cast<float>(dx) * unitsPerPixel.x;
      }
    }
  }
  // greenX holds a sum until here. With no green pixel it stays 0, which also fails the check for
  // more than 0.1.
  if (picture.green > 0) picture.greenX /= static_cast<float>(picture.green);
  return picture;
}

}  // namespace testing_support
