// The HUD of a running application: messages rendered into the panel of
// "HUDTemplate.xml" and queued in front of the head, their timers,
// warnings, the recording clock, the progress bar and the scale bar; a
// template that is missing or damaged.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/hud.h"
#include "scene/guihudpanel.h"
#include "scene/roommanager.h"
#include "scene/scalebar.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/mirroravatar.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

class HUDTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    testing_support::PrepareTestApplication(m_app);
    ASSERT_EQ(m_app.Init(), 0);
    m_hud = m_app.GetCore()->GetHUD();
    ASSERT_NE(m_hud, nullptr);
    m_panel = dynamic_cast<GUIHUDPanel*>(m_hud->GetPanel());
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
  std::string Text(const std::string& name) const {
    const auto* label = dynamic_cast<const Label*>(m_panel->FindElement(name));
    return label != nullptr ? label->GetText() : "(no label " + name + ")";
  }
  // The element's anchor of `kind` as the HUD set it; NaN when it has none.
  float Anchor(const std::string& name, int kind) const {
    for (const GUIAnchor& anchor : m_panel->FindElement(name)->GetAnchors())
      if (anchor.kind == kind) return anchor.value;
    return std::nanf("");
  }
  testing_support::GLPixels PanelImage() const {
    int width = 0, height = 0;
    m_hud->GetFramebuffer()->GetSize(width, height);
    return testing_support::GLPixels::OfTexture(m_hud->GetFramebuffer()->GetColorTexture()->GetId(), width, height);
  }
  // The panel image's pixels (every second one) in the element's laid-out
  // rectangle, or in all of it, that `matches`.
  template <typename Matches>
  int CountPanelPixels(Matches matches, const std::string& element = "") const {
    int width = 0, height = 0;
    m_hud->GetFramebuffer()->GetSize(width, height);
    glm::ivec2 low(0), high(width, height);
    if (!element.empty()) {
      // Layout units: y up, x over +-width/height, y over +-1.
      const GUIElement* found = m_panel->FindElement(element);
      const glm::vec2 scale(height / 2.0f, height / 2.0f), origin(width / 2.0f, height / 2.0f);
      low = glm::ivec2(origin + (found->GetCenter() - found->GetHalfSize()) * scale);
      high = glm::ivec2(origin + (found->GetCenter() + found->GetHalfSize()) * scale);
    }
    const testing_support::GLPixels pixels = PanelImage();
    int count = 0;
    for (int y = 0; y < height; y += 2) {
      for (int x = 0; x < width; x += 2) {
        const bool inside = x >= low.x && x < high.x && y >= low.y && y < high.y;
        count += inside && matches(pixels.At(x, y));
      }
    }
    return count;
  }
  // Light text: bright, opaque pixels.
  int LitPanelPixels(const std::string& element = "") const {
    return CountPanelPixels([](const testing_support::Rgba& p) { return p[3] > 128 && p[0] > 128 && p[2] > 128; },
                            element);
  }
  // Pixels in the colour the quad of element `quad` is drawn in (linear,
  // blended over the cleared panel).
  int PanelPixelsOf(const std::string& quad, const std::string& element = "") const {
    const glm::vec4 colour = m_panel->FindElement(quad)->GetRenderProxy().GetColor();
    const glm::ivec3 blended(glm::vec3(colour) * colour.a * 255.0f + 0.5f);
    return CountPanelPixels(
        [blended](const testing_support::Rgba& p) {
          for (int i = 0; i < 3; ++i)
            if (std::abs(int(p[i]) - blended[i]) > 3) return false;
          return true;
        },
        element);
  }

  // One frame of the HUD's avatar preview, read within `halfSide` (layout
  // units) of the mirror element's centre.
  testing_support::MirrorPicture MirrorPreview(float halfSide) {
    m_hud->ShowAvatarInMirror(5000);
    EXPECT_TRUE(Frame()) << "the preview redraws the panel";
    int width = 0, height = 0;
    m_hud->GetFramebuffer()->GetSize(width, height);
    // Layout units: y up, x over +-width/height, y over +-1.
    const glm::vec2 perPixel(2.0f / static_cast<float>(height));
    const glm::vec2 centre =
        m_panel->FindElement("AvatarInMirror")->GetCenter() / perPixel + glm::vec2(width, height) / 2.0f;
    return testing_support::ReadMirror(PanelImage(), centre, perPixel, halfSide);
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
  vqApplication m_app;
  HUD* m_hud = nullptr;
  GUIHUDPanel* m_panel = nullptr;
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
  EXPECT_EQ(Text("HudText"), "Hello from the HUD");
  // The panel of the template, sized to the text, with the text inside.
  EXPECT_GT(PanelPixelsOf("HudTextPanel", "HudTextPanel"), 500);
  EXPECT_GT(LitPanelPixels("HudTextPanel"), 50) << "the text is in its panel";
  EXPECT_EQ(LitPanelPixels(), LitPanelPixels("HudTextPanel")) << "and nowhere else";
  m_hud->Draw(HUD::Inputs());
  ASSERT_EQ(QueuedPlanes(), 1u);
  EXPECT_EQ(m_renderer->GetAlphaPlanes()[0].texture, m_hud->GetFramebuffer()->GetColorTexture());
}

