// The camera tool on a headset without a GL context: the photo size, the
// viewfinder's volume and frame, the shutter's phases up to the automatic
// save, dropping a photo by any press, Show on TV keeping the question
// open, the cloud keys of a saved photo and the bounded wait for its file,
// and the two hands' menus keeping in step.
#include "toolchain/components/cameratool/cameratoollogic.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "toolchain/components/cameratool/cameraphotoupload.h"
#include "toolchain/components/cameratool/cameratoolmenuhandler.h"
#include "toolchain/components/cameratool/cameraviewfinder.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/confirmationprompt.h"

namespace {

using testing_support::HeadsetRig;
using CameraButton = NQ::VR::IController::Button;

// Checks the camera tool from its plain calculations up to two equipped tools on a simulated
// headset. In the fixture's tests a trigger press starts aiming and the release leaves a capture
// pending. The next update installs a receiver in the CaptureManager, and the one after it fetches
// the photo. Further updates then either flash and save, or open the confirmation prompt,
// depending on a setting. Whether a photo awaits its answer is static state that both hands see,
// so a test must not leave one behind.
TEST(CameraPhotoTest, ThePhotoIsSixteenByNineOfTheSetWidth) {
  EXPECT_EQ(CameraToolLogic::PhotoSize(1920), glm::ivec2(1920, 1080));
  // 1000 * 9 / 16 is 562.5, and the fraction is dropped.
  EXPECT_EQ(CameraToolLogic::PhotoSize(1000), glm::ivec2(1000, 562));
}

TEST(CameraViewfinderTest, TheVolumeIsTheSixtyDegreePerspectiveAndItsInverse) {
  const glm::mat4 projection = CameraViewfinder::Projection();
  const float* const p = &projection[0][0];
  // Indices run down the columns, as glm stores them. Entry 5 is 1 / tan(30°) = 1.7320508 and
  // entry 0 is that divided by 1.6. Entries 10 and 14 follow from a near plane at 0.07 and a far
  // plane at 100: -100.07 / 99.93 and -14 / 99.93.
  for (const auto& [index, value] :
       {std::pair{0, 1.0825317f}, {5, 1.7320508f}, {10, -1.0014009f}, {11, -1.0f}, {14, -0.14009807f}, {15, 0.0f}})
    EXPECT_NEAR(p[index], value, 1e-6f) << index;
  // The product has to be the identity, within what float rounding leaves.
  const glm::mat4 product = CameraViewfinder::Unprojection() * projection;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      EXPECT_NEAR(product[column][row], column == row ? 1.0f : 0.0f, 1e-5f) << column << "," << row;
}

TEST(CameraViewfinderTest, TheFrameIsTheNearRectangleAndFourEdgesTowardTheFarCornersAtTheHead) {
  const glm::vec3 head(1.0f, 2.0f, 1.5f);
  // A turn about z leaves the viewing direction at -z, so with the head at z = 1.5 the near
  // corners lie at z = 1.43 and the far ones at about -98.5.
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 0.0f, 1.0f));
  const std::array<glm::vec3, 8> corners = CameraViewfinder::WorldCorners(head, turned);
  // The near corners lie 0.07 ahead of the head along its -z axis.
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(glm::dot(corners[static_cast<size_t>(k)] - head, -glm::vec3(turned[2])), 0.07f, 1e-4f) << k;
  // Corners 4 to 7 are the far ones. The tolerance is wider because small float errors in the
  // inverse grow with the distance.
  EXPECT_NEAR(glm::dot(corners[7] - head, -glm::vec3(turned[2])), 100.0f, 0.05f);
  GeometryRenderer renderer(0);
  CameraViewfinder::DrawFrame(renderer, corners, glm::ivec4(255, 196, 60, 255));
  const std::vector<uint32_t>& lines = renderer.GetIndices(GeometryRenderer::GlowLines);
  // Two indices make a line, so eight lines need 16. The far rectangle is not drawn.
  ASSERT_EQ(lines.size(), 16u) << "four rectangle sides and four edges";
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  std::vector<std::pair<glm::vec3, glm::vec3>> segments;
  for (size_t i = 0; i < lines.size(); i += 2)
    segments.emplace_back(vertices[lines[i]].position, vertices[lines[i + 1]].position);
  // The near corners are numbered in pairs, not round the rectangle, so its outline runs 0, 1, 3,
  // 2. Each edge then joins corner k to corner k + 4.
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
  for (size_t s = 0; s < expected.size(); ++s) {
    // Exact equality is right here, as the corners should reach the renderer without further
    // arithmetic.
    EXPECT_EQ(segments[s].first, corners[static_cast<size_t>(expected[s].first)]) << s;
    EXPECT_EQ(segments[s].second, corners[static_cast<size_t>(expected[s].second)]) << s;
  }
  for (const GeometryVertex& vertex : vertices) {
    EXPECT_EQ(vertex.color[0], 255);
    EXPECT_EQ(vertex.color[1], 196);
    EXPECT_FLOAT_EQ(vertex.size, 0.001f);
  }
}

