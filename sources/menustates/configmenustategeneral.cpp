// The General tab: the avatar and microphone, the display switches, four
// sliders, the difference shader of the current render, demo and exhibit
// mode.
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guitrianglemesh.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/avatarmirror.h"
#include "scene/hud.h"
#include "screensaver.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// The microphone line is cut to stay narrower than this, in pixels of the
// "Large" style.
constexpr int kMicrophoneTitlePixels = 426;
// Colour ids for channels 0 to 3, cast to VoxelProject::Colors in OnColorBlind. Both arrays need
// four entries, because the loop there indexes 0 to 3.
constexpr std::array<int, 4> kColorBlindChannelColors{6, 2, 4, 5};
constexpr std::array<int, 4> kNormalChannelColors{0, 3, 5, 6};
// The meter elements are named MicrophoneFill1 to MicrophoneFill5, so this number has to match the
// layout.
constexpr int kMeterSegments = 5;
constexpr int kDemoModeMessageMs = 3000;
constexpr int kExhibitModeMessageMs = 2000;

// The plain check boxes: action, setting.
const std::vector<std::pair<const char*, const char*>> kGeneralCheckBoxes{
    {"single_color_swc", "componentColoring"},
    {"distanceFade", "distanceFade"},
    {"RenderToolsForScreenshot", "RenderToolsForScreenshot"},
    {"showBoundingBox", "showBoundingBox"},
    {"showCitation", "showCitation"},
    {"watertightROI", "watertight"},
    {"pdbChainColoring", "pdbChainColoring"},
    {"enablePDBInteraction", "enablePDBInteraction"},
    {"cutplaneMaskInteraction", "cutplaneMaskInteraction"},
    {"enableSubtitles", "enableSubtitles"},
};

// Every box the tab shows from a setting: box, setting.
const std::vector<std::pair<const char*, const char*>> kGeneralBoxSettings{
    {"check_component_color", "componentColoring"},
    {"showScaleBar", "scaleBar"},
    {"distanceFade", "distanceFade"},
    {"RenderToolsForScreenshot", "RenderToolsForScreenshot"},
    {"demoMode", "demoMode"},
    {"check_showBoundingBox", "showBoundingBox"},
    {"check_showCitation", "showCitation"},
    {"check_watertight", "watertight"},
    {"check_colorBlind", "useColorBlindMode"},
    {"check_pdbChainColoring", "pdbChainColoring"},
    {"check_enablePDBInteraction", "enablePDBInteraction"},
    {"check_cutplaneMaskInteraction", "cutplaneMaskInteraction"},
    {"check_enableSubtitles", "enableSubtitles"},
};

// One row describes a slider from its event to its value text. The names differ within a row:
// radiusMultiplier is shown by RadiusSizeSlider and written to radius_multiplier_value.
struct GeneralSlider {
  const char* action;
  const char* setting;
  const char* slider;
  const char* label;
  // A printf format that takes exactly one floating point value; a literal percent sign is written
  // as %%.
  const char* format;
  // Factor for the value text alone. The slider and the setting keep the raw value.
  float scale;
};

// The cut distance slider is not in this table, because its value can come from the shared state
// and a change is also passed to the multiplayer client.
const std::array<GeneralSlider, 3> kGeneralPlainSliders{{
    {"radiusMultiplier", "radiusMultiplier", "RadiusSizeSlider", "radius_multiplier_value", "%.1fx", 1.0f},
    {"menuBrightness", "menuBrightness", "menuBrightnessSlider", "menuBrightnessValue", "%.0f%%", 100.0f},
    {"headClippingRadius", "headClippingRadius", "headClippingRadiusSlider", "headClippingRadiusValue", "%.1fx",
     1.0f},
}};

const std::vector<const char*> kGeneralResetList{
    "surfaceCutOffset", "componentColoring", "scaleBar",         "distanceFade",      "RenderToolsForScreenshot",
    "demoMode",         "showBoundingBox",   "showCitation",     "watertight",        "useColorBlindMode",
    "pdbChainColoring", "enablePDBInteraction", "cutplaneMaskInteraction", "radiusMultiplier", "menuBrightness",
    "headClippingRadius"};

