// The VR selector's panel over the desktop window, driven as a user does:
// the application's mouse input reaches the panel's buttons, their
// actions switch the selector, and the very next frames show the result.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "glfwcallbacks/enginekeys.h"
#include "keyframes/keyframemanager.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqvr/anaglyphvr.h"
#include "nqframework/nqvr/nullvr.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/recordedselectorwindow.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "vqapplication.h"
#include "vrselector/selectorpanel.h"
#include "vrselector/vrselector.h"
#include "vrselector/vrselectortestaccess.h"

namespace {

using testing_support::GLPixels;

constexpr int kWidth = 480;
constexpr int kHeight = 320;

glm::ivec2 WindowPixels(GLFWwindow* window) {
  glm::ivec2 size(0);
  glfwGetFramebufferSize(window, &size.x, &size.y);
  return size;
}

class SelectorPanelGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    // The window's own framebuffer is where the panel is drawn and read.
    GLFWwindow* window = glfwGetCurrentContext();
    glfwSetWindowSize(window, kWidth, kHeight);
    // The drawable follows once the server has moved it and the context
    // has looked again.
    for (int i = 0; i < 100 && WindowPixels(window) != glm::ivec2(kWidth, kHeight); ++i) glfwWaitEventsTimeout(0.01);
    glfwSwapBuffers(window);
    ASSERT_EQ(WindowPixels(window), glm::ivec2(kWidth, kHeight));
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
    ConfigManager::SetBoolVariable("demoMode", false);
    app_.SetScreenViewportSize({kWidth, kHeight, kWidth, kHeight});
    ASSERT_NE(Panel(), nullptr);
    Frame();
  }
  void TearDown() override { app_.Free(); }

  SelectorPanel* Panel() const { return app_.GetSelectorPanel(); }
  VRSelector& Selector() const { return *app_.GetCore()->GetVRSelector(); }

  void Frame() {
    app_.Update(0.016f);
    app_.DrawAll();
  }

  // The mouse to the middle of the panel's element, in window pixels.
  void MoveTo(const char* name) {
    const GUIElement* element = Panel()->GetElement(name);
    ASSERT_NE(element, nullptr) << name;
    const glm::vec2 centre = element->GetCenter();
    const float x = (centre.x * kHeight + kWidth) / 2.0f;
    const float y = (1.0f - centre.y) * kHeight / 2.0f;
    app_.OnMouseMove({x, y, kWidth, kHeight});
  }

  // A left click there.
  void Click(const char* name) {
    MoveTo(name);
    app_.OnMousePressed({NQ::BasicEvents::kMouseLeft, NQ::BasicEvents::kActionPress});
    app_.OnMousePressed({NQ::BasicEvents::kMouseLeft, NQ::BasicEvents::kActionRelease});
    Frame();
  }

  // What another GUI's button sends.
  void Send(const std::string& action, bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.state = state;
    app_.GetCore()->GetEventManager()->Send(event, MenuStateMachine::kMenuEventMask);
  }

  const Label& Message() const { return *dynamic_cast<const Label*>(Panel()->GetElement("Promt")); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

// The window left of the device buttons, whose colours follow the state:
// the scene and the toggles that stay as they are.
constexpr int kSceneWidth = 280;

struct Picture {
  static Picture Read() {
    Picture picture;
    picture.pixels = std::make_unique<GLPixels>(GLPixels::OfFramebuffer(0, kSceneWidth, kHeight));
    return picture;
  }
  // Pixels whose colour differs by more than `tolerance` in a channel.
  int CountDifferences(const Picture& other, int tolerance) const {
    int count = 0;
    for (int y = 0; y < pixels->Height(); ++y) {
      for (int x = 0; x < pixels->Width(); ++x) {
        const testing_support::Rgba a = pixels->At(x, y);
        const testing_support::Rgba b = other.pixels->At(x, y);
        for (int c = 0; c < 3; ++c) {
          if (std::abs(a[c] - b[c]) > tolerance) {
            ++count;
            break;
          }
        }
      }
    }
    return count;
  }
  // Pixels where red and green part: the two eyes disagree.
  int CountFringes() const {
    int count = 0;
    for (int y = 0; y < pixels->Height(); ++y) {
      for (int x = 0; x < pixels->Width(); ++x) count += std::abs(pixels->At(x, y)[0] - pixels->At(x, y)[1]) > 60;
    }
    return count;
  }
  std::unique_ptr<GLPixels> pixels;
};

// The user's way to anaglyph: the switch opens the device choice, the
// anaglyph button starts it, and the switch again goes back to the
// desktop picture, pixel for pixel.
TEST_F(SelectorPanelGLTest, TheAnaglyphButtonTurnsTheWindowsPictureToAnaglyphAndTheSwitchBack) {
  // The room's edges and its TV are where the eyes part.
  ConfigManager::SetIntVariable("skyboxID", 0);
  app_.GetCore()->GetRoom()->SetRoomVisibleState(true);
  // The view from the desktop's start, where every switch of the window's
  // back end leaves the viewer.
  ASSERT_TRUE(Selector().TrySetState(VRSelector::Desktop));
  Frame();
  const Picture desktop = Picture::Read();
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);

  Click("vr_enable");
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::SelectDevice);
  EXPECT_EQ(Message().GetText(), "Select VR device:");
  Click("vr_anaglyph");
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::Anaglyph);
  Frame();
  ASSERT_NE(dynamic_cast<NQ::AnaglyphVR*>(app_.GetVR().get()), nullptr) << "the frame draws through anaglyph";
  const Picture anaglyph = Picture::Read();
  const int area = kSceneWidth * kHeight;
  EXPECT_GT(desktop.CountDifferences(anaglyph, 8), area / 50);
  EXPECT_GT(anaglyph.CountFringes(), desktop.CountFringes() + area / 100);

  Click("vr_enable");
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);
  Frame();
  EXPECT_NE(dynamic_cast<NQ::NullVR*>(app_.GetVR().get()), nullptr);
  EXPECT_EQ(desktop.CountDifferences(Picture::Read(), 2), 0);
}