TEST_F(HUDTest, AVoiceCommandNobodyUnderstoodIsAnsweredWrappedAt72DotsPerInch) {
  VoiceCmd::VoiceCommandManager* voice = m_app.GetCore()->GetVoiceCommandManager();
  ASSERT_NE(voice, nullptr);
  TextEngine& engine = TextEngine::GetInstance();
  const int heading = engine.GetFontIndex("Heading1");
  voice->HandleTranscription(m_app.GetCore()->GetEventManager(), "  xyzzy  ");
  EXPECT_TRUE(m_hud->IsMessageShowing());
  EXPECT_EQ(engine.GetDPI(), glm::ivec2(72, 72));
  // The label keeps the reply's byte 0x92, which the HUD draws as the
  // typographic apostrophe.
  const std::string reply = VoiceCmd::VoiceCommandManager::NotUnderstoodReply("xyzzy");
  EXPECT_NE(reply.find("didn\x92t"), std::string::npos);
  EXPECT_EQ(Text("HudText"), engine.GetWordWrappedString(reply, 1200, heading));

  std::string sentence;
  for (int word = 0; word < 40; ++word) sentence += "xyzzy ";
  voice->HandleTranscription(m_app.GetCore()->GetEventManager(), sentence);
  const std::string shown = Text("HudText");
  ASSERT_NE(shown.find("<n>"), std::string::npos) << "wrapped: " << shown;
  for (size_t start = 0, end = 0; start < shown.size(); start = end + 3) {
    end = std::min(shown.find("<n>", start), shown.size());
    EXPECT_LE(engine.MeasureString(shown.substr(start, end - start), glm::ivec4(255), heading).x, 1200);
  }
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
  const float centred = Anchor("HudTextPanel", HUDPanel::Top);
  m_hud->ShowText("Up", 1000, glm::vec2(0.0f, 0.1f), false);
  EXPECT_NEAR(Anchor("HudTextPanel", HUDPanel::Top), centred - 0.1f * root.y, 1e-3f);
  m_hud->ShowText("Up", 1000, glm::vec2(0.25f, 0.0f), false);
  EXPECT_GT(Anchor("HudTextPanel", HUDPanel::Left), 0.0f);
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
  EXPECT_EQ(Anchor("ProgressValue", HUDPanel::Width), 0.0f);
  m_hud->ShowProgressBar();
  EXPECT_TRUE(m_panel->IsVisible("ProgressBar"));
  m_hud->SetProgressValue(0.5f);
  EXPECT_FLOAT_EQ(Anchor("ProgressValue", HUDPanel::Width), 50.0f);
  EXPECT_TRUE(Frame()) << "redrawn every frame while shown";
  // The fill covers its share of the bar in the panel image.
  const int bar = CountPanelPixels([](const testing_support::Rgba&) { return true; }, "ProgressBar");
  ASSERT_GT(bar, 1000);
  const int half = PanelPixelsOf("ProgressValue", "ProgressBar");
  EXPECT_NEAR(half, bar / 2, bar / 20);
  m_hud->SetProgressValue(0.25f);
  EXPECT_TRUE(Frame());
  EXPECT_NEAR(PanelPixelsOf("ProgressValue", "ProgressBar"), half / 2, half / 10);
  m_hud->HideProgressBar();
  EXPECT_FALSE(m_panel->IsVisible("ProgressBarOverlay"));
  EXPECT_EQ(Anchor("ProgressValue", HUDPanel::Width), 0.0f);
}

