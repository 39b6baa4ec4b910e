// The application object with a GL context: the rendering start-up, the
// desktop camera placement, the field of view, closing a project and the
// text overlay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "materialmanager/materialfactory.h"
#include "misc/systemqueries.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqrender/nqfbo.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "textoverlay.h"
#include "vqapplication.h"

namespace {

// Prepares the application but leaves Init to the tests, because some must change a setting before
// Init reads it. app_ is the last member, so it is destroyed before the log capture and the GL
// context it depends on.
class ApplicationGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
  }
  // Runs while the context still exists. In the test that calls Free twice itself, this is one
  // more Free on an application already freed.
  void TearDown() override { app_.Free(); }

  NQ::Camera& Camera() { return *app_.GetCore()->GetCamera(); }
  NQ::VRWorldTransform& World() { return *app_.GetCore()->GetVRWorldTransform(); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

TEST_F(ApplicationGLTest, InitSetsUpTheDesktopViewer) {
  ASSERT_EQ(app_.Init(), 0);
  EXPECT_FLOAT_EQ(Camera().GetFar(), 100.0f);
  EXPECT_EQ(Camera().GetUp(), glm::vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(World().GetPosition(), glm::vec3(0.0f, -1.5f, 1.5f));
  EXPECT_NE(app_.GetCore()->GetVRamSizeGLint(), 0);
  ASSERT_EQ(app_.GetCameraController(), app_.GetCore()->GetCameraController());
  // Converting to this one listener base picks the joystick listener's GetEventManager; the mouse
  // subscription is checked separately on its channel below.
  const NQ::EventListener<NQ::BasicEvents::OnJoystickMoveEvent>* joystick = app_.GetCameraController();
  EXPECT_EQ(joystick->GetEventManager(), app_.GetCore()->GetEventManager());
  EXPECT_TRUE(app_.GetCore()->GetEventManager()->GetChannel<NQ::BasicEvents::OnMouseMoveEvent>().IsSubscribed(
      app_.GetCameraController()));
  EXPECT_NE(app_.GetTextOverlay(), nullptr);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("dvrStressTest"));
  // The material factory read every kind from the packed material list.
  const auto* factory = static_cast<MaterialFactory*>(app_.GetCore()->GetMaterialFactory());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->GetMaterials().size(), 5u);
  EXPECT_FALSE(log_.Contains("Missing file: Materials.xml")) << log_.Text();
  // The sky box of the setting, with its program and texture.
  ASSERT_NE(app_.GetSceneQueue(), nullptr);
  EXPECT_EQ(app_.GetSceneQueue()->GetSkybox().GetId(), ConfigManager::GetIntVariable("skyboxID"));
  // The room's TV tells the users what they can say: the packed 1200 x 800
  // picture, already 3 : 2, fills it.
  const RoomManager& room = *app_.GetCore()->GetRoom();
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage);
  int width = 0, height = 0;
  room.GetTVTarget()->GetSize(width, height);
  EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(1200, 800));
}

TEST_F(ApplicationGLTest, ASkyboxSettingBelowMinusOneIsStoredAsMinusOne) {
  // Has to come before Init, which corrects the value and writes it back to the settings, where
  // the test reads it.
  ConfigManager::SetIntVariable("skyboxID", -5);
  app_.Init();
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);
}

TEST_F(ApplicationGLTest, AnEmptyAvatarNameBecomesTheSystemUsersName) {
  ConfigManager::SetStringVariable("avatarName", "");
  app_.Init();
  EXPECT_EQ(ConfigManager::GetStringVariable("avatarName"), GetLoggedOnUserName());
  // Without this line the comparison above would also pass if both names were empty.
  EXPECT_FALSE(GetLoggedOnUserName().empty());
}

TEST_F(ApplicationGLTest, AGivenAvatarNameIsKept) {
  ConfigManager::SetStringVariable("avatarName", "Ada");
  app_.Init();
  EXPECT_EQ(ConfigManager::GetStringVariable("avatarName"), "Ada");
}