// Outside the choice the device buttons are drawn but take no press; a
// headset that is not there says so and leaves the choice open.
TEST_F(SelectorPanelGLTest, DeviceButtonsActOnlyInTheChoiceAndAMissingHeadsetSaysSo) {
  Click("vr_anaglyph");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);
  Send("vr_anaglyph");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Desktop) << "refused from the desktop whoever sends it";

  Click("vr_enable");
  const struct {
    const char* button;
    const char* message;
  } kHeadsets[] = {{"vr_oculus", "No oculus detected"}, {"vr_vive", "No HMD detected"}};
  for (const auto& headset : kHeadsets) {
    Click(headset.button);
    EXPECT_EQ(Selector().GetCurrentState(), VRSelector::SelectDevice) << headset.button;
    EXPECT_NE(dynamic_cast<NQ::NullVR*>(app_.GetVR().get()), nullptr);
    EXPECT_EQ(Message().GetText(), headset.message);
    EXPECT_EQ(Message().GetColour(), glm::ivec4(255, 20, 20, 255));
  }
  // The red line stands under the device buttons, inside the window.
  const GLPixels window = GLPixels::OfFramebuffer(0, kWidth, kHeight);
  int leftRed = 0;
  int rightRed = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const testing_support::Rgba pixel = window.At(x, y);
      const bool red = pixel[0] > 180 && pixel[1] < 80 && pixel[2] < 80;
      (x < kWidth / 2 ? leftRed : rightRed) += red;
    }
  }
  EXPECT_GT(rightRed, 30);
  EXPECT_EQ(leftRed, 0);
  // The choice is still open: anaglyph starts from it.
  Click("vr_anaglyph");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Anaglyph);
  EXPECT_EQ(Message().GetText(), "");
  Click("vr_anaglyph");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Anaglyph) << "its own button does nothing";
}

