// The camera, drone director and multiplayer tools in a running
// application (one fixture for the three): the multiplayer menu's rows of
// three other users of a room (names, colours, volumes) and a teleport onto
// one of them, a photo of a plain scene saved
// as a PNG and shared as the TV image, both of which Debian's Pillow reads
// back, the camera's check boxes read
// from the settings, the drone director's script list (none,
// then three rows 85 points apart with the last highlighted) and value
// texts, and the multiplayer menu offline (no rows, disconnect unusable)
// with its mute mark.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "foundation/voxels/raster/raster.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/applicationgltest.h"
#include "support/testapplication.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"

namespace {

// The first PNG file in the user's Pictures folder; empty while none has
// bytes.
std::string SavedPicture() {
  // The search covers this folder only, not folders below it, and takes whichever PNG the
  // directory order gives first.
  const boost::filesystem::path folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::UserPictures);
  // The error code keeps boost from throwing when the folder does not exist yet. The loop body is
  // then skipped and the result is empty, so callers can poll this function before anything has
  // been saved.
  boost::system::error_code error;
  for (boost::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    if (entry->path().extension() == ".png" && boost::filesystem::file_size(entry->path(), error) > 0)
      return entry->path().string();
  return {};
}

// What Pillow reads of a picture: "<width> <height> <mode> <r> <g> <b>" of
// its centre.
std::string PillowCentre(const std::string& picture) {
  // The path goes in as an argument inside single quotes, so it must not contain a single quote
  // itself. The centre is found by whole division: a 1000 by 562 picture is read at column 500,
  // row 281. The slice keeps three channels, so the output has six fields with or without alpha.
  const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                              "p = i.getpixel((i.width // 2, i.height // 2)); print(i.width, i.height, i.mode, *p[:3])\" '" +
                              picture + "'";
  FILE* const pipe = popen(command.c_str(), "r");
  // Both a pipe that does not open and a script that prints nothing give an empty string, which
  // the callers' comparisons then report as a failure.
  if (pipe == nullptr) return {};
  std::array<char, 256> line{};
  const bool read = std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line.data()) : std::string();
}

// Holds the equipped tool and its loaded menu for the helpers below, while app_ and folders_ come
// from the base fixture. Events go in through Act, and the results are read from menu_ through
// Element, Text and Checked. Tests that work on a component directly equip the tool themselves and
// leave menu_ null, so they must not call those three readers.
class CaptureToolMenusGLTest : public testing_support::ApplicationGLTest {
 protected:
  // gtest destroys the fixture's members only after TearDown has returned. The menu and the tool
  // are therefore released by hand, the menu before the tool whose handler loaded it, and both
  // before the base class takes its part down.
  void TearDown() override {
    menu_.reset();
    tool_.reset();
    ApplicationGLTest::TearDown();
  }
  // Equips the tool on the right hand and loads its menu.
  void Open(const char* tool) {
    // This method has to return void, since the ASSERT macros leave it with a plain return.
    tool_ = app_.GetToolchain()->EquipTool(tool);
    ASSERT_TRUE(tool_);
    menu_ = tool_->GetMenuHandler()->LoadMenu();
    ASSERT_NE(menu_, nullptr);
  }
  // Calls the handler directly, without a pointer or the event manager, so a test can read the
  // changed labels on its next line. The argument carries the row an action is meant for, such as
  // the user id "3".
  void Act(const char* action, float value = 0.0f, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.value = value;
    event.argument = argument;
    event.inProgress = false;
    tool_->GetMenuHandler()->OnEvent(event);
  }
  // Looks in the menu that menu_ holds at the time of the call. A reference obtained here ends
  // with that menu, so it has to be fetched again after a reload.
  GUIElement& Element(const std::string& name) const {
    GUIElement* const element = menu_->FindChild(name);
    EXPECT_NE(element, nullptr) << name;
    return *element;
  }
  // The cast to a reference throws std::bad_cast if the element is of another type, which gtest
  // reports as a failure of the test.
  std::string Text(const std::string& name) const { return dynamic_cast<Label&>(Element(name)).GetText(); }
  bool Checked(const std::string& name) const { return dynamic_cast<CheckBox&>(Element(name)).IsChecked(); }
  // A colour variable as an element's proxy stores it (linear).
  static glm::vec4 Variable(const char* name) {
    // Sending the variable through a proxy of its own applies the same conversion that an
    // element's colour went through, so the tests can compare the two for exact equality.
    NQ::RenderProxy proxy;
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable(name));
    return proxy.GetColor();
  }

  std::shared_ptr<Tool> tool_;
  std::unique_ptr<GUIElement> menu_;
};