// The format has to consume one double. Text beyond 63 characters is cut off by snprintf rather
// than written past the buffer.
std::string GeneralValueText(const char* format, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  return text;
}

// Drops characters from the end while the text is too wide, then marks the
// cut.
std::string FittedMicrophoneTitle(std::string title) {
  TextEngine& engine = TextEngine::GetInstance();
  const int style = engine.GetFontIndex("Large");
  const glm::ivec4 white(255, 255, 255, 255);
  bool cut = false;
  // A title of exactly 426 pixels is still shortened, since the width has to fall below the limit.
  // The test for an empty title ends the loop and keeps pop_back away from an empty string, where
  // its behaviour is undefined.
  while (!title.empty() && engine.MeasureString(title, white, style).x >= kMicrophoneTitlePixels) {
    title.pop_back();
    cut = true;
  }
  // The dots are added just when something was dropped, so a title that fits stays unchanged.
  return cut ? title + "..." : title;
}

}  // namespace

void ConfigMenuState::RefreshAvatarSection() {
  const glm::ivec3 colour = AvatarColour();
  auto* mirror = dynamic_cast<TriangleMesh*>(Find("AvatarInMirror"));
  // SetUpAvatarMirror takes references, so both the mesh and the core have to exist before it is
  // called.
  if (mirror != nullptr && GetCore() != nullptr) SetUpAvatarMirror(*mirror, *GetCore());
  SetText("AvatarName", ConfigManager::GetStringVariable("avatarName"));
  const std::string affiliation = ConfigManager::GetStringVariable("avatarAffiliation");
  // With no affiliation stored, the element keeps the text it already has.
  if (!affiliation.empty()) SetText("AvatarAffiliation", "<c#ffffff99>" + affiliation + "</c>");
  if (GUIElement* swatch = Find("AvatarColor")) {
    // The factor is 1/255 and maps colour bytes to the range 0 to 1: 255 becomes about 1.0 and 51
    // about 0.2. The alpha is fixed at 1, so the swatch is opaque.
    swatch->GetRenderProxy().SetColor(glm::vec4(glm::vec3(colour) * 0.003921569f, 1.0f));
  }
  const AudioScene* audio = Audio();
  const std::shared_ptr<AudioDeviceSelector> selector = audio != nullptr ? audio->GetDeviceSelector() : nullptr;
  // Without a scene or selector the name is empty, and MicrophoneTitle decides what to show for
  // it.
  const std::string device = selector != nullptr ? selector->GetCurrentInputDeviceName() : std::string();
  // The title is shortened before the colour tags go around it. The other way round, the cutting
  // would eat the closing tag first.
  SetText("MicrophoneName",
          "<c#186484ff>" + FittedMicrophoneTitle(ConfigMenuRules::MicrophoneTitle(device)) + "</c>");
}

// A room shares its cut distance; a playing narration replays the
// narrator's.
bool ConfigMenuState::FollowsSharedCutDistance() const {
  // A true result also promises that World() is not null: SharesRoom tests it, and so does the
  // narration branch below. SharedCutDistance and UpdateGeneralTab use the world without a test of
  // their own and depend on this.
  if (SharesRoom()) return true;
  const NarrationPlayer* player = GetCore() != nullptr ? GetCore()->GetNarrationPlayer() : nullptr;
  return player != nullptr && player->GetState() == NarrationPlayer::Playing && World() != nullptr;
}

// Shared state goes before the local setting, so in a room the slider opens at the room's distance
// and not at the one stored on this machine.
float ConfigMenuState::SharedCutDistance() const {
  if (FollowsSharedCutDistance()) return World()->GetField<float>(StateSync::GlobalStateRecord::MeshCutDistance);
  return ConfigManager::GetFloatVariable("surfaceCutOffset");
}