// A hidden panel, or one under a menu open on the desktop, takes no click.
TEST_F(SelectorPanelGLTest, AHiddenOrCoveredPanelTakesNoClick) {
  Selector().SetIsHidden(true);
  Frame();
  Click("vr_enable");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);
  Selector().SetIsHidden(false);
  app_.GetCore()->GetMenuStateMachine()->SetIsMenuOpen(true);
  Frame();
  Click("vr_enable");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);
  app_.GetCore()->GetMenuStateMachine()->SetIsMenuOpen(false);
  Frame();
  Click("vr_enable");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::SelectDevice);
}

// While a high-quality video is captured the view stays as it is.
TEST_F(SelectorPanelGLTest, DeviceSwitchesWaitForAHighQualityCapture) {
  KeyFrameManager& keyFrames = *app_.GetCore()->GetKeyFrameManager();
  ConfigManager::SetBoolVariable("useHighDataQuality", true);
  keyFrames.SetIsCapturing(true);
  Send("vr_enable");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::Desktop);
  keyFrames.SetIsCapturing(false);
  Send("vr_enable");
  EXPECT_EQ(Selector().GetCurrentState(), VRSelector::SelectDevice);
}

// The panel's switches pace the desktop window as the selector's own
// switch does: here no headset starts, so every swap waits for the
// monitor.
TEST_F(SelectorPanelGLTest, ThePanelsSwitchesPaceTheWindow) {
  auto window = std::make_shared<testing_support::RecordedSelectorWindow>();
  Selector().SetWindow(window);
  Click("vr_enable");
  Click("vr_vive");
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::SelectDevice);
  Click("vr_anaglyph");
  ASSERT_EQ(Selector().GetCurrentState(), VRSelector::Anaglyph);
  EXPECT_EQ(window->swapIntervals, (std::vector<int>{1, 1, 1}));
  Selector().SetWindow(nullptr);
}

TEST_F(SelectorPanelGLTest, TheTogglesSetTheirStateAndThePanelShowsIt) {
  auto window = std::make_shared<testing_support::RecordedSelectorWindow>();
  Selector().SetWindow(window);
  Click("fullscreen");
  EXPECT_TRUE(window->fullscreen);
  EXPECT_TRUE(dynamic_cast<CheckBox*>(Panel()->GetElement("fullscreen"))->IsChecked());
  Click("fullscreen");
  EXPECT_FALSE(window->fullscreen);
  Selector().SetWindow(nullptr);

  // A toggle's hint shows while the mouse is over it.
  const GUIElement* hint = Panel()->GetElement("fullscreen_hover")->GetElement("Hint");
  EXPECT_TRUE(hint->IsVisible());
  MoveTo("vr_enable");
  Frame();
  EXPECT_FALSE(hint->IsVisible());

  MultiplayerClient& client = *app_.GetCore()->GetMultiplayerClient();
  Click("muteButton2D");
  EXPECT_TRUE(client.GetIsMuted());
  client.SetIsMuted(false);
  Frame();
  EXPECT_FALSE(dynamic_cast<CheckBox*>(Panel()->GetElement("muteButton2D"))->IsChecked())
      << "the panel follows the client";

  // The desktop has no eyes to split: the box takes no click there.
  ConfigManager::SetBoolVariable("splitEyeDisplay", false);
  Click("split_eye");
  EXPECT_FALSE(ConfigManager::GetBoolVariable("splitEyeDisplay"));
  // Another GUI's toggle stores the setting the next headset starts with.
  Send("split_eye", true);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("splitEyeDisplay"));
}

TEST_F(SelectorPanelGLTest, TheTutorialIsSteamVRsOnlyAndClosesTheMenus) {
  Send("vr_tutorial");
  EXPECT_EQ(Selector().GetMessage(), "No tutorial available");
  EXPECT_TRUE(Selector().IsMessageWarning());

  MenuStateMachine& menus = *app_.GetCore()->GetMenuStateMachine();
  menus.PushState(IState::kConfigMenuState);
  menus.PushState(IState::kHelpMenuState);
  ASSERT_FALSE(menus.IsBaseState());
  VRSelectorTestAccess::SetState(Selector(), VRSelector::Vive);
  Send("vr_tutorial");
  EXPECT_TRUE(menus.IsBaseState());
  EXPECT_EQ(Selector().GetMessage(), "");
  VRSelectorTestAccess::SetState(Selector(), VRSelector::Desktop);
}