TEST_F(ApplicationGLTest, TheDirectionTurnsTheWorldAboutZ) {
  app_.Init();
  // The angle is that of the direction's horizontal part, counted from +x: +y gives plus half pi
  // and -y minus half pi. Straight up has no horizontal part and must give 0; coming after the -y
  // case, it also shows that the old angle is not simply kept.
  const std::pair<glm::vec3, float> cases[] = {{glm::vec3(1, 0, 0), 0.0f},
                                               {glm::vec3(0, -1, 0), -glm::half_pi<float>()},
                                               {glm::vec3(0, 0, 1), 0.0f},
                                               {glm::vec3(0, 1, 0), glm::half_pi<float>()}};
  for (const auto& [direction, angle] : cases) {
    app_.SetCameraTransformation(glm::vec3(1, 2, 3), direction);
    EXPECT_FLOAT_EQ(World().GetRotation(), angle);
    EXPECT_EQ(World().GetPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(Camera().GetDirection(), direction);
  }
  // An identity rotation looks down -Z.
  app_.SetCameraTransformation(glm::vec3(0), glm::quat(1, 0, 0, 0));
  // The glm quaternion constructor used above takes w first, so (1, 0, 0, 0) is no rotation.
  EXPECT_EQ(Camera().GetDirection(), glm::vec3(0, 0, -1));
}

TEST_F(ApplicationGLTest, ClosingTheOpenedProjectRestoresTheDefaultPose) {
  app_.Init();
  // A pose away from the default in position, direction and angle, so that the checks after
  // closing can't pass by chance.
  app_.SetCameraTransformation(glm::vec3(4, 5, 6), glm::vec3(1, 0, 0));
  app_.GetCore()->SetProject(new VoxelProject);
  app_.CloseOpenedProject();
  EXPECT_EQ(app_.GetCore()->GetProject(), nullptr);
  const MenuStateMachine& menus = *app_.GetCore()->GetMenuStateMachine();
  EXPECT_EQ(menus.GetDepth(), 2u) << "the main menu over the root";
  EXPECT_TRUE(menus.IsGivenState(IState::kMainMenuState));
  // The default direction is +y, which by the rule of the direction test is a world angle of half
  // pi.
  EXPECT_FLOAT_EQ(World().GetRotation(), glm::half_pi<float>());
  EXPECT_EQ(World().GetPosition(), glm::vec3(0.0f, -1.5f, 1.5f));
  EXPECT_EQ(Camera().GetDirection(), glm::vec3(0, 1, 0));
}

TEST_F(ApplicationGLTest, TheFieldOfViewSetsAspectAndPixelsPerRadian) {
  app_.Init();
  NQ::ScreenBufferSizes vr;
  // Only the height is set, so the aspect of 1 has to come from the four field of view values: (1
  // + 1) / (1 + 1). As tangents they are 45 degrees to each side, half pi in all, and 1000 pixels
  // over half pi is about 636.6 pixels per radian.
  vr.m_framebufferHeight = 1000;
  app_.SetVRViewportSize(vr);
  app_.SetFOV(1, 1, 1, 1);
  EXPECT_FLOAT_EQ(Camera().GetAspect(), 1.0f);
  EXPECT_NEAR(Camera().GetPixelsPerRadian(), 1000.0f / glm::half_pi<float>(), 0.01f);
}

TEST_F(ApplicationGLTest, FreeDeletesTheOverlaysGLObjectsAndWarnsOnlyTheSecondTime) {
  app_.Init();
  // The names are copied now because the overlay can't be asked for them after Free.
  const GLuint texture = app_.GetTextOverlay()->GetFontTexture();
  const GLuint program = app_.GetTextOverlay()->GetProgram();
  // GL counts a generated name as a texture only once it has been bound, so this check gives the
  // false result after Free its meaning.
  ASSERT_TRUE(glIsTexture(texture));
  app_.Free();
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(log_.Contains("vqApplication::Free() was called"));
  app_.Free();
  EXPECT_TRUE(log_.Contains("W: vqApplication::Free() was called, but vqApplication has already been freed!\n"));
}

class TextOverlayGLTest : public testing::Test {
 protected:
  // TextOverlay makes its program and texture when constructed, so a valid context must exist
  // before a test declares one.
  void SetUp() override { ASSERT_TRUE(context_.Valid()); }
  testing_support::HiddenGLContext context_;
};

TEST_F(TextOverlayGLTest, BuildsALinkedProgramAndAGlyphGridTexture) {
  TextOverlay overlay;
  GLint linked = GL_FALSE;
  glGetProgramiv(overlay.GetProgram(), GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  // GL answers -1 for an attribute the linked program does not use, so 1 shows that in_coord is
  // active as well as where it sits.
  EXPECT_EQ(glGetAttribLocation(overlay.GetProgram(), "in_coord"), 1);
  glBindTexture(GL_TEXTURE_2D, overlay.GetFontTexture());
  GLint width = 0, height = 0, format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  // The texture is a grid of 16 by 16 cells, each 8 wide and 16 high: 128 x 256 texels for 256
  // glyph codes.
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 256);
  EXPECT_EQ(format, GL_R8);
  std::vector<uint8_t> texels(128 * 256);
  // The vector holds exactly one byte a texel, so the rows must be written without padding between
  // them.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
  // Count the lit texels of the cell of one glyph code.
  auto lit = [&](int code) {
    int count = 0;
    // 'A' is code 65, so its cell is in grid row 4 and column 1: texel rows 64 to 79, columns 8 to
    // 15, the first at index 64 * 128 + 8 = 8200.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) count += texels[((code / 16) * 16 + y) * 128 + (code % 16) * 8 + x] == 255;
    return count;
  };
  EXPECT_EQ(lit(' '), 0);
  EXPECT_EQ(lit(0), 0);
  EXPECT_GT(lit('A'), 10);
  // Comparing two glyphs shows that the cells differ and follow the character codes, without
  // fixing the font's exact shapes.
  EXPECT_GT(lit('W'), lit('.'));
}

TEST_F(TextOverlayGLTest, StartsWithLightGreyTextOnBlack) {
  TextOverlay overlay;
  const glm::vec4 grey = overlay.GetTextColor();
  EXPECT_FLOAT_EQ(grey.r, 170.0f / 255.0f);
  EXPECT_FLOAT_EQ(grey.b, 170.0f / 255.0f);
  EXPECT_EQ(glm::vec3(overlay.GetBackgroundColor()), glm::vec3(0.0f));
  bool bright = true;
  int index = -1;
  // GetColor returns false here yet still fills in index, which started at -1.
  EXPECT_FALSE(overlay.GetColors()->GetColor(0, bright, index));
  EXPECT_EQ(index, 7);
}

TEST_F(TextOverlayGLTest, SetColorPicksThePaletteAndRecordsOnlyTheLastChoice) {
  TextOverlay overlay;
  // Kept from before the change, because SetColor replaces red, green and blue but leaves alpha as
  // it was.
  const float alpha = overlay.GetBackgroundColor().a;
  overlay.GetColors()->SetColor(1, true, 3);
  EXPECT_EQ(overlay.GetBackgroundColor(), glm::vec4(1.0f, 1.0f, 85.0f / 255.0f, alpha));
  bool bright = false;
  int index = -1;
  // Setting colour 1 makes GetColor return true for colour 0 too, while the index of colour 0 is
  // still 7.
  EXPECT_TRUE(overlay.GetColors()->GetColor(0, bright, index));
  EXPECT_EQ(index, 7);
  EXPECT_TRUE(overlay.GetColors()->GetColor(1, bright, index));
  EXPECT_EQ(index, 3);
  // Other colours and indices outside the half change nothing.
  const glm::vec4 text = overlay.GetTextColor();
  const glm::vec4 background = overlay.GetBackgroundColor();
  // The overlay's own SetColor takes the index before the bright flag, the reverse of
  // GetColors()->SetColor. Swapped arguments would still compile, since bool and int convert to
  // each other. The calls try an unknown colour, then 8 and -1, the nearest indices outside 0 to
  // 7.
  overlay.SetColor(2, 3, true);
  overlay.SetColor(0, 8, false);
  overlay.SetColor(0, -1, false);
  EXPECT_EQ(overlay.GetTextColor(), text);
  EXPECT_EQ(overlay.GetBackgroundColor(), background);
  EXPECT_TRUE(overlay.GetColors()->GetColor(1, bright, index));
  EXPECT_EQ(index, 3);
}

}  // namespace
