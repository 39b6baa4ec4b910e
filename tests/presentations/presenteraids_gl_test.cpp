// The presenter's aids in a running application: the teleprompter's page
// numbers, its picture (text where the first line lies, the page below
// the last one, moved up by a scroll), its scrolling limits and the panel
// it places before the head; the studio camera's model, mirror picture,
// filming size and the presenter's own avatar from the application's
// frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "avatarmanager/avatarmanager.h"
#include "capture/capturemanager.h"
#include "capture/dronecamera.h"
#include "capture/imagerender.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "presentations/teleprompter.h"
#include "support/applicationgltest.h"
#include "support/glpixels.h"
#include "support/pythonoutput.h"
#include "support/waituntil.h"

namespace {

TEST(TeleprompterLayoutTest, TheTextsHeightGivesTheScrollEndAndTheSingleScriptPanel) {
  const Teleprompter::Layout page = Teleprompter::LayoutFor(400.0f, 0.0f, false);
  EXPECT_NEAR(page.scrollEnd, 400.0f * 0.005f * 0.99865615f - 1.8553454f, 1e-6f);
  EXPECT_NEAR(page.scrollEnd, 0.14197f, 1e-4f);
  EXPECT_EQ(page.frameSize, glm::ivec2(600, 400));
  const Teleprompter::Layout single = Teleprompter::LayoutFor(300.0f, 8.0f, true);
  EXPECT_EQ(single.frameSize, glm::ivec2(600, 304));
  EXPECT_NEAR(single.panelHeight * 0.0025f, 0.76f, 1e-6f);
}

// Short lines fit the page's width; long ones are wrapped.
std::string ScriptLines(int count, bool long_ = false) {
  std::string text;
  for (int line = 0; line < count; ++line) {
    text += "Line " + std::to_string(line) + (long_ ? " of the talk, which goes on for a good while.\n" : ".\n");
  }
  return text;
}

class PresenterAidsGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    core_ = app_.GetCore();
    ASSERT_NE(core_->GetTeleprompter(), nullptr);
  }
  Teleprompter& Prompter() { return *core_->GetTeleprompter(); }

  // Per row of the panel's picture from the top: whether it holds text.
  std::vector<bool> TextRows() {
    Prompter().PreDrawGUI();
    int width = 0;
    int height = 0;
    Prompter().GetFrameBuffer()->GetSize(width, height);
    const testing_support::GLPixels pixels =
        testing_support::GLPixels::OfTexture(Prompter().GetPanelTexture()->GetId(), width, height);
    std::vector<bool> rows(static_cast<size_t>(height), false);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width / 2; ++x) {
        const testing_support::Rgba p = pixels.At(x, height - 1 - y);
        if (p[0] > 160 && p[1] > 160 && p[2] > 160) rows[static_cast<size_t>(y)] = true;
      }
    }
    return rows;
  }

  Core* core_ = nullptr;
};

// The shift (rows up) that best lays `after` over `before`.
int UpwardShift(const std::vector<bool>& before, const std::vector<bool>& after) {
  int best = -1;
  size_t fewest = before.size();
  for (int shift = 0; shift < 100; ++shift) {
    size_t mismatches = 0;
    for (size_t y = 0; y + static_cast<size_t>(shift) < before.size(); ++y) {
      if (after[y] != before[y + static_cast<size_t>(shift)]) ++mismatches;
    }
    if (mismatches < fewest) {
      fewest = mismatches;
      best = shift;
    }
  }
  return best;
}