TEST_F(HUDTest, RecordingShowsItsClockAndWarnsOfASilentMicrophoneAfterFiveSeconds) {
  HUD::Inputs recording;
  recording.recording = true;
  recording.recordingSeconds = 5.5f;
  Frame(recording);
  EXPECT_TRUE(m_panel->IsVisible("RecordingPanel"));
  EXPECT_EQ(Text("Timestamp"), "<c#EEEEEEFF>0:05</c>");
  EXPECT_FALSE(m_panel->IsVisible("WarningPanel"));
  EXPECT_EQ(PanelPixelsOf("WarningPanel"), 0);
  recording.recordingSeconds = 6.0f;
  Frame(recording);
  EXPECT_TRUE(m_panel->IsVisible("WarningPanel"));
  EXPECT_GT(PanelPixelsOf("WarningPanel", "WarningPanel"), 500);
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
  EXPECT_EQ(Text("MicDevice").rfind("USB Audio Device", 0), 0u) << Text("MicDevice");
  EXPECT_FLOAT_EQ(m_hud->GetMicLevel(), 20.0f);
  EXPECT_FLOAT_EQ(Anchor("bar3", HUDPanel::Height), 90.0f);
  EXPECT_FLOAT_EQ(Anchor("bar1", HUDPanel::Height), 40.0f);
  EXPECT_FLOAT_EQ(Anchor("bar1", HUDPanel::Top), -20.0f);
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

// A template that is missing, unreadable or lacks an element the HUD
// addresses leaves a HUD without a panel that still times its messages
// and draws its warnings.
TEST_F(HUDTest, ABrokenTemplateLeavesAHUDWithoutAPanel) {
  testing_support::TempFolder folder;
  NQ::FileSystem::AddResourcesSearchPath(folder.Path());
  struct Case {
    const char* folder;
    const char* document;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {"HUDMissing/", nullptr, "Missing file: HUDTemplate.xml"},
      {"HUDGarbage/", "\x01 not a GUI file <<", "No root node in document!"},
      {"HUDIncomplete/",
       "<gui><body><element name=\"HudTextPanel\"><element name=\"HudText\" class=\"Label\"/></element></body></gui>",
       "HUDTemplate.xml has no element MicOffIcon; the HUD shows no panel."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    boost::filesystem::create_directories(folder / c.folder);
    if (c.document != nullptr) folder.WriteFile(std::string(c.folder) + "HUDTemplate.xml", c.document);
    GUILoader::GetInstance().SetRootPath(c.folder);
    HUD hud(m_app.GetCore());
    hud.Init(glm::ivec2(320, 180), glm::ivec2(50, 50));
    GUILoader::GetInstance().SetRootPath("Menus/");
    EXPECT_EQ(hud.GetPanel(), nullptr);
    EXPECT_TRUE(m_log.Contains(c.message)) << m_log.Text();

    hud.ShowText("No panel", 5000, true);
    hud.ShowProgressBar();
    hud.SetProgressValue(0.5f);
    HUD::Inputs busy;
    busy.recording = true;
    busy.listening = true;
    hud.Update(0.016f, busy);
    EXPECT_FALSE(hud.PreDrawGUI(busy));
    EXPECT_TRUE(hud.IsMessageShowing());
    hud.Draw(busy);
    EXPECT_EQ(QueuedPlanes(), 0u) << "no panel quad";
    hud.ShowWarning("Still warned", 5000);
    hud.Draw(busy);
    EXPECT_EQ(QueuedPlanes(), 2u) << "the warning's label and icon";
    m_renderer->Clear(false);
  }
}

// The whole road: a message shown on the desktop reaches a render of the
// view as the panel in front of the camera, and is gone once it expired.
TEST_F(HUDTest, AShownMessageAppearsInTheRenderedView) {
  ConfigManager::SetIntVariable("skyboxID", -1);
  m_app.GetCore()->GetRoom()->SetRoomVisibleState(false);
  // Pixels (red, green, blue) of the frame's view that `matches`.
  const auto viewPixels = [this](auto matches) {
    // The frame's own HUD steps, then the view.
    m_app.Update(0.016f);
    m_hud->PreDrawGUI();
    m_hud->Draw();
    const Raster view = m_app.OffScreenRender(glm::ivec2(256, 192));
    m_renderer->Clear(false);
    int count = 0;
    for (int y = 0; y < 192; ++y) {
      const uint8_t* row = view.GetScanLinePtr(y);
      for (int x = 0; x < 256; ++x) count += matches(row + 3 * x);
    }
    return count;
  };
  const auto light = [](const uint8_t* p) { return p[0] > 100; };
  EXPECT_EQ(viewPixels(light), 0);
  m_hud->ShowText("WWWWWWWW", 5000, false);
  EXPECT_GT(viewPixels(light), 40);
  m_hud->ShowText("WWWWWWWW", 0, false);
  viewPixels(light);  // the expiry is rendered once
  EXPECT_EQ(viewPixels(light), 0);
  // The progress bar's fill, in the palette's accent, the same way.
  m_hud->ShowProgressBar();
  m_hud->SetProgressValue(1.0f);
  EXPECT_GT(viewPixels([](const uint8_t* p) { return p[2] > 200 && p[0] < 150; }), 200);
}

// The preview in the HUD is the settings menu's mirror: the glow figure
// until the user's avatar model is loaded, then the model as in a mirror
// (the model of support/mirroravatar.h).
TEST_F(HUDTest, TheAvatarPreviewShowsTheGlowFigureUntilTheAvatarLoadsThenTheAvatarAsInAMirror) {
  Core& core = *m_app.GetCore();
  testing_support::PlaceMirrorUser(*core.GetCamera());
  const testing_support::MirrorPicture figure = MirrorPreview(0.3f);
  testing_support::ExpectGlowFigure(figure);

  ASSERT_TRUE(testing_support::LoadMirrorAvatar(*core.GetAvatarManager(), m_folders.LocalAppData()));
  const testing_support::MirrorPicture avatar = MirrorPreview(0.5f);
  testing_support::ExpectMirroredAvatar(avatar);
}

// A model without textures is drawn in its materials' colours: the front
// in its material's blue, the strip without a material in glTF's default
// white; neither black.
TEST_F(HUDTest, AnUntexturedAvatarShowsItsMaterialsColours) {
  Core& core = *m_app.GetCore();
  testing_support::PlaceMirrorUser(*core.GetCamera());
  ASSERT_TRUE(testing_support::LoadMirrorAvatar(*core.GetAvatarManager(), m_folders.LocalAppData(),
                                                "mirroravatar_plain_model.py"));
  const testing_support::MirrorPicture avatar = MirrorPreview(0.5f);
  EXPECT_GT(avatar.blue, 200) << "the front in its material's colour";
  EXPECT_GT(avatar.white, 20) << "the strip in the default material's";
  EXPECT_EQ(avatar.figure, 0);
}

// A textured model's material colour tints its texture: a red factor keeps
// the red front and darkens the green strip beside it.
TEST_F(HUDTest, ATexturedAvatarIsTintedByItsMaterialsColour) {
  Core& core = *m_app.GetCore();
  testing_support::PlaceMirrorUser(*core.GetCamera());
  ASSERT_TRUE(testing_support::LoadMirrorAvatar(*core.GetAvatarManager(), m_folders.LocalAppData(),
                                                "mirroravatar_tinted_model.py"));
  const testing_support::MirrorPicture avatar = MirrorPreview(0.5f);
  EXPECT_GT(avatar.red, 200) << "the front's red texel times a red factor";
  EXPECT_EQ(avatar.green, 0) << "the strip's green texel times a red factor is dark";
}

}  // namespace
