// The menu state machine's draw hook under a real GL context: the front
// state's menu drawn into the menu view's surface while the menu is open
// (and not while it is closed), the fade of the menu views on the first
// open frame, the layouts the machine loads, and the seek thumbnail
// rendered again into the same textures.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "foundation/voxels/raster/raster.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "menustates/seekthumbnail.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using VD = VirtualDisplay;

// A menu of one red panel filling its view.
class RedPanelState : public IState {
 public:
  // Hands the machine to IState; the layout comes later, through LoadGUI.
  explicit RedPanelState(MenuStateMachine* machine) : IState(machine) {}
  void LoadGUI() override {
    // The layout is parsed from a string, so the panel needs no file. Zero offsets on all four
    // sides stretch it over the whole view, which is why one pixel in the middle is enough to tell
    // whether it was drawn.
    SetGUIRoot(GUILoader::GetInstance().ParseDocument(
        "<gui><body name=\"RedPanel\"><element name=\"fill\" class=\"Static\">"
        "<proxy shader=\"GUIFlat\" color=\"255,0,0,255\"/>"
        "<position left.rel=\"0\" right.rel=\"0\" top.rel=\"0\" bottom.rel=\"0\"/>"
        "</element></body></gui>"));
  }
};

// Each test gets its own display, event manager and machine with one RedPanelState pushed, while
// the GL context is shared by the suite. The display reads its time from now_, so a test moves
// time by adding to that field, not by waiting.
class MenuStateMachineGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }
  static void TearDownTestSuite() { delete s_context; }

  // The order matters: the context must be valid before anything touches GL, and the archive must
  // be mounted before the resource folders point into it. Both come before the machine, whose
  // layouts are loaded by the end of this method.
  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    display_.Init(nullptr, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    // The lambda reads now_ at each call, so a later change to the field is seen without setting
    // the clock again.
    display_.SetClock([this] { return now_; });
    machine_ = std::make_unique<MenuStateMachine>(&display_);
    machine_->InjectServices(nullptr, &events_, nullptr);
    machine_->PushState<RedPanelState>();
  }
  // The machine goes first, while the GL context and the mounted archive are still there. The
  // loader is a singleton, so its root path is put back for whatever test runs next.
  void TearDown() override {
    machine_.reset();
    GUILoader::GetInstance().SetRootPath("");
    NQ::Shader::ResetCurrentProgram();
  }

  // The middle of the menu view's surface, cleared to blue before the
  // frame's draw.
  testing_support::Rgba MenuViewCentre() {
    // The size is asked of the surface itself, so the pixel read is the middle one whatever size
    // the display gave the view.
    NQ::FBO& surface = *display_.GetFrameBuffer(VD::kMenuView);
    int width = 0;
    int height = 0;
    surface.GetSize(width, height);
    return testing_support::GLPixels::OfFramebuffer(surface.GetId(), width, height).At(width / 2, height / 2);
  }
  // One host frame: the tick, then the draw hook. glClearColor only sets the colour that a later
  // glClear uses; nothing is cleared by this line itself. Blue has no red in it, so a red pixel
  // can come only from the panel.
  void Frame() {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    machine_->OnTick(0.016f);
    machine_->OnUIPreRender();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Made before the first test and deleted after the last, so each test draws in the same context.
  static testing_support::HiddenGLContext* s_context;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  int64_t now_ = 10000;
  NQ::EventManager events_;
  VirtualDisplay display_;
  std::unique_ptr<MenuStateMachine> machine_;
};

testing_support::HiddenGLContext* MenuStateMachineGLTest::s_context = nullptr;

TEST_F(MenuStateMachineGLTest, TheOpenMenuDrawsTheFrontStatesTreeIntoTheMenuView) {
  Frame();
  const testing_support::Rgba closed = MenuViewCentre();
  // The closed frame is read first, from the same surface, so the red found after opening must
  // come from the second frame.
  EXPECT_LT(closed[0], 20) << "nothing is drawn while the menu is closed";
  machine_->SetIsMenuOpen(true, false);
  Frame();
  const testing_support::Rgba open = MenuViewCentre();
  EXPECT_GT(open[0], 200);
  EXPECT_LT(open[2], 20);
}