TEST_F(PresenterAidsGLTest, TheTeleprompterRendersItsScriptAndScrollsWithinItsText) {
  // Loaded with an empty library: the hint.
  EXPECT_TRUE(Prompter().GetCurrentScript().empty());
  EXPECT_NE(Prompter().GetShownText().find("To add a new script"), std::string::npos);

  TeleprompterScriptLibrary& library = *core_->GetTeleprompterScriptLibrary();
  ASSERT_TRUE(library.CreateScript("Short", ScriptLines(2).c_str()));
  ASSERT_TRUE(library.CreateScript("Long", ScriptLines(30, true).c_str()));
  Prompter().SetVisible(true);
  Prompter().Update(0.0f);
  EXPECT_EQ(Prompter().GetCurrentScript(), "Short") << "the library's change shows its first script";
  const std::vector<bool> shortRows = TextRows();
  ASSERT_NE(Prompter().GetPanelTexture(), nullptr);
  const auto firstText = std::find(shortRows.begin(), shortRows.end(), true);
  ASSERT_NE(firstText, shortRows.end());
  EXPECT_LT(firstText - shortRows.begin(), 40) << "the first line at the top";
  EXPECT_TRUE(std::none_of(shortRows.begin() + 200, shortRows.end(), [](bool text) { return text; }))
      << "only the page below the last line";

  Prompter().SetScript("Long");
  EXPECT_NE(Prompter().GetShownText().find("<n>"), std::string::npos) << "word-wrapped";
  Prompter().SetScrollSpeed(0.2f);
  Prompter().Update(0.0f);
  const std::vector<bool> before = TextRows();
  Prompter().ToggleScrolling();
  Prompter().Update(1.0f);
  Prompter().ToggleScrolling();
  EXPECT_NEAR(Prompter().GetScrollPosition(), 0.2f, 1e-6f);
  Prompter().Update(0.0f);
  EXPECT_NEAR(UpwardShift(before, TextRows()), 40, 2) << "0.2 units of a 400-pixel page";

  // Automatic scrolling stops on the end and switches itself off.
  Prompter().SetScrollSpeed(1.0f);
  Prompter().ToggleScrolling();
  for (int frame = 0; frame < 100 && Prompter().IsScrolling(); ++frame) Prompter().Update(0.5f);
  EXPECT_FALSE(Prompter().IsScrolling());
  EXPECT_FLOAT_EQ(Prompter().GetScrollPosition(), Prompter().GetScrollEnd());
  EXPECT_TRUE(Prompter().IsScrolledToEnd());
  Prompter().SetScrollingForward(true);
  Prompter().Update(0.5f);
  Prompter().SetScrollingForward(false);
  EXPECT_FLOAT_EQ(Prompter().GetScrollPosition(), Prompter().GetScrollEnd()) << "a held button stops there too";
  Prompter().SetScrollingBackward(true);
  Prompter().Update(0.01f);
  Prompter().SetScrollingBackward(false);
  EXPECT_FALSE(Prompter().IsScrolledToEnd()) << "a step back leaves the end";
  Prompter().SetScrollingBackward(true);
  Prompter().Update(100.0f);
  EXPECT_EQ(Prompter().GetScrollPosition(), 0.0f) << "never below the start";
  Prompter().SetScrollingBackward(false);

  Prompter().SetScrollingForward(true);
  Prompter().Update(0.5f);
  Prompter().SetScrollingForward(false);
  Prompter().SetVisible(false);
  Prompter().Update(1.0f);
  Prompter().SetVisible(true);
  Prompter().Update(0.0f);
  EXPECT_NEAR(Prompter().GetScrollPosition(), 0.5f, 1e-6f) << "hiding keeps the scroll";
  Prompter().SetScript("Long");
  EXPECT_EQ(Prompter().GetScrollPosition(), 0.0f);
}

// "scrollSpeed" edited by hand to no forward speed: the teleprompter
// scrolls at the default speed rather than back past the script's start.
TEST_F(PresenterAidsGLTest, AScrollSpeedThatIsNotForwardScrollsAtTheDefaultAndSaysSo) {
  ASSERT_TRUE(core_->GetTeleprompterScriptLibrary()->CreateScript("Long", ScriptLines(30, true).c_str()));
  Prompter().SetVisible(true);
  Prompter().Update(0.0f);
  Prompter().SetScript("Long");
  Prompter().PreDrawGUI();
  for (const auto& [speed, shown] : {std::pair{-1.0f, "-1"}, std::pair{0.0f, "0"}}) {
    ConfigManager::SetFloatVariable("scrollSpeed", speed);
    Prompter().Load();
    Prompter().SetScript("Long");
    EXPECT_TRUE(log_.Contains(std::string("scrollSpeed ") + shown)) << log_.Text();
    Prompter().ToggleScrolling();
    Prompter().Update(0.5f);
    Prompter().ToggleScrolling();
    EXPECT_FLOAT_EQ(Prompter().GetScrollPosition(), 0.5f) << speed;
  }
}