// Follows one photo along three paths: the raster in memory, the image shared with the room and
// the file in the pictures folder. The raster is the reference for the file's colour.
TEST_F(CaptureToolMenusGLTest, APhotoOfAPlainSceneIsSavedAsAPngOfItsSizeAndColour) {
  testing_support::UsePlainCaptures(app_);
  // With the room hidden, the corner and the centre of the photo should show the same background,
  // which the comparison below depends on.
  app_.GetCore()->GetRoom()->SetRoomVisibleState(false);
  ConfigManager::SetIntVariable("cameraHorizontalRes", 1000);
  // Lets the photo be saved without a call to Save: the updates further down are enough to finish
  // the confirmation. The setting is put back at the end of the test.
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
  tool_ = app_.GetToolchain()->EquipTool("CameraTool");
  ASSERT_TRUE(tool_);
  CameraToolLogic& camera = *tool_->GetComponent<CameraToolLogic>();
  // The trigger is pressed and released without controllers. The photo is then read after an
  // update, a drawn frame and another update, because the capture needs the application to draw in
  // between.
  ASSERT_TRUE(camera.OnButtonPress(nullptr, nullptr, NQ::VR::IController::Trigger));
  ASSERT_TRUE(camera.OnButtonUnpress(nullptr, nullptr, NQ::VR::IController::Trigger));
  camera.Update(0.02f);
  app_.DrawAll();
  camera.Update(0.02f);
  const Raster& photo = camera.GetPhoto();
  ASSERT_EQ(photo.GetSize(), glm::ivec3(1000, 562, 1));
  ASSERT_EQ(photo.GetDataType(), Raster::RGB8);
  // The asserts above must hold before this offset is valid: row 281 of 1000 pixels plus column
  // 500 is pixel 281500, and at three bytes each that is byte 844500. It is the pixel Pillow is
  // asked for. The pointer is used again at the end of the test, so the camera's raster has to
  // stay in place until then.
  const uint8_t* const centre = photo.GetData() + (281 * 1000 + 500) * 3;
  const uint8_t* const corner = photo.GetData();
  // As the scene has one colour, the later comparisons do not depend on the row order of the
  // picture.
  EXPECT_TRUE(corner[0] == centre[0] && corner[1] == centre[1] && corner[2] == centre[2]) << "a plain scene";
  camera.ShowOnTV();
  StateSync::WorldState& world = *app_.GetCore()->GetWorldState();
  EXPECT_EQ(world.GetSupplementalImageName(), "TVImage.png") << "the room's TV image, written here while offline";
  NQ::FileHandle& shared = world.GetSupplementalImage();
  ASSERT_TRUE(shared.Valid());
  // Pillow needs a path, whereas the room offers its image as an open handle, so the bytes are
  // copied into a file of the test's own folder.
  const std::string sharedPath = (folders_.Root() / "TVImage.png").string();
  {
    // The inner block ends the life of the writing handle before Pillow opens the same file.
    NQ::FileHandle copy = NQ::FileSystem::OpenFile(sharedPath, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
    ASSERT_TRUE(copy.Write(shared.GetPointer(), shared.GetSize()));
  }
  // The first 13 characters are the size, the mode and the space after it. That space matters,
  // because it tells RGB from RGBA. The colour is left to the check of the saved file.
  EXPECT_EQ(PillowCentre(sharedPath).substr(0, 13), "1000 562 RGB ");
  for (int update = 0; update < 5; ++update) camera.Update(0.02f);
  ASSERT_TRUE(camera.IsConfirmationDone());
  // A finished confirmation does not mean that the file is there, so the test polls for a PNG with
  // bytes in it for up to ten seconds.
  ASSERT_TRUE(testing_support::WaitUntil([] { return !SavedPicture().empty(); }, std::chrono::milliseconds(10000),
                                         "the photo's file"));
  // The colours start at -1, a value no channel can have, and the mode is read with a limit of
  // seven characters to leave room for the terminator in its eight bytes.
  int width = 0, height = 0, red = -1, green = -1, blue = -1;
  char mode[8] = {};
  const std::string read = PillowCentre(SavedPicture());
  ASSERT_EQ(std::sscanf(read.c_str(), "%d %d %7s %d %d %d", &width, &height, mode, &red, &green, &blue), 6) << read;
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 562);
  EXPECT_STREQ(mode, "RGB");
  // Each channel may differ by two steps of 255 from the raster in memory.
  EXPECT_NEAR(red, centre[0], 2);
  EXPECT_NEAR(green, centre[1], 2);
  EXPECT_NEAR(blue, centre[2], 2);
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", false);
}