void ConfigMenuState::RefreshGeneralTab() {
  for (const auto& [box, setting] : kGeneralBoxSettings) SetChecked(box, ConfigManager::GetBoolVariable(setting));
  const ScreenSaver* saver = GetCore() != nullptr ? GetCore()->GetScreenSaver() : nullptr;
  // Exhibit mode is read from the screen saver and not from a setting, so without a screen saver
  // the box is unticked.
  SetChecked("button_startExhibitMode", saver != nullptr && saver->GetIsExhibitMode());
  for (const GeneralSlider& slider : kGeneralPlainSliders) {
    const float value = ConfigManager::GetFloatVariable(slider.setting);
    // The scale is applied for the text and not for the slider: a menuBrightness of 0.5 shows
    // "50%" while the slider stands at 0.5.
    SetValueText(slider.label, GeneralValueText(slider.format, value * slider.scale));
    SetSliderValue(slider.slider, value);
    BindSlider(slider.action, slider.setting, slider.slider, slider.label, slider.format, slider.scale, nullptr);
  }
  const float cut = SharedCutDistance();
  SetValueText("surfaceCutOffset_label", GeneralValueText("%.1f", cut));
  SetSliderValue("CutSurfaceOffsetSlider", cut);

  VoxelProject* project = GetCurrentProject();
  // The render can be null although a project is open. The branches below treat that as a project
  // whose difference shader is off.
  RenderSchemes::Render* render =
      project != nullptr && project->GetRenderSchemes() != nullptr ? project->GetRenderSchemes()->GetCurrentRender()
                                                                   : nullptr;
  // The difference shader box goes away when there is no project or when the current render has
  // COLORRGB enabled. In the other cases it stays and shows the DIFF option.
  if (project == nullptr || (render != nullptr && render->IsOptionEnabled("COLORRGB"))) {
    if (GUIElement* root = GetGUIRoot()) {
      // RemoveChildByName hands over ownership, so the box leaves the tree at once, while its
      // destruction is left to the state machine. On a later refresh the box is no longer found
      // and this step does nothing.
      if (std::unique_ptr<GUIElement> box = root->RemoveChildByName("check_useDifferenceShader")) {
        GetStateMachine()->DeleteLater(std::move(box));
      }
    }
    // The label is hidden and stays in the tree, unlike the box.
    if (GUIElement* label = Find("useDifferenceShaderLabel")) label->SetVisible(false);
  } else {
    SetChecked("check_useDifferenceShader", render != nullptr && render->IsOptionEnabled("DIFF"));
  }

  BindCheckBoxSettings(kGeneralCheckBoxes);
  Bind("showScaleBar", [this](const Event& event) { OnShowScaleBar(event); });
  Bind("colorBlind", [this, project](const Event& event) { OnColorBlind(event, project); });
  Bind("demoMode", [this](const Event& event) {
    ConfigManager::SetBoolVariable("demoMode", event.state);
    // Switching demo mode off stores the setting but shows no message.
    if (!event.state || GetCore() == nullptr || GetCore()->GetHUD() == nullptr) return;
    GetCore()->GetHUD()->ShowText("Demo mode activated. Press the O key on your keyboard to exit.",
                                  kDemoModeMessageMs, true);
  });
  Bind("useDifferenceShader", [this](const Event& event) { OnDifferenceShader(event); });
  // The callback passes a changed distance on to the multiplayer client, if there is one.
  BindSlider("surfaceCutOffset", "surfaceCutOffset", "CutSurfaceOffsetSlider", "surfaceCutOffset_label", "%.1f", 1.0f,
             [this](float value) {
               if (MultiplayerClient* client = Client()) client->UpdateMeshCutDistance(value);
             });
  Bind("button_startExhibitMode", [this](const Event& event) { OnExhibitMode(event); });
  BindResetPrompt("general_resetDefaults", "General", [this] { ResetGeneralTab(); });
}