TEST_F(PresenterAidsGLTest, ThePanelFacesTheHeadAndFollowsTheTextInSingleScriptMode) {
  ASSERT_TRUE(core_->GetTeleprompterScriptLibrary()->CreateScript("Short", ScriptLines(2).c_str()));
  core_->GetVRWorldTransform()->SetHeadPosition(glm::vec3(0.0f));
  const glm::vec3 head = core_->GetVRWorldTransform()->GetWorldHeadPosition();
  Prompter().SetPosition(head + glm::vec3(0.0f, 2.0f, 0.0f));
  Prompter().SetVisible(true);
  Prompter().Update(0.0f);
  Prompter().PreDrawGUI();
  GeometryRenderer& renderer = *core_->GetGeometryRenderer();
  renderer.Clear(false);
  Prompter().Update(0.0f);
  const std::vector<TexturedPrimitive>& planes = renderer.GetTextured(GeometryRenderer::Planes);
  ASSERT_EQ(planes.size(), 3u);
  EXPECT_EQ(planes[0].texture, Prompter().GetPanelTexture());
  const auto corner = [&](size_t i) { return renderer.GetVertices()[planes[i].vertex].position - head; };
  // Lower left, upper left, lower right: the page's rows run up the panel
  // and its columns across, as the geometry renderer lays a plane's texture.
  const glm::vec3 expected[] = {{-2.0f / 3.0f, 2.0f, -0.5f}, {-2.0f / 3.0f, 2.0f, 0.5f}, {2.0f / 3.0f, 2.0f, -0.5f}};
  for (size_t i = 0; i < 3; ++i) EXPECT_LT(glm::distance(corner(i), expected[i]), 1e-5f) << "corner " << i;

  Prompter().SetSingleScript(true);
  Prompter().Update(0.0f);
  int width = 0;
  int height = 0;
  Prompter().GetFrameBuffer()->GetSize(width, height);
  EXPECT_EQ(width, 600);
  EXPECT_GT(height, 60);
  EXPECT_LT(height, 200) << "as high as two lines";
  renderer.Clear(false);
  Prompter().Update(0.0f);
  ASSERT_EQ(renderer.GetTextured(GeometryRenderer::Planes).size(), 3u);
  EXPECT_NEAR(corner(1).z - corner(0).z, static_cast<float>(height) * 0.0025f, 0.0025f);
}

TEST_F(PresenterAidsGLTest, TheStudioCameraFilmsAtTheWindowsSizeAndHangsItsLastFrameAsTheMirror) {
  testing_support::UsePlainCaptures(app_);
  DroneCamera& drone = *core_->GetDroneCamera();
  ASSERT_NE(drone.GetNode(), nullptr) << "the camera model";
  ConfigManager::SetFloatVariable("mirrorSize", 2.0f);
  drone.SetShouldEnableDrone();
  app_.Update(1.0f / 60.0f);
  ASSERT_TRUE(drone.GetIsDroneEnabled());
  app_.Update(1.0f / 60.0f);
  app_.DrawAll();
  ASSERT_TRUE(core_->GetCaptureManager()->GetLastRaster().Valid()) << "the studio camera's view was rendered";
  EXPECT_EQ(glm::ivec2(core_->GetCaptureManager()->GetLastRaster().GetSize()), glm::ivec2(64, 64));
  app_.Update(1.0f / 60.0f);
  const RenderImagePtr mirror = core_->GetImageRender()->GetImagesOfType(RenderImage::DroneMirror).front().image;
  EXPECT_EQ(mirror->GetSize(), glm::vec2(64.0f, 64.0f));
  EXPECT_EQ(mirror->GetScale(), 2.0f);
  ASSERT_NE(mirror->GetTexture(), nullptr);
  const testing_support::GLPixels picture = testing_support::GLPixels::OfTexture(mirror->GetTexture()->GetId(), 64, 64);
  EXPECT_EQ(picture.Width(), 64);

  // Next to the head the model hides from the following frame on, the
  // mirror at once.
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  world.SetHeadPosition(world.InverseTransformPoint(glm::vec3(0.0f, 0.0f, 1.5f)));
  drone.SetDronePosition(glm::vec3(0.0f, -2.0f, 1.5f));
  drone.Update();
  drone.SetDronePosition(glm::vec3(0.3f, 0.0f, 1.5f));
  drone.Update();
  EXPECT_TRUE(drone.GetNode()->m_visible);
  EXPECT_FALSE(mirror->GetVisible());
  EXPECT_FALSE(glm::any(glm::isnan(world.GetPosition()))) << "a camera at the desktop viewer's place";
  drone.Update();
  EXPECT_FALSE(drone.GetNode()->m_visible);
}

// "mirrorSize" edited by hand to no size: the mirror would hang upside down
// below the camera, or not show at all; it takes the default size instead.
TEST_F(PresenterAidsGLTest, AMirrorSizeThatIsNotPositiveGivesTheDefaultSizeAndSaysSo) {
  testing_support::UsePlainCaptures(app_);
  DroneCamera& drone = *core_->GetDroneCamera();
  drone.SetShouldEnableDrone();
  const RenderImagePtr mirror = core_->GetImageRender()->GetImagesOfType(RenderImage::DroneMirror).front().image;
  for (const auto& [size, shown] : {std::pair{-1.0f, "-1"}, std::pair{0.0f, "0"}}) {
    ConfigManager::SetFloatVariable("mirrorSize", size);
    for (int frame = 0; frame < 3; ++frame) {
      app_.Update(1.0f / 60.0f);
      app_.DrawAll();
    }
    EXPECT_EQ(mirror->GetScale(), 1.0f) << size;
    EXPECT_LT(mirror->GetHeightVector().z, 0.0f) << "the picture hangs down from its top edge";
    EXPECT_TRUE(log_.Contains(std::string("mirrorSize ") + shown)) << log_.Text();
  }
}