// With no project open the picture button saves a dated PNG of the view
// into the pictures folder, 16:9 at the camera width, and says so for two
// seconds; in a headset the desktop shows only an eye and it refuses.
TEST_F(SelectorPanelGLTest, ThePictureButtonSavesADatedPngOnTheDesktopOnly) {
  ConfigManager::SetIntVariable("cameraHorizontalRes", 1000);
  CaptureManager& capture = *app_.GetCore()->GetCaptureManager();
  const std::string before = NQ::FileSystem::GenDateTimeSecStr();
  Click("catalogue");
  EXPECT_EQ(Message().GetText(), "Saving image...");
  EXPECT_EQ(Message().GetColour(), glm::ivec4(255, 255, 255, 255));
  ASSERT_NE(capture.GetCaptureReceiver(), nullptr);
  EXPECT_EQ(capture.GetCaptureReceiver()->GetSize(), glm::ivec2(1000, 562));
  const boost::filesystem::path pictures = NQ::FileSystem::GetAbsolutePath("", NQ::Location::UserPictures);
  const auto pngs = [&pictures] {
    std::vector<boost::filesystem::path> found;
    if (!boost::filesystem::is_directory(pictures)) return found;
    for (const auto& entry : boost::filesystem::directory_iterator(pictures)) {
      if (entry.path().extension() == ".png" && boost::filesystem::file_size(entry.path()) > 0) found.push_back(entry);
    }
    return found;
  };
  ASSERT_TRUE(testing_support::WaitUntil([&] { return pngs().size() == 1; }, std::chrono::seconds(20), "the PNG"));
  // Named by the date and time of the click: between these two.
  const std::string stem = pngs()[0].stem().string();
  EXPECT_LE(before, stem);
  EXPECT_LE(stem, NQ::FileSystem::GenDateTimeSecStr());
  EXPECT_EQ(stem.size(), before.size());
  for (int i = 0; i < 19; ++i) app_.Update(0.1f);
  EXPECT_EQ(Selector().GetMessage(), "Saving image...");
  app_.Update(0.2f);
  EXPECT_EQ(Selector().GetMessage(), "");

  capture.SetReciever(nullptr);
  VRSelectorTestAccess::SetState(Selector(), VRSelector::Vive);
  Send("catalogue");
  EXPECT_EQ(Selector().GetMessage(), "Use VR camera tool");
  EXPECT_TRUE(Selector().IsMessageWarning());
  EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  VRSelectorTestAccess::SetState(Selector(), VRSelector::Desktop);
}

// The width setting is the camera tool's: outside its 16 to 16384 pixels
// no picture is taken (narrower has no 16:9 row, wider would be read back
// into a picture of gigabytes), and the button says so.
TEST_F(SelectorPanelGLTest, ThePictureButtonRefusesAWidthOutsideThePhotosRange) {
  CaptureManager& capture = *app_.GetCore()->GetCaptureManager();
  for (const int width : {8, 0, -5, 16385, 300000000}) {
    SCOPED_TRACE(width);
    ConfigManager::SetIntVariable("cameraHorizontalRes", width);
    Click("catalogue");
    EXPECT_EQ(Selector().GetMessage(), "No image: the picture width setting must be 16 to 16384 pixels");
    EXPECT_TRUE(Selector().IsMessageWarning());
    EXPECT_EQ(capture.GetCaptureReceiver(), nullptr);
  }
}

// A picture taken while a video is recorded would end the video short:
// the button refuses and says why, and the video stays.
TEST_F(SelectorPanelGLTest, ThePictureButtonRefusesWhileAVideoIsRecorded) {
  ConfigManager::SetIntVariable("cameraHorizontalRes", 160);
  CaptureManager& capture = *app_.GetCore()->GetCaptureManager();
  // Never done: the video lasts as long as the test.
  const auto video = std::make_shared<CallbackCaptureReceiver>(glm::ivec2(16, 16), false, [](Raster) {});
  ASSERT_TRUE(capture.StartVideo(video));
  Click("catalogue");
  EXPECT_EQ(Selector().GetMessage(), "No image while a video is recorded");
  EXPECT_TRUE(Selector().IsMessageWarning());
  EXPECT_EQ(capture.GetCaptureReceiver(), video);
  capture.SetReciever(nullptr);
  app_.GetCore()->GetKeyFrameManager()->SetShouldStartCapture(false);
}

