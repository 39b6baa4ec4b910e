// The HUD of a running application: messages rendered into the panel and
// queued in front of the head, their timers, warnings, the recording
// clock, the progress bar and the scale bar.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqfbo.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "scene/hud.h"
#include "scene/plainhudpanel.h"
#include "scene/roommanager.h"
#include "scene/scalebar.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

class HUDTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    m_app.SetupFileSystem();
    m_app.SetHasGlfw(true);
    m_app.SetDPI(96, 96);
    ASSERT_EQ(m_app.Init(), 0);
    m_hud = m_app.GetCore()->GetHUD();
    ASSERT_NE(m_hud, nullptr);
    m_panel = dynamic_cast<PlainHUDPanel*>(m_hud->GetPanel());
    ASSERT_NE(m_panel, nullptr);
    m_renderer = m_app.GetCore()->GetGeometryRenderer();
    m_renderer->Clear(false);
  }
  void TearDown() override { m_app.Free(); }

  // One frame of the HUD's own passes.
  bool Frame(const HUD::Inputs& inputs = HUD::Inputs()) {
    m_hud->Update(0.016f, inputs);
    return m_hud->PreDrawGUI(inputs);
  }
  size_t QueuedPlanes() const { return m_renderer->GetAlphaPlanes().size() / 3; }
  // Bright pixels of the panel image.
  int LitPanelPixels() const {
    int width = 0, height = 0;
    m_hud->GetFramebuffer()->GetSize(width, height);
    const testing_support::GLPixels pixels =
        testing_support::GLPixels::OfTexture(m_hud->GetFramebuffer()->GetColorTexture()->GetId(), width, height);
    int lit = 0;
    for (int y = 0; y < height; y += 2) {
      for (int x = 0; x < width; x += 2) lit += pixels.At(x, y)[3] > 128 && pixels.At(x, y)[0] > 128;
    }
    return lit;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
  vqApplication m_app;
  HUD* m_hud = nullptr;
  PlainHUDPanel* m_panel = nullptr;
  GeometryRenderer* m_renderer = nullptr;
};

TEST_F(HUDTest, NothingShowsUntilAskedAndAShownTextIsRenderedAndQueued) {
  EXPECT_FALSE(Frame()) << "nothing to redraw";
  m_hud->Draw(HUD::Inputs());
  EXPECT_EQ(QueuedPlanes(), 0u);

  m_hud->ShowText("Hello from the HUD", 5000, false);
  EXPECT_TRUE(m_hud->IsMessageShowing());
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(m_panel->IsVisible("HudTextPanel"));
  EXPECT_EQ(m_panel->GetText("HudText"), "Hello from the HUD");
  EXPECT_GT(LitPanelPixels(), 50) << "the text is in the panel image";
  m_hud->Draw(HUD::Inputs());
  ASSERT_EQ(QueuedPlanes(), 1u);
  EXPECT_EQ(m_renderer->GetAlphaPlanes()[0].texture, m_hud->GetFramebuffer()->GetColorTexture());
}

TEST_F(HUDTest, DurationZeroHidesTheTextAtTheNextPassAndThenTheHUDRests) {
  m_hud->ShowText("Saved", 5000, false);
  Frame();
  m_hud->ShowText("Saved", 0, false);
  EXPECT_FALSE(m_hud->IsMessageShowing());
  EXPECT_TRUE(Frame()) << "the expiry is rendered once";
  EXPECT_FALSE(m_panel->IsVisible("HudTextPanel"));
  EXPECT_EQ(LitPanelPixels(), 0);
  EXPECT_FALSE(Frame());
}

TEST_F(HUDTest, OffsetMovesThePanelByFractionsOfTheHUD) {
  Frame();  // lays the panel out
  const glm::vec2 root = m_panel->GetSizeInPoints();
  ASSERT_GT(root.y, 0.0f);
  m_hud->ShowText("Up", 1000, false);
  const float centred = m_panel->GetAnchor("HudTextPanel", HUDPanel::Top);
  m_hud->ShowText("Up", 1000, glm::vec2(0.0f, 0.1f), false);
  EXPECT_NEAR(m_panel->GetAnchor("HudTextPanel", HUDPanel::Top), centred - 0.1f * root.y, 1e-3f);
  m_hud->ShowText("Up", 1000, glm::vec2(0.25f, 0.0f), false);
  EXPECT_GT(m_panel->GetAnchor("HudTextPanel", HUDPanel::Left), 0.0f);
}

TEST_F(HUDTest, AWarningTakesThePanelsPlaceUnlessProgressIsShown) {
  m_hud->ShowText("Panel text", 5000, false);
  m_hud->ShowWarning("Check Firewall (TCP)", 5000);
  ASSERT_NE(m_hud->GetLabel(), nullptr);
  Frame();
  m_hud->Draw(HUD::Inputs());
  // The label and its icon, and no panel.
  ASSERT_EQ(QueuedPlanes(), 2u);
  EXPECT_EQ(m_renderer->GetAlphaPlanes()[0].texture, m_hud->GetLabel());
  m_renderer->Clear(false);
  m_hud->ShowProgressBar();
  m_hud->Draw(HUD::Inputs());
  EXPECT_EQ(QueuedPlanes(), 3u);
  // A notice replaces the warning's label while the warning runs.
  const NQ::TexturePtr warning = m_hud->GetLabel();
  m_hud->ShowNoticePanel("Would you like to save these points?");
  EXPECT_NE(m_hud->GetLabel(), warning);
}