// Without a project the PNG is all there is of the photo: it is called
// saved only once its file is whole, and a pictures folder that cannot take
// it (here a file of its name) says so with the file and the cause.
TEST_F(CaptureToolMenusGLTest, APhotoIsCalledSavedOnlyOnceItsFileIsWhole) {
  // Gives a readable placeholder when there is no prompt or no title, so a failing check prints
  // that instead of dereferencing null.
  const auto promptTitle = [this] {
    GUIElement* const root = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
    const auto* const title = root != nullptr ? dynamic_cast<const Label*>(root->FindChild("promptTitle")) : nullptr;
    return title != nullptr ? title->GetText() : std::string("<no prompt>");
  };
  // With a project open the photo would have another place to go, so this precondition is checked
  // first.
  ASSERT_EQ(app_.GetCore()->GetCurrentProject(), nullptr);
  ConfigManager::SetIntVariable("cameraHorizontalRes", 160);
  tool_ = app_.GetToolchain()->EquipTool("CameraTool");
  ASSERT_TRUE(tool_);
  CameraToolLogic& camera = *tool_->GetComponent<CameraToolLogic>();
  const boost::filesystem::path pictures = NQ::FileSystem::GetAbsolutePath("", NQ::Location::UserPictures);
  // The refused save comes first, so the second round also shows that the same camera can save
  // again after a failure.
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "written");
    // Clears whatever the pictures path holds, which in the second round is the plain file left by
    // the first. Only the parent folder is made again, so the successful save starts without a
    // pictures folder.
    boost::filesystem::remove_all(pictures);
    boost::filesystem::create_directories(pictures.parent_path());
    // A regular file where the folder belongs makes any path below it fail with ENOTDIR, whichever
    // user runs the test. Taking away write permission would not stop root.
    if (refused) std::ofstream(pictures.string()) << "not a folder";
    ASSERT_TRUE(camera.OnButtonPress(nullptr, nullptr, NQ::VR::IController::Trigger));
    ASSERT_TRUE(camera.OnButtonUnpress(nullptr, nullptr, NQ::VR::IController::Trigger));
    camera.Update(0.02f);
    app_.DrawAll();
    camera.Update(0.02f);
    ASSERT_TRUE(camera.IsPhotoTaken());
    camera.Save();
    // The title is read only after the background tasks have ended and the task manager has had an
    // update to deliver their outcome.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
    const std::string title = promptTitle();
    if (refused) {
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // that the title begins with this text.
      EXPECT_EQ(title.rfind("The photo could not be saved: " + pictures.string(), 0), 0u) << title;
      EXPECT_NE(title.find(std::strerror(ENOTDIR)), std::string::npos) << title;
    } else {
      EXPECT_EQ(title.rfind("Saved to ", 0), 0u) << title;
      // Everything after "Saved to " is taken as the path, so the title must end with the file's
      // name and carry no further text.
      EXPECT_TRUE(boost::filesystem::is_regular_file(title.substr(std::string("Saved to ").size()))) << title;
    }
    // Moves time past the prompt's duration, so that the second round cannot read the title left
    // by the first.
    app_.Update(CameraToolLogic::kSavedPromptSeconds + 0.1f);  // the notice closes
  }
}