TEST_F(MenuStateMachineGLTest, TheFirstOpenFrameFadesTheMenuViewsInFromZero) {
  Frame();
  // The clock is moved well past any fade under way, so the display is fully opaque before the
  // menu opens.
  now_ += 1000;
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 1.0f);
  machine_->SetIsMenuOpen(true, false);
  Frame();
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 0.0f) << "views 0 to 5 start transparent";
  // The fade lasts 500 clock units: 250 / 500 gives an alpha of 0.5. Had this second open frame
  // started the fade again, the alpha would be 0.
  now_ += 250;
  Frame();
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 0.5f) << "a frame already open does not restart it";
  // One closed frame followed by an open one makes a new first open frame. The clock stands still
  // from here on, so the alpha can fall from 0.5 to 0 only by a restart.
  machine_->SetIsMenuOpen(false, false);
  Frame();
  machine_->SetIsMenuOpen(true, false);
  Frame();
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 0.0f) << "opened again";
}

TEST_F(MenuStateMachineGLTest, TheMachineLoadsItsRadialMenusAndTheSeekThumbnail) {
  GUIElement* first = machine_->GetViewRoot(VD::kLeftRadial);
  GUIElement* second = machine_->GetViewRoot(VD::kRightRadial);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second) << "the second is a copy";
  SeekThumbnail& thumbnail = *machine_->GetSeekThumbnail();
  ASSERT_NE(thumbnail.GetRoot(), nullptr);
  EXPECT_NE(thumbnail.GetRoot()->FindChild("Image"), nullptr);
  EXPECT_NE(thumbnail.GetRoot()->FindChild("TimeLabel"), nullptr);
  EXPECT_NE(thumbnail.GetTickMark(), nullptr);
  int width = 0;
  int height = 0;
  thumbnail.GetFrameBuffer().GetSize(width, height);
  EXPECT_EQ(width, SeekThumbnail::kWidth);
  EXPECT_EQ(height, SeekThumbnail::kHeight);
  // The caller keeps the only lasting owner of this root: the machine does not keep it alive, as
  // the reset of the pointer below shows. The flag true picks the right hand.
  auto radial = std::make_shared<GUIElement>();
  machine_->SetRadialMenuRoot(radial, true);
  EXPECT_EQ(machine_->GetViewRoot(VD::kRightRadial), radial.get());
  EXPECT_EQ(machine_->GetViewRoot(VD::kLeftRadial), first) << "the other hand keeps the machine's layout";
  radial.reset();
  EXPECT_EQ(machine_->GetViewRoot(VD::kRightRadial), nullptr) << "a root whose owner went shows nothing";
}

// An 8 x 8 picture of one colour.
Raster PlainPicture(uint8_t red, uint8_t green, uint8_t blue) {
  Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  for (int y = 0; y < 8; ++y) {
    // GetScanLinePtr gives a const pointer; the cast is there to fill the pixels of the picture
    // just constructed. A pixel takes three bytes, so x = 2 lies at bytes 6, 7 and 8 of its row.
    uint8_t* row = const_cast<uint8_t*>(picture.GetScanLinePtr(y));
    for (int x = 0; x < 8; ++x) {
      row[3 * x] = red;
      row[3 * x + 1] = green;
      row[3 * x + 2] = blue;
    }
  }
  return picture;
}

TEST_F(MenuStateMachineGLTest, TheSeekThumbnailShowsThePictureAndKeepsItsTextures) {
  SeekThumbnail& thumbnail = *machine_->GetSeekThumbnail();
  NQ::FBO& target = thumbnail.GetFrameBuffer();
  // Reads the target anew at each call, at a point half across and at three quarters of the
  // height, so both pictures are compared at the same place.
  const auto pictureAt = [&] {
    return testing_support::GLPixels::OfFramebuffer(target.GetId(), SeekThumbnail::kWidth, SeekThumbnail::kHeight)
        .At(SeekThumbnail::kWidth / 2, SeekThumbnail::kHeight * 3 / 4);
  };
  thumbnail.Render(PlainPicture(255, 0, 0), nullptr);
  const testing_support::Rgba red = pictureAt();
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 20);
  // The ids are noted after the first render and compared after the second. The colour at the same
  // point changes from red to green between them, so the kept textures do hold the new picture.
  const uint32_t picture = thumbnail.GetPictureTexture()->GetId();
  const uint32_t colour = target.GetColorTexture()->GetId();
  thumbnail.Render(PlainPicture(0, 255, 0), nullptr);
  const testing_support::Rgba green = pictureAt();
  EXPECT_LT(green[0], 20);
  EXPECT_GT(green[1], 200);
  EXPECT_EQ(thumbnail.GetPictureTexture()->GetId(), picture) << "filled again, not made anew";
  EXPECT_EQ(target.GetColorTexture()->GetId(), colour);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