// Two clicks of the same second make two pictures: the second one's name is
// numbered instead of taking the first one's.
TEST_F(SelectorPanelGLTest, TwoPicturesOfTheSameSecondKeepBoth) {
  ConfigManager::SetIntVariable("cameraHorizontalRes", 160);
  const boost::filesystem::path pictures = NQ::FileSystem::GetAbsolutePath("", NQ::Location::UserPictures);
  const std::string stamp = NQ::FileSystem::GenDateTimeSecStr();
  boost::filesystem::create_directories(pictures);
  // The name the click would take is there already.
  std::ofstream((pictures / (stamp + ".png")).string()) << "an earlier picture";
  Click("catalogue");
  Click("catalogue");
  const auto count = [&pictures] {
    return std::distance(boost::filesystem::directory_iterator(pictures), boost::filesystem::directory_iterator());
  };
  EXPECT_TRUE(testing_support::WaitUntil([&] { return count() >= 3; }, std::chrono::seconds(20), "two pictures"));
  std::ifstream earlier((pictures / (stamp + ".png")).string());
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(earlier), {}) == "an earlier picture") << "overwritten";
}

// With a project open the picture is a card of the view, stored with its
// picture under the project's name.
TEST_F(SelectorPanelGLTest, ThePictureButtonMakesACardOfTheOpenProject) {
  testing_support::TempFolder projects;
  const std::string path = testing_support::ConvertGreyCubeProject(projects.Path(), "cube", 1);
  auto* project = new VoxelProject(app_.GetCore());
  project->Init();
  project->OpenProjectFile(path.c_str(), false, false);
  app_.GetCore()->SetProject(project);
  const std::string name = project->GetProjectName();
  ConfigManager::SetIntVariable("cameraHorizontalRes", 160);
  Click("catalogue");
  Frame();
  CardManager& cards = *app_.GetCore()->GetCardManager();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return cards.GetProjectCards(name).size() == 1; },
                                         std::chrono::seconds(20), "the card"));
  const boost::filesystem::path folder = NQ::FileSystem::GetAbsolutePath(name, NQ::Location::UserPictures);
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return boost::filesystem::is_directory(folder) && !boost::filesystem::is_empty(folder); },
      std::chrono::seconds(20), "the card's picture"));
}

// The opened project's name shows at the window's top left as the intro
// ends and is gone two seconds later.
TEST_F(SelectorPanelGLTest, TheProjectsTitleFadesOutAfterTheIntro) {
  ConfigManager::SetIntVariable("skyboxID", -1);
  app_.GetCore()->GetRoom()->SetRoomVisibleState(false);
  auto* project = new VoxelProject();
  project->SetProjectName("WWWWWWWW");
  app_.GetCore()->SetProject(project);
  KeyFrameManager& keyFrames = *app_.GetCore()->GetKeyFrameManager();
  keyFrames.SetPlayIntroSequence(true);
  Frame();
  keyFrames.SetPlayIntroSequence(false);
  Frame();
  const auto brightest = [] {
    // The window's top left corner, left of the panel, rows from the bottom.
    const GLPixels corner = GLPixels::OfFramebuffer(0, kWidth / 5, kHeight);
    int most = 0;
    for (int y = kHeight * 3 / 4; y < kHeight; ++y) {
      for (int x = 0; x < kWidth / 5; ++x) most = std::max(most, static_cast<int>(corner.At(x, y)[0]));
    }
    return most;
  };
  EXPECT_GT(brightest(), 120);
  for (int i = 0; i < 20; ++i) app_.Update(0.1f);
  app_.DrawAll();
  EXPECT_LT(brightest(), 10);
}

}  // namespace