// Where pixels of one kind lie in a filmed frame (8-bit RGB, rows padded):
// how many, and their mean place.
struct PixelsFound {
  int count = 0;
  glm::vec2 centre{0.0f};
};

template <typename Chosen>
PixelsFound FindPixels(const Raster& picture, Chosen chosen) {
  PixelsFound found;
  for (int y = 0; y < picture.GetSize().y; ++y) {
    const uint8_t* row = picture.GetScanLinePtr(y);
    for (int x = 0; x < picture.GetSize().x; ++x) {
      if (!chosen(row + 3 * x)) continue;
      ++found.count;
      found.centre += glm::vec2(x, y);
    }
  }
  if (found.count > 0) found.centre /= static_cast<float>(found.count);
  return found;
}

// The studio camera films a presenter who wears a personal avatar with the
// avatar's mesh where the glow figure stood: the figure's face (skin
// coloured) gives way to the model, a square at the head textured magenta,
// filed in the avatar cache as a download files it.
TEST_F(PresenterAidsGLTest, TheStudioCameraFilmsAPresentersOwnAvatarInPlaceOfTheGlowFigure) {
  testing_support::UsePlainCaptures(app_);
  DroneCamera& drone = *core_->GetDroneCamera();
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  const auto film = [&] {
    world.SetHeadPosition(world.InverseTransformPoint(glm::vec3(0.0f, 0.0f, 1.5f)));
    drone.SetDronePosition(glm::vec3(0.0f, -2.0f, 1.5f));
    for (int frame = 0; frame < 3; ++frame) {
      app_.Update(1.0f / 60.0f);
      app_.DrawAll();
    }
    return core_->GetCaptureManager()->GetLastRaster();
  };
  drone.SetShouldEnableDrone();
  app_.Update(1.0f / 60.0f);
  ASSERT_TRUE(drone.GetIsDroneEnabled());
  const Raster glow = film();
  ASSERT_TRUE(glow.Valid());
  EXPECT_FALSE(drone.GetShouldDrawAvatarMesh()) << "no avatar of the presenter's own yet";

  // Written by the script itself: the model's zero bytes would not pass
  // through CommandOutput, whose reads end at a zero byte.
  const boost::filesystem::path cached = folders_.LocalAppData() / "avatars" / "head.0.glb";
  boost::filesystem::create_directories(cached.parent_path());
  testing_support::CommandOutput("/usr/bin/python3 " VELQUOR_TESTS_SOURCE_DIR "/support/painted_avatar_glb.py " +
                                 cached.string() + " 255 0 255");
  ASSERT_TRUE(boost::filesystem::exists(cached));
  ConfigManager::SetStringVariable("avatarGlbURL", "https://avatars.invalid/head.glb");
  ConfigManager::SetIntVariable("avatarGlbVersion", 0);
  AvatarManager& avatars = *core_->GetAvatarManager();
  avatars.AddModel(-1);
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    app_.Update(1.0f / 60.0f);
    return avatars.HasUserAvatar(-1);
  }, std::chrono::seconds(20), "the presenter's avatar loaded"));
  const Raster mesh = film();
  ASSERT_TRUE(mesh.Valid());
  EXPECT_TRUE(drone.GetShouldDrawAvatarMesh());

  const auto skin = [](const uint8_t* rgb) {
    return rgb[0] > 200 && rgb[1] > 170 && rgb[1] < 235 && rgb[2] > 140 && rgb[2] < 210 && rgb[0] > rgb[2] + 30;
  };
  const auto magenta = [](const uint8_t* rgb) {
    return rgb[0] > 60 && rgb[2] > 60 && rgb[1] < 30 && std::abs(rgb[0] - rgb[2]) < 30;
  };
  const PixelsFound face = FindPixels(glow, skin);
  EXPECT_GT(face.count, 20) << "the glow figure's face";
  EXPECT_EQ(FindPixels(glow, magenta).count, 0) << "no mesh before it loaded";
  const PixelsFound model = FindPixels(mesh, magenta);
  EXPECT_GT(model.count, 100) << "the presenter's mesh";
  EXPECT_LT(glm::distance(model.centre, face.centre), 6.0f) << "where the figure stood";
  EXPECT_EQ(FindPixels(mesh, skin).count, 0) << "no glow figure beside the mesh";
}

}  // namespace