TEST(CameraPhotoUploadTest, KeysFollowTheAccountAndTheClass) {
  CameraPhotoUpload::Account both;
  both.loggedIn = true;
  both.autoBind = true;
  both.joinedClass = true;
  both.classCode = "CLASS";
  both.adminId = "ADMIN";
  both.userFolder = "FOLDER";
  const std::string photo = "Brain/2024-03-01_14-05-09.png";
  // The class key comes first, then the admin key. The photo's folder is joined to its name by an
  // underscore, so it adds no level to the key.
  EXPECT_EQ(CameraPhotoUpload::Keys(photo, both),
            (std::vector<std::string>{"CLASS/FOLDER/Brain_2024-03-01_14-05-09.png",
                                      "ADMIN/FOLDER/Brain_2024-03-01_14-05-09.png"}));
  // With binding on but no admin ID, the key starts at the user's folder instead of with an empty
  // part.
  CameraPhotoUpload::Account noAdmin = both;
  noAdmin.adminId.clear();
  noAdmin.joinedClass = false;
  EXPECT_EQ(CameraPhotoUpload::Keys(photo, noAdmin),
            (std::vector<std::string>{"FOLDER/Brain_2024-03-01_14-05-09.png"}));
  CameraPhotoUpload::Account neither = both;
  neither.autoBind = false;
  neither.joinedClass = false;
  EXPECT_TRUE(CameraPhotoUpload::Keys(photo, neither).empty()) << "signed in with neither";
  // Being signed out outweighs the class and the binding, which are both still set.
  CameraPhotoUpload::Account signedOut = both;
  signedOut.loggedIn = false;
  EXPECT_TRUE(CameraPhotoUpload::Keys(photo, signedOut).empty());
  // A backslash as separator gives the same name as a slash.
  EXPECT_EQ(CameraPhotoUpload::KeyName("Brain\\2024-03-01_14-05-09.png"), "Brain_2024-03-01_14-05-09.png");
}

TEST(CameraPhotoUploadTest, TheUploadWaitsForThePhotoAndGivesUpOnOneNeverWritten) {
  // Keeps the test's pictures out of the real user's folder.
  testing_support::RedirectedUserFolders folders;
  testing_support::LogCapture log;
  CameraPhotoUpload::Account account;
  account.loggedIn = true;
  account.joinedClass = true;
  account.classCode = "CLASS";
  account.userFolder = "FOLDER";
  std::vector<std::pair<std::string, std::string>> sent;
  const auto sink = [&sent](const std::string& path, const std::string& key) { sent.emplace_back(path, key); };
  // The file never appears, so the call gives up after its 0.15 s, sends nothing and logs the
  // name.
  EXPECT_FALSE(CameraPhotoUpload::Run("missing.png", account, 0.15f, sink));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.Contains("missing.png was not written")) << log.Text();
  {
    // The enclosing block ends the handle's life, so the file is closed before the upload looks
    // for it.
    NQ::FileHandle file = NQ::FileSystem::OpenFile("Brain/shot.png", NQ::IFile::FILE_WRITE, NQ::Location::UserPictures);
    ASSERT_TRUE(file.Valid());
    ASSERT_TRUE(file.Write("png", 3));
  }
  // A wait of zero is enough when the photo already exists.
  ASSERT_TRUE(CameraPhotoUpload::Run("Brain/shot.png", account, 0.0f, sink));
  ASSERT_EQ(sent.size(), 1u);
  // The sink gets the absolute path on disk together with the key, not the relative name passed to
  // Run.
  EXPECT_EQ(sent[0].first,
            NQ::FileSystem::GetAbsolutePath("Brain/shot.png", NQ::Location::UserPictures).string());
  EXPECT_EQ(sent[0].second, "CLASS/FOLDER/Brain_shot.png");
}

class CameraToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // Gives photos of 1000 x 562, the size the capture test expects.
    ConfigManager::SetIntVariable("cameraHorizontalRes", 1000);
    // The prompt is on by default here, and a test that wants the automatic save switches it off
    // after SetUp.
    ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", false);
    right_ = rig_->GetToolchain().EquipTool("CameraTool");
    left_ = rig_->GetToolchain().EquipToolOtherHand("CameraTool");
    ASSERT_TRUE(right_ && left_);
    logic_ = right_->GetComponent<CameraToolLogic>();
    ASSERT_NE(logic_, nullptr);
  }
  void TearDown() override {
    // Drops a photo still waiting for its answer, which would otherwise stop the next test from
    // taking one.
    logic_->Cancel();
    // These managers are singletons and would keep the archive's folders for later tests.
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return right_->GetController(); }
  CaptureManager& Capture() const { return *rig_->GetCore().GetCaptureManager(); }
  ConfirmationPrompt& Prompt() const { return *rig_->GetCore().GetConfirmationPrompt(); }
  // Aims, releases and runs the updates that install the receiver and
  // fetch the photo.
  void TakePhoto() {
    // The return values are asserted because they tell whether the tool took the press, and the
    // updates below achieve nothing if it did not.
    ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Trigger));
    ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, CameraButton::Trigger));
    logic_->Update(kFrame);
    logic_->Update(kFrame);
    ASSERT_TRUE(logic_->IsPhotoTaken());
  }
  static constexpr float kFrame = 0.02f;

  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  CameraToolLogic* logic_ = nullptr;
};

TEST_F(CameraToolTest, AimingDrawsTheFrameAndTheReleaseCapturesAPhotoOfTheSetSize) {
  ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Trigger));
  EXPECT_TRUE(logic_->IsAiming());
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Counted beforehand, so lines already in the renderer do not matter. The frame adds 16 indices,
  // as in the viewfinder test.
  const size_t before = renderer.GetIndices(GeometryRenderer::GlowLines).size();
  logic_->Update(kFrame);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowLines).size(), before + 16);
  ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, CameraButton::Trigger));
  // Pending from the release on, before any update has installed a receiver.
  EXPECT_TRUE(logic_->IsCapturePending());
  EXPECT_FALSE(logic_->IsConfirmationDone());
  logic_->Update(kFrame);
  // The cast also checks that the installed receiver is the callback kind.
  const auto receiver = std::dynamic_pointer_cast<CallbackCaptureReceiver>(Capture().GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->GetSize(), glm::ivec2(1000, 562));
  EXPECT_FALSE(receiver->IsAlphaNeeded());
  logic_->Update(kFrame);
  EXPECT_TRUE(logic_->IsPhotoTaken());
}

// "cameraHorizontalRes" edited by hand to a width with no 16:9 picture, or
// wider than a GL 4 render target is sure to be, takes no photo (it would
// be empty or black) and says so; the tool is ready for the next one.
TEST_F(CameraToolTest, AWidthThatGivesNoPhotoIsRefusedWithALineNamingTheSetting) {
  // Zero, a width one below the narrowest photo, a negative one, and one above 16384.
  for (const int width : {0, 15, -1920, 16385}) {
    // A fresh capture per width, so each refusal has to write its own line.
    testing_support::LogCapture log;
    ConfigManager::SetIntVariable("cameraHorizontalRes", width);
    // Aiming still works with such a width. The refusal comes at the update after the release.
    ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Trigger));
    ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, CameraButton::Trigger));
    logic_->Update(kFrame);
    EXPECT_EQ(Capture().GetCaptureReceiver(), nullptr) << width;
    // More updates than the whole flash and save phase takes, so a late prompt would show up.
    for (int frame = 0; frame < 6; ++frame) logic_->Update(kFrame);
    EXPECT_FALSE(CameraToolLogic::IsPhotoAwaitingConfirmation()) << width;
    EXPECT_FALSE(Prompt().IsShowing()) << width;
    EXPECT_TRUE(logic_->IsConfirmationDone()) << width;
    const std::string why = "cameraHorizontalRes " + std::to_string(width);
    EXPECT_TRUE(log.Contains(why)) << log.Text();
  }
  // Uses the same tool after four refusals, which also shows that they left it ready. 16 * 9 / 16
  // gives a height of exactly 9.
  ConfigManager::SetIntVariable("cameraHorizontalRes", 16);
  ASSERT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Trigger));
  ASSERT_TRUE(logic_->OnButtonUnpress(Hand(), nullptr, CameraButton::Trigger));
  logic_->Update(kFrame);
  ASSERT_NE(Capture().GetCaptureReceiver(), nullptr);
  EXPECT_EQ(Capture().GetCaptureReceiver()->GetSize(), glm::ivec2(16, 9)) << "the narrowest photo";
}