TEST_F(HUDTest, ProgressBarFillFollowsTheFractionOnlyWhileShown) {
  m_hud->SetProgressValue(0.3f);
  EXPECT_EQ(m_panel->GetAnchor("ProgressValue", HUDPanel::Width), 0.0f);
  m_hud->ShowProgressBar();
  EXPECT_TRUE(m_panel->IsVisible("ProgressBar"));
  m_hud->SetProgressValue(0.5f);
  EXPECT_FLOAT_EQ(m_panel->GetAnchor("ProgressValue", HUDPanel::Width), 50.0f);
  EXPECT_TRUE(Frame()) << "redrawn every frame while shown";
  m_hud->HideProgressBar();
  EXPECT_FALSE(m_panel->IsVisible("ProgressBarOverlay"));
  EXPECT_EQ(m_panel->GetAnchor("ProgressValue", HUDPanel::Width), 0.0f);
}

TEST_F(HUDTest, RecordingShowsItsClockAndWarnsOfASilentMicrophoneAfterFiveSeconds) {
  HUD::Inputs recording;
  recording.recording = true;
  recording.recordingSeconds = 5.5f;
  Frame(recording);
  EXPECT_TRUE(m_panel->IsVisible("RecordingPanel"));
  EXPECT_EQ(m_panel->GetText("Timestamp"), "<c#EEEEEEFF>0:05</c>");
  EXPECT_FALSE(m_panel->IsVisible("WarningPanel"));
  recording.recordingSeconds = 6.0f;
  Frame(recording);
  EXPECT_TRUE(m_panel->IsVisible("WarningPanel"));
  recording.micAmplitude = 390.0f;
  Frame(recording);
  EXPECT_FALSE(m_panel->IsVisible("WarningPanel"));
  recording.micAmplitude = 0.0f;
  Frame(recording);
  EXPECT_FALSE(m_panel->IsVisible("WarningPanel")) << "heard once is enough";
  Frame(HUD::Inputs());
  EXPECT_FALSE(m_panel->IsVisible("RecordingPanel"));
}

TEST_F(HUDTest, ListeningShowsTheDeviceAndDrivesTheLevelBars) {
  HUD::Inputs listening;
  listening.listening = true;
  listening.inputDeviceName = "Microphone (USB Audio Device)";
  listening.micAmplitude = 2000.0f;
  m_hud->ShowText("hidden while listening", 5000, false);
  Frame(listening);
  EXPECT_TRUE(m_panel->IsVisible("VoiceControl"));
  EXPECT_FALSE(m_panel->IsVisible("HudTextPanel"));
  // Word-wrapped to the panel's width: the name with the wrapper's spacing.
  EXPECT_EQ(m_panel->GetText("MicDevice").rfind("USB Audio Device", 0), 0u) << m_panel->GetText("MicDevice");
  EXPECT_FLOAT_EQ(m_hud->GetMicLevel(), 20.0f);
  EXPECT_FLOAT_EQ(m_panel->GetAnchor("bar3", HUDPanel::Height), 90.0f);
  EXPECT_FLOAT_EQ(m_panel->GetAnchor("bar1", HUDPanel::Height), 40.0f);
  EXPECT_FLOAT_EQ(m_panel->GetAnchor("bar1", HUDPanel::Top), -20.0f);
}

TEST_F(HUDTest, ScaleBarMeasuresBeforeACaptureAndIsClearedWithoutAProject) {
  HUD::ScaleBarSource source;
  source.hasProject = true;
  source.projectPath = "/data/cells.vqg";
  source.voxelUnit = "μm";
  source.nearClip = 0.09f;
  source.distance = 0.06f;  // 1e-6 / 0.1 x 0.06 x 0.015 = 9e-9 m in the bar
  m_hud->OffScreenRender(source);
  EXPECT_EQ(m_hud->GetScaleBar()->GetText(), "9 nm");
  EXPECT_TRUE(m_hud->GetScaleBar()->HasLabel());
  source.projectPath = "null";
  m_hud->OffScreenRender(source);
  EXPECT_FALSE(m_hud->GetScaleBar()->HasLabel());
}

// The whole road: a message shown on the desktop reaches a render of the
// view as the panel in front of the camera, and is gone once it expired.
TEST_F(HUDTest, AShownMessageAppearsInTheRenderedView) {
  ConfigManager::SetIntVariable("skyboxID", -1);
  m_app.GetCore()->GetRoom()->SetRoomVisibleState(false);
  const auto litPixels = [this] {
    // The frame's own HUD steps, then the view.
    m_app.Update(0.016f);
    m_hud->PreDrawGUI();
    m_hud->Draw();
    const Raster view = m_app.OffScreenRender(glm::ivec2(256, 192));
    m_renderer->Clear(false);
    int lit = 0;
    for (int y = 0; y < 192; ++y) {
      const uint8_t* row = view.GetScanLinePtr(y);
      for (int x = 0; x < 256; ++x) lit += row[3 * x] > 100;
    }
    return lit;
  };
  EXPECT_EQ(litPixels(), 0);
  m_hud->ShowText("WWWWWWWW", 5000, false);
  EXPECT_GT(litPixels(), 40);
  m_hud->ShowText("WWWWWWWW", 0, false);
  litPixels();  // the expiry is rendered once
  EXPECT_EQ(litPixels(), 0);
}

}  // namespace
