// Render modes, channels and masks of the current project: which shader
// options and which render draw it, which channels show, whether the mask
// preview is on and how masks are drawn. Render-mode and mask-display
// changes go to the room; a render-mode change also rewrites the current
// world-state key frame.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/narrationaudio.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "corechanneltogglelistener.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/channelcontrols.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/voxelproject/voxelproject.h"
#include "sphinxvoicecontroller/visualizationvoicecommandhandler.h"
#include "sphinxvoicecontroller/voicewordrules.h"

namespace VoiceCmd {

namespace {

constexpr int kVolumeRender = 0;
constexpr int kSurfaceRender = 1;

// The mask display state the room shares: bit 2 always set, bits 3 to 5
// masked voxels, unmasked voxels and mask colours shown.
constexpr int32_t kSharedMaskBase = 4;
constexpr int32_t kSharedMaskedVoxels = 8;
constexpr int32_t kSharedUnmaskedVoxels = 16;
constexpr int32_t kSharedMaskColors = 32;

}  // namespace

using VisualHandler = VisualizationVoiceCommandHandler;

namespace {

// Returns a pointer into a static table, so it stays valid after the call, or null for an unlisted
// phrase. The match is exact: whatever wording token 9 can capture needs its own entry, as both
// forms of maximum projection have.
const VisualizationVoiceCommandHandler::RenderMode* FindRenderMode(const std::string& spoken) {
  static const struct {
    const char* spoken;
    VisualizationVoiceCommandHandler::RenderMode mode;
  } kModes[] = {
      {"absorption", {"EMISSION", "Absorption"}},
      {"max projection", {"MAXPROJECTION", "Maximum Projection"}},
      {"maximum projection", {"MAXPROJECTION", "Maximum Projection"}},
      {"surface", {"SURFACE", "Surface"}},
      {"average", {"AVERAGE", "Average"}},
      {"gradient map", {"GRAD", "Gradient Map"}},
      {"value map", {"COLORMAP", "Value Map"}},
      {"depth map", {"ZMAP", "Depth Map"}},
  };
  for (const auto& entry : kModes) {
    if (spoken == entry.spoken) return &entry.mode;
  }
  return nullptr;
}

bool IsRenderModeOption(const VisualizationVoiceCommandHandler::RenderMode& mode, const char* option) {
  return std::string(mode.option) == option;
}

bool OffersOption(const RenderSchemes::Render& render, const char* option) {
  for (const RenderSchemes::Render::Option& offered : render.GetOptions())
    if (offered.name == option) return true;
  return false;
}

}  // namespace

void VisualHandler::SwitchRenderMode(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const std::string& verb = Token(event, 2);
  const std::string& spoken = Token(event, 9);
  if (verb.empty()) {
    ShowVoiceHint("Turn on " + spoken);
    return;
  }
  const bool toggle = verb == "toggle";
  const RenderMode* const mode = FindRenderMode(spoken);
  if (mode == nullptr) {
    LOG_ERROR("Invalid render mode. We should not be here");
    return;
  }
  // Average is what the volume render draws with EMISSION and MAXPROJECTION both off, so it has no
  // option of its own to turn off. "toggle" is refused too, even while another mode is shown.
  if (IsRenderModeOption(*mode, "AVERAGE") && (toggle || !IsOnWord(verb))) {
    ShowVoiceMessage(std::string(mode->name) + " is a default setting and it can't be turned off");
    return;
  }
  if (IsNarrationPlaying()) return;
  VoxelProject& project = *Project();
  RenderSchemes* const schemes = project.GetRenderSchemes();
  // IsModeOn, MaySwitchRenderMode and ApplyRenderMode dereference the current render without
  // checking it, so this test has to come first.
  if (schemes == nullptr || schemes->GetCurrentRender() == nullptr) {
    ShowInactive(mode->name);
    return;
  }
  // A toggle asks for the opposite of the present state, so it cannot end in the "already enabled"
  // reply; a spoken on or off can.
  const bool on = toggle ? !IsModeOn(*schemes, *mode) : IsOnWord(verb);
  if (!MaySwitchRenderMode(*schemes, *mode, on)) return;
  // Both are read before ApplyRenderMode, which may make another render current; GetCurrentRender
  // would then no longer give the old render's options.
  const bool roi = schemes->GetCurrentRender()->IsOptionEnabled("ROI");
  const bool cutPlane = schemes->GetCurrentRender()->IsOptionEnabled("CUT_PLANE");
  ApplyRenderMode(*schemes, *mode, on);
  // The region of interest and the cut planes survive every switch.
  Render& now = *schemes->GetCurrentRender();
  now.EnableOption("ROI", roi, false);
  now.EnableOption("CUT_PLANE", cutPlane, false);
  // Runs after ROI and CUT_PLANE are put back, because it reads the active variant from the render
  // at that moment.
  ShareRenderMode(project);
  RewriteWorldStateKeyFrame();
  ShowVoiceMessage(std::string(mode->name) + (on ? " enabled" : " disabled"));
}

// Surface is judged by the render id, average by the volume render having neither EMISSION nor
// MAXPROJECTION on, and the other modes by their option in the current render. In the surface
// render average therefore counts as off.
bool VisualHandler::IsModeOn(RenderSchemes& schemes, const RenderMode& mode) {
  const Render& render = *schemes.GetCurrentRender();
  if (IsRenderModeOption(mode, "SURFACE")) return schemes.GetCurrentRenderID() == kSurfaceRender;
  if (IsRenderModeOption(mode, "AVERAGE")) {
    return schemes.GetCurrentRenderID() == kVolumeRender && !render.IsOptionEnabled("EMISSION") &&
           !render.IsOptionEnabled("MAXPROJECTION");
  }
  return render.IsOptionEnabled(mode.option);
}

bool VisualHandler::MaySwitchRenderMode(RenderSchemes& schemes, const RenderMode& mode, bool on) const {
  const std::string name = mode.name;
  // Comes first, so a state that already holds gets this reply even where the mode is barred:
  // "turn off value map" with COLORRGB on and COLORMAP off answers "Value Map already disabled".
  if (on == IsModeOn(schemes, mode)) {
    ShowVoiceMessage(name + (on ? " already enabled" : " already disabled"));
    return false;
  }
  const bool currentRenderMode = IsRenderModeOption(mode, "COLORMAP") || IsRenderModeOption(mode, "ZMAP");
  // The gradient map reads one channel, like the value and depth maps.
  const bool singleChannel = currentRenderMode || IsRenderModeOption(mode, "GRAD");
  if (singleChannel && schemes.GetCurrentRender()->IsOptionEnabled("COLORRGB")) {
    ShowVoiceMessage(name + " is disabled for multichannel datasets");
    return false;
  }
  // Without this refusal ApplyRenderMode would activate the volume render and so leave the surface
  // render.
  if (schemes.GetCurrentRenderID() == kSurfaceRender && IsRenderModeOption(mode, "GRAD")) {
    ShowVoiceMessage("Gradient Map is disabled in Surface Render Mode");
    return false;
  }
  // A render without the option would take the switch and draw as before.
  const Render* const target = currentRenderMode ? schemes.GetCurrentRender() : schemes.GetRender(kVolumeRender);
  // Surface and average are exempt because neither is an option: one is a render, the other the
  // absence of two options. The rest are looked up in the render where ApplyRenderMode will set
  // them: the current one for COLORMAP and ZMAP, the volume render otherwise.
  if (!IsRenderModeOption(mode, "SURFACE") && !IsRenderModeOption(mode, "AVERAGE") &&
      (target == nullptr || !OffersOption(*target, mode.option))) {
    ShowVoiceMessage(name + " is not offered by the " + (target != nullptr ? target->GetName() : "volume") + " render");
    return false;
  }
  return true;
}

// Expects MaySwitchRenderMode to have agreed. Surface changes the render, COLORMAP and ZMAP act on
// whichever render is current, and the others go to the volume render first: "absorption" spoken
// in the surface render activates the volume render, then sets EMISSION there.
void VisualHandler::ApplyRenderMode(RenderSchemes& schemes, const RenderMode& mode, bool on) {
  if (IsRenderModeOption(mode, "SURFACE")) {
    // Leaving the surface render goes back to the volume render as it was
    // left.
    if (on) {
      schemes.ActivateRender(kSurfaceRender, false);
    } else {
      schemes.ActivateRender(kVolumeRender, true);
    }
    return;
  }
  if (IsRenderModeOption(mode, "COLORMAP") || IsRenderModeOption(mode, "ZMAP")) {
    schemes.GetCurrentRender()->EnableOption(mode.option, on, true);
    return;
  }
  schemes.ActivateRender(kVolumeRender, false);
  Render& volume = *schemes.GetCurrentRender();
  if (IsRenderModeOption(mode, "AVERAGE")) {
    volume.EnableOption("EMISSION", false, true);
    volume.EnableOption("MAXPROJECTION", false, true);
  } else {
    volume.EnableOption(mode.option, on, true);
  }
}

// Relies on the caller having checked for a current render. An attached project has its own pair
// of updates, so the variant and the render id must go through the same pair.
void VisualHandler::ShareRenderMode(VoxelProject& project) const {
  MultiplayerClient* const client = GetCore()->GetMultiplayerClient();
  if (client == nullptr) return;
  RenderSchemes& schemes = *project.GetRenderSchemes();
  const int variant = schemes.GetCurrentRender()->GetActiveVariant();
  const int render = schemes.GetCurrentRenderID();
  if (project.GetIsAttached()) {
    client->UpdateAttachedShaderVariant(variant);
    client->UpdateAttachedShaderRenderID(render);
  } else {
    client->UpdateShaderVariant(variant);
    client->UpdateShaderRenderID(render);
  }
}

bool VisualHandler::IsNarrationPlaying() const {
  const NarrationPlayer* const player = GetCore()->GetNarrationPlayer();
  return player != nullptr && player->GetState() == NarrationAudio::Playing;
}

void VisualHandler::SwitchChannel(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const int count = Project()->GetChannelCount();
  const std::string& verb = Token(event, 1);
  // Token 4 captures a digit from 1 to 4 or "one". The word is turned into "1" because the index
  // comes from the first character: "2" gives '2' - '1' = 1, but "one" would give 'o' - '1' = 62.
  const std::string spoken = Token(event, 4) == "one" ? "1" : Token(event, 4);
  if (verb.empty() || spoken.empty()) {
    ShowVoiceHint("Turn on channel 2");
    return;
  }
  const int channel = spoken[0] - '1';
  // With two channels, "channel 3" gives index 2, and 2 < 3 ends the command here before the
  // render is asked about a channel the project lacks.
  if (count < channel + 1) {
    ShowVoiceMessage("This project only has " + std::to_string(count) + " channel");
    return;
  }
  Render* const render = CurrentRender();
  if (render == nullptr) {
    ShowInactive("Channel " + spoken);
    return;
  }
  bool show = false;
  // An empty verb has been answered above, so DecideSwitch cannot return kHint here and any result
  // but kAlready is a change.
  if (DecideSwitch(verb, render->IsChannelEnabled(channel), show) == SwitchOutcome::kAlready) {
    ShowVoiceMessage("Channel " + spoken + " already " + OnOffWord(show));
    return;
  }
  // Hiding keeps the channel's sliders for showing it again.
  if (!show) render->SaveSliderValue(channel);
  CoreChannelToggleListener listener(GetCore());
  render->ToggleIntensityByChannel(channel, show, &listener);
  render->ToggleThresholdByChannel(channel, show);
  MenuStateMachine* const menus = GetCore()->GetMenuStateMachine();
  ChannelControls* const controls = menus != nullptr ? menus->GetWristMenu() : nullptr;
  if (count > 1 && controls != nullptr) controls->SetChannelChecked(static_cast<unsigned>(channel), !show);
  ShowVoiceMessage("Channel " + spoken + " turned " + OnOffWord(show));
}

// Uses Project() unchecked, so callers test ReportMissingProject first and their || stops before
// this call when there is no project. True means the reply has been shown and the command must
// end.
bool VisualHandler::ReportTimeSeriesMasks() const {
  if (Project()->GetFrameCount() < 2) return false;
  ShowVoiceMessage("Masks are not enabled for timeseries projects");
  return true;
}

void VisualHandler::SwitchMaskData(const VoiceCommandEvent& event) {
  if (ReportMissingProject() || ReportTimeSeriesMasks()) return;
  const std::string& verb = Token(event, 1);
  if (verb.empty()) {
    ShowVoiceHint("Show masks");
    return;
  }
  const std::shared_ptr<DenseVoxelRenderer> renderer = Project()->GetDVR().lock();
  // The state is read from the renderer but changed through the octree. If the renderer is gone
  // the preview counts as off, so "toggle" turns it on.
  const bool preview = renderer != nullptr && renderer->GetMaskPreviewFlag();
  const bool on = verb == "toggle" ? !preview : IsOnWord(verb);
  Project()->GetOctree()->ToggleMaskPreviewMode(on);
  ShowVoiceMessage(std::string("Mask data turned ") + OnOffWord(on));
}

void VisualHandler::SwitchMaskDisplay(const VoiceCommandEvent& event) {
  if (ReportMissingProject() || ReportTimeSeriesMasks()) return;
  const std::string& verb = Token(event, 1);
  const std::string& option = Token(event, 12);
  if (verb.empty()) {
    ShowVoiceHint("Turn on " + option);
    return;
  }
  const bool toggle = verb == "toggle";
  // With masked voxels shown, "toggle" and "hide" both give false and "show" gives true.
  const auto wanted = [&](bool present) { return toggle ? !present : IsOnWord(verb); };
  // This choice is kept in ConfigManager, so it is handled before a renderer is needed and is not
  // sent to the room.
  if (option == "threshold masks" || option == "thresholded masks") {
    const bool on = wanted(ConfigManager::GetBoolVariable("showThresholdedMasks"));
    ConfigManager::SetBoolVariable("showThresholdedMasks", on);
    ShowVoiceMessage(std::string("Thresholded masks turned ") + OnOffWord(on));
    return;
  }
  const std::shared_ptr<DenseVoxelRenderer> renderer = Project()->GetDVR().lock();
  if (renderer == nullptr) return;
  std::string reply;
  bool on = false;
  if (option == "masked voxels") {
    on = wanted(renderer->GetShowMaskedVoxels());
    renderer->SetShowMaskedVoxels(on);
    reply = "Masked voxels turned ";
  } else if (option == "unmasked voxels") {
    on = wanted(renderer->GetShowUnmaskedVoxels());
    renderer->SetShowUnmaskedVoxels(on);
    reply = "Unmasked voxels turned ";
  } else if (option == "mask colors") {
    on = wanted(renderer->GetShowMaskLayer());
    renderer->SetShowMaskLayer(on);
    reply = "Mask colors turned ";
  } else {
    // Any other option, an empty one included, changes nothing and gets no reply.
    return;
  }
  ShareMaskDisplay(*renderer);
  ShowVoiceMessage(reply + OnOffWord(on));
}

void VisualHandler::ShareMaskDisplay(const DenseVoxelRenderer& renderer) const {
  MultiplayerClient* const client = GetCore()->GetMultiplayerClient();
  if (client == nullptr) return;
  // The room gets the whole state, read back from the renderer, so callers must set their flag
  // first. Each part is a separate bit: masked voxels and mask colours without unmasked voxels
  // give 4 + 8 + 32 = 44, all three give 60 and none gives 4.
  client->UpdateShowHideMasks(kSharedMaskBase + (renderer.GetShowMaskedVoxels() ? kSharedMaskedVoxels : 0) +
                              (renderer.GetShowUnmaskedVoxels() ? kSharedUnmaskedVoxels : 0) +
                              (renderer.GetShowMaskLayer() ? kSharedMaskColors : 0));
}

}  // namespace VoiceCmd