TEST_F(CameraToolTest, WithoutConfirmationTheFlashLastsFourFramesAndTheFifthSaves) {
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", true);
  TakePhoto();
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  int flashes = 0;
  int update = 0;
  // The limit of ten makes a phase that does not end fail the test instead of hanging it.
  while (!logic_->IsConfirmationDone() && update < 10) {
    // Read again before each update, since a flash is recognised by the textured planes that this
    // one update adds.
    const size_t before = renderer.GetTextured(GeometryRenderer::Planes).size();
    logic_->Update(kFrame);
    ++update;
    if (renderer.GetTextured(GeometryRenderer::Planes).size() > before) ++flashes;
  }
  EXPECT_EQ(flashes, 4);
  // Updates one to four draw the flash, and the fifth saves without drawing, hence five updates
  // but four flashes.
  EXPECT_EQ(update, 5) << "Save runs on the fifth update of the phase";
  EXPECT_FALSE(CameraToolLogic::IsPhotoAwaitingConfirmation());
  EXPECT_FALSE(Prompt().IsShowing());
}

TEST_F(CameraToolTest, APhotoWaitingForItsAnswerIsDroppedByAnyPressAndShowOnTvKeepsItWaiting) {
  TakePhoto();
  // TakePhoto stops as soon as the photo is fetched, and it takes this further update to open the
  // question.
  logic_->Update(kFrame);
  EXPECT_TRUE(CameraToolLogic::IsPhotoAwaitingConfirmation());
  EXPECT_EQ(Prompt().GetMessage(), "Save the photo?");
  EXPECT_EQ(Prompt().GetAcceptText(), "Show on TV");
  EXPECT_EQ(Prompt().GetAlternativeText(), "Save");
  EXPECT_EQ(Prompt().GetDeclineText(), "Cancel");
  logic_->ShowOnTV();
  // Called twice, because a repeated choice must not answer the question either.
  logic_->ShowOnTV();
  EXPECT_TRUE(CameraToolLogic::IsPhotoAwaitingConfirmation()) << "the question stays open";
  EXPECT_FALSE(logic_->IsConfirmationDone());
  EXPECT_FALSE(left_->GetComponent<CameraToolLogic>()->OnButtonUnpress(left_->GetController(), nullptr,
                                                                      CameraButton::Trigger))
      << "the other hand cannot take a photo meanwhile";
  // Grip takes no photos, yet it drops the waiting one. The press returns false even though it had
  // this effect.
  EXPECT_FALSE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Grip));
  EXPECT_FALSE(CameraToolLogic::IsPhotoAwaitingConfirmation());
  EXPECT_TRUE(logic_->IsConfirmationDone());
  EXPECT_FALSE(logic_->IsPhotoTaken());
  EXPECT_TRUE(logic_->OnButtonPress(Hand(), nullptr, CameraButton::Trigger)) << "a new photo can be aimed";
  EXPECT_TRUE(logic_->IsAiming());
}

TEST_F(CameraToolTest, ACheckBoxOnTheLeftMenuRefreshesTheRightMenuOnly) {
  auto* const rightMenu = dynamic_cast<CameraToolMenuHandler*>(right_->GetMenuHandler());
  auto* const leftMenu = dynamic_cast<CameraToolMenuHandler*>(left_->GetMenuHandler());
  ASSERT_TRUE(rightMenu != nullptr && leftMenu != nullptr);
  // The pair holds the right menu's flag first and the left one's second. Both start clear, so a
  // flag seen later comes from the check box.
  Capture().SetAreMenusDirty({false, false});
  NQ::BasicEvents::GUIAction event;
  event.action = "skip_save_confirmation";
  event.state = true;
  leftMenu->OnEvent(event);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("cameraToolSkipConfirmation"));
  // The acting hand updates first, which would expose a handler that clears the other hand's flag.
  leftMenu->Update(kFrame);
  EXPECT_TRUE(Capture().GetAreMenusDirty().first) << "the left menu does not take the right one's refresh";
  rightMenu->Update(kFrame);
  EXPECT_FALSE(Capture().GetAreMenusDirty().first);
  EXPECT_FALSE(Capture().GetAreMenusDirty().second);
  // The setting is global, so it is put back for later tests.
  ConfigManager::SetBoolVariable("cameraToolSkipConfirmation", false);
}

}  // namespace