// In a room the bar follows the shared state instead; the setting is
// stored either way.
void ConfigMenuState::OnShowScaleBar(const Event& event) {
  ConfigManager::SetBoolVariable("scaleBar", event.state);
  VoxelProject* project = GetCore() != nullptr ? GetCore()->GetCurrentProject() : nullptr;
  const MultiplayerClient* client = Client();
  // Just a connected client stops the local switch. With a client in another state the project's
  // bar is still switched here.
  if (project == nullptr || (client != nullptr && client->GetState() == MultiplayerClient::Connected)) return;
  project->SwitchScaleBar(event.state);
}

void ConfigMenuState::OnColorBlind(const Event& event, VoxelProject* project) {
  ConfigManager::SetBoolVariable("useColorBlindMode", event.state);
  // The choice is stored first, so it is kept even when no project is open or the project has a
  // single channel and no colours change.
  if (project == nullptr || project->GetChannelCount() < 2) return;
  const std::array<int, 4>& ids = event.state ? kColorBlindChannelColors : kNormalChannelColors;
  for (int channel = 0; channel < 4; ++channel) {
    // Channel 1, for example, gets id 2 in colour blind mode and id 3 otherwise.
    project->SetColorIdForChannel(channel, static_cast<VoxelProject::Colors>(ids[static_cast<size_t>(channel)]));
  }
}

void ConfigMenuState::OnDifferenceShader(const Event& event) {
  VoxelProject* project = GetCurrentProject();
  if (project == nullptr || project->GetRenderSchemes() == nullptr) return;
  RenderSchemes* schemes = project->GetRenderSchemes();
  // The option is set on the render that is current when the box is clicked, which need not be the
  // one shown when the tab was refreshed.
  if (RenderSchemes::Render* render = schemes->GetRender(schemes->GetCurrentRenderID())) {
    render->EnableOption("DIFF", event.state, true);
  }
}

// Exhibit mode can be switched on here but not off. The state of the event is ignored, and the
// screen saver's own flag decides.
void ConfigMenuState::OnExhibitMode(const Event&) {
  ScreenSaver* saver = GetCore() != nullptr ? GetCore()->GetScreenSaver() : nullptr;
  if (saver == nullptr) return;
  if (saver->GetIsExhibitMode()) {
    if (HUD* hud = GetCore()->GetHUD()) hud->ShowText("Please restart Velquor to stop exhibit mode.", kExhibitModeMessageMs, true);
    // The box is ticked again, because the mode is still on whatever the click did to the box.
    SetChecked("button_startExhibitMode", true);
    return;
  }
  saver->SetIsExhibitMode(true);
  // The machine is held in a local variable because PopState takes this state off the stack. After
  // that call nothing of this object is used.
  MenuStateMachine* machine = GetStateMachine();
  machine->PopState();
  machine->PushState(kMainMenuState);
}

void ConfigMenuState::ResetGeneralTab() { ResetSettings(kGeneralResetList); }

void ConfigMenuState::UpdateGeneralTab() {
  const StateSync::WorldState* world = World();
  // The world is used without a null test because FollowsSharedCutDistance is true only when there
  // is one. It is tested first, so the world is not touched otherwise. Unless the state is remote,
  // label and slider are left as they are.
  if (FollowsSharedCutDistance() && world->GetIsRemoteState()) {
    const float cut = world->GetField<float>(StateSync::GlobalStateRecord::MeshCutDistance);
    SetValueText("surfaceCutOffset_label", GeneralValueText("%.1f", cut));
    SetSliderValue("CutSurfaceOffsetSlider", cut);
  }
  const AudioScene* audio = Audio();
  const int amplitude = audio != nullptr ? audio->GetCaptureAmplitude() : 0;
  for (int segment = 0; segment < kMeterSegments; ++segment) {
    if (GUIElement* fill = Find("MicrophoneFill" + std::to_string(segment + 1))) {
      // Segments are shown or hidden as a whole, unlike the bars of the Audio tab, which change
      // height. Segment 0 is MicrophoneFill1.
      fill->SetVisible(ConfigMenuRules::MeterSegmentShown(amplitude, segment));
    }
  }
}