// Builds a room by hand: the client is put into the connected state without a server, and the
// users' names, colour and head pose are written straight into the world state. All of this has to
// be in place before Open, because the rows are checked right after the menu is loaded.
TEST_F(CaptureToolMenusGLTest, TheMultiplayerMenuListsTheOtherUsersAndTeleportsOntoOne) {
  MultiplayerClient& client = *app_.GetCore()->GetMultiplayerClient();
  StateSync::WorldState& world = *app_.GetCore()->GetWorldState();
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Connected);
  MultiplayerClientTestAccess::SetUserId(client, 1);
  // 0x1E is binary 11110, so slots 1 to 4 are taken and slot 0 is free. Slot 1 is this user, which
  // leaves 2, 3 and 4 for the list.
  MultiplayerClientTestAccess::SetClientSlots(client, 0x1Eu);
  std::vector<std::string> names(32);
  names[1] = "me";
  names[2] = "Ada";
  names[3] = "Ben";
  names[4] = "Cy";
  world.GetStateBuffer().SetStringList(StateBuffer::UserNames, names);
  // The offset counts bytes, four per colour, so this is the entry of user 3. Alpha and green are
  // full, and the value stays green whether red or blue sits in the lowest byte.
  world.SetField<int32_t>(StateSync::GlobalStateRecord::UserColors + 4 * 3, static_cast<int32_t>(0xFF00FF00u));
  glm::mat4 head(1.0f);
  // The head's own z axis points along negative y, so a view along negative z looks towards
  // positive y. The last column puts the head at (2, 3, 1.7).
  head[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
  head[3] = glm::vec4(2.0f, 3.0f, 1.7f, 1.0f);
  // A matrix of 16 floats takes 64 bytes, so user 3 starts 192 bytes into the transforms.
  world.SetField(StateSync::GlobalStateRecord::HeadTransform + 64 * 3, head);
  Open("MultiplayerTool");
  auto& list = dynamic_cast<ScrollWindow&>(Element("user_volumes_scrollwindow"));
  ASSERT_EQ(list.GetChildCount(), 3u);
  // Three rows of 165 each make 495.
  EXPECT_FLOAT_EQ(list.GetInternalLength(), 495.0f);
  for (size_t row = 0; row < 3; ++row) {
    // Starts below any expected position, so a row without a top anchor fails instead of passing
    // as row 0.
    float top = -1.0f;
    for (const GUIAnchor& anchor : list.GetChild(row)->GetAnchors())
      if (anchor.kind == kAnchorTop) top = anchor.value;
    EXPECT_FLOAT_EQ(top, 165.0f * static_cast<float>(row)) << row;
    // Row 0 is user 2, as slot 0 is empty and slot 1 is this user.
    EXPECT_EQ(dynamic_cast<Label*>(list.GetChild(row)->FindChild("username"))->GetText(), names[row + 2]);
  }
  NQ::RenderProxy green;
  green.SetColor(glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(list.GetChild(1)->FindChild("user_color")->GetRenderProxy().GetColor(), green.GetColor());
  // The argument names the user and the value is the volume. Zero shows that row's mute icon,
  // while 1.5 for user 3 leaves it hidden.
  Act("user_volume", 0.0f, "2");
  EXPECT_EQ(Text("user_volume_value_2"), "0.0x");
  EXPECT_TRUE(Element("mute_icon_2").IsVisible());
  Act("user_volume", 1.5f, "3");
  EXPECT_EQ(Text("user_volume_value_3"), "1.5x");
  EXPECT_FALSE(Element("mute_icon_3").IsVisible());
  Act("teleport_to", 0.0f, "3");
  const NQ::VRWorldTransform& transform = *app_.GetCore()->GetVRWorldTransform();
  // The cosine accepts a half turn in either direction, as pi and -pi both give -1.
  EXPECT_NEAR(std::cos(transform.GetRotation()), -1.0f, 1e-6f);
  const glm::vec3 local = transform.GetWorldHeadPosition();
  EXPECT_NEAR(glm::distance(local, glm::vec3(2.0f, 3.0f, 1.7f)), 0.0f, 1e-5f);
  // Takes back the connection that was set by hand, so that the application is torn down as an
  // offline one.
  MultiplayerClientTestAccess::SetState(client, MultiplayerClient::Offline);
}

// The settings must be written before the menu is loaded. Neighbouring boxes get opposite values,
// so a box that reads its neighbour's setting is noticed.
TEST_F(CaptureToolMenusGLTest, TheCameraMenuShowsTheThreeSwitches) {
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
  ConfigManager::SetBoolVariable("highResCameraCapture", false);
  ConfigManager::SetBoolVariable("cameraToolAnaglyph", true);
  Open("CameraTool");
  EXPECT_TRUE(Checked("skip_save_confirmation_checkbox"));
  EXPECT_FALSE(Checked("high_res_camera_capture_checkbox"));
  EXPECT_TRUE(Checked("anaglyph_capture_checkbox"));
}

TEST_F(CaptureToolMenusGLTest, TheDroneMenuListsTheScriptsAndShowsItsValues) {
  Open("DroneDirectorTool");
  tool_->GetMenuHandler()->Update(0.02f);
  auto& list = dynamic_cast<ScrollWindow&>(Element("scripts_scrollwindow"));
  EXPECT_EQ(list.GetChildCount(), 0u);
  EXPECT_TRUE(Element("default_text").IsVisible());
  TeleprompterScriptLibrary& scripts = *app_.GetCore()->GetTeleprompterScriptLibrary();
  for (const char* name : {"Intro", "Middle", "Outro"}) ASSERT_TRUE(scripts.CreateScript(name, "text"));
  // The scripts were added after the first load, so the menu is loaded again. The assignment
  // destroys the old menu and leaves the earlier list reference dangling, which is why the list is
  // looked up anew below.
  menu_ = tool_->GetMenuHandler()->LoadMenu();
  tool_->GetMenuHandler()->Update(0.02f);
  auto& filled = dynamic_cast<ScrollWindow&>(Element("scripts_scrollwindow"));
  ASSERT_EQ(filled.GetChildCount(), 3u);
  EXPECT_FALSE(Element("default_text").IsVisible());
  for (size_t row = 0; row < 3; ++row) {
    float top = -1.0f;
    for (const GUIAnchor& anchor : filled.GetChild(row)->GetAnchors())
      if (anchor.kind == kAnchorTop) top = anchor.value;
    EXPECT_FLOAT_EQ(top, 85.0f * static_cast<float>(row)) << row;
  }
  // Three rows at 85 apart would be 255, and the list is 30 shorter, so 225.
  EXPECT_FLOAT_EQ(filled.GetInternalLength(), 85.0f * 3 - 30.0f);
  EXPECT_FLOAT_EQ(filled.GetItemSpacing(), 75.0f);
  EXPECT_EQ(filled.GetChild(2)->FindChild("Button")->GetRenderProxy().GetColor(), Variable("Background"))
      << "without a selection the last script is highlighted";
  EXPECT_NE(filled.GetChild(0)->FindChild("Button")->GetRenderProxy().GetColor(), Variable("Background"));
  // The speed is shown as a percentage, 0.5 becoming "50%", while the mirror size is shown as the
  // plain number.
  Act("scrollSpeed", 0.5f);
  EXPECT_EQ(Text("scrollSpeedValue"), "50%");
  Act("mirrorsize", 1.25f);
  EXPECT_EQ(Text("mirrorSizeValue"), "1.25");
}

TEST_F(CaptureToolMenusGLTest, TheMultiplayerMenuOfflineListsNobodyAndMarksTheMute) {
  Open("MultiplayerTool");
  tool_->GetMenuHandler()->Update(0.02f);
  auto& list = dynamic_cast<ScrollWindow&>(Element("user_volumes_scrollwindow"));
  EXPECT_EQ(list.GetChildCount(), 0u);
  EXPECT_FLOAT_EQ(list.GetInternalLength(), 0.0f);
  EXPECT_EQ(Element("disconnect_server_button").GetRenderProxy().GetColor(), Variable("InactiveLightGray"));
  EXPECT_EQ(Element("set_teacher_button").GetRenderProxy().GetColor(), Variable("Accent"));
  EXPECT_EQ(Element("mute_icon").GetRenderProxy().GetColor(), Variable("White"));
  // The icon starts white, so the red seen next comes from this one action. The action is sent a
  // second time at the end of the test.
  Act("mute");
  EXPECT_EQ(Element("mute_icon").GetRenderProxy().GetColor(), Variable("LightRedSolid"));
  Act("mute");
}

}  // namespace
