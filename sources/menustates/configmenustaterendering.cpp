// The Rendering tab: streaming and display quality, foveation, and the
// room around the data (skybox, green screen, room, brightness, table and
// chairs), shared with the room while the client is in one.
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/configmenustate.h"
#include "multiplayer/multiplayerclient.h"
#include "projectfileio/project.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "vrselector/vrselector.h"

namespace {

using RenderingShared = StateSync::GlobalStateRecord;

constexpr int kMirrorModeWarningMs = 2000;

// The boxes that only store their setting: action, setting, box.
struct RenderingCheckBox {
  // The three names of a row are independent: the event enableFXAA stores the setting FXAA, which
  // is shown by check_enable_fxaa.
  const char* action;
  const char* setting;
  const char* box;
};
// RefreshRenderingTab goes through this table twice, once to tick the boxes and once to bind them.
// A box with a further effect, such as interpolateVoxels with its cache clearing, needs a handler
// of its own.
const std::vector<RenderingCheckBox> kRenderingCheckBoxes{
    {"showSubBoundingBoxes", "showSubBoundBoxs", "check_showSubBoundingBoxes"},
    {"forceIsotropicity", "forceIsotropicity", "check_forceIsotropicity"},
    {"enableFXAA", "FXAA", "check_enable_fxaa"},
    {"enableMSAA", "MSAA", "check_enable_msaa"},
    {"renderInsideOfMeshes", "renderMeshBackFaces", "check_renderInsideOfMeshes"},
    {"enableTexMeshShading", "meshTexLuminanceOn", "check_enableTexMeshShading"},
    {"shinySurfaces", "shinySurfaces", "check_shinySurfaces"},
};

// These are names of settings and not of events or boxes, hence showSubBoundBoxs and not
// showSubBoundingBoxes.
const std::vector<const char*> kRenderingResetList{
    "blockStop",           "maxLevel",          "showSubBoundBoxs",   "forceIsotropicity", "skyboxID",
    "FXAA",                "MSAA",              "useAutoRoomBrightness", "skyboxBrightness", "roomBrightness",
    "voxel_render_target_size", "interpolateVoxels", "renderMeshBackFaces", "meshTexLuminanceOn", "shinySurfaces"};

// Takes a fraction and rounds to whole percent: 0.756 becomes "76%".
std::string RenderingPercentText(float fraction) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.0f%%", static_cast<double>(fraction * 100.0f));
  return text;
}

std::string WorkingSetText(float blockStop) {
  char text[32];
  // Three decimals and a trailing space, so 0.5 reads "0.500 ".
  std::snprintf(text, sizeof(text), "%.3f ", static_cast<double>(blockStop));
  return text;
}

std::string DepthHintFor(const VoxelProject* main, const VoxelProject* attached) {
  if (main == nullptr) return "";
  // The depth shown is the pyramid height plus one: a height of 7 reads as a max depth of 8.
  const std::string first = std::to_string(main->GetProjectFile().GetPyramidHeight() + 1);
  // The attached project is mentioned just beside a main one. Without a main project the hint is
  // empty even if another is attached.
  if (attached == nullptr) return "<c#ffffff99>The opened project has a max depth of " + first + ".</c>";
  return "<c#ffffff99>The opened projects have max depths of " + first + " and " +
         std::to_string(attached->GetProjectFile().GetPyramidHeight() + 1) + ".</c>";
}

}  // namespace

// Callers read World() without a null test once this is true, so both conditions have to stay.
bool ConfigMenuState::SharesRoom() const {
  return ClientState() == MultiplayerClient::Connected && World() != nullptr;
}

int ConfigMenuState::SharedSkyboxId() const {
  if (SharesRoom()) {
    // The shared field packs the skybox and the keep TV and floor flag into one integer, so it has
    // to be decoded before it is compared with a skybox id. The local setting holds the plain id.
    return ConfigMenuRules::DecodeSkyboxId(World()->GetField<int32_t>(RenderingShared::SkyboxID));
  }
  return ConfigManager::GetIntVariable("skyboxID");
}

bool ConfigMenuState::SharedKeepTVandFloor() const {
  if (SharesRoom()) {
    return ConfigMenuRules::DecodeKeepTVandFloor(World()->GetField<int32_t>(RenderingShared::SkyboxID));
  }
  // Outside a room the flag comes from the room manager and not from a setting; without a manager
  // it is false.
  return Room() != nullptr && Room()->GetKeepTVandFloor();
}

// Id and flag go out in a single value, so a caller that changes one has to pass the current value
// of the other, or it would be overwritten for the room.
void ConfigMenuState::SendSkybox(int id, bool keepTVandFloor) const {
  MultiplayerClient* client = Client();
  if (client == nullptr || !client->IsActiveState()) return;
  client->UpdateSkyboxID(ConfigMenuRules::EncodeSharedSkybox(id, keepTVandFloor));
}

void ConfigMenuState::RefreshRenderingTab() {
  // Taken once for the whole refresh. Skybox, TV and floor, room visibility, automatic brightness
  // and room brightness come from the shared state while in a room; the other values are local.
  const bool shared = SharesRoom();
  const RoomManager* room = Room();
  SetText("label_workingset_size", WorkingSetText(ConfigManager::GetFloatVariable("blockStop")));
  SetText("label_maxdepth", ConfigMenuRules::DepthLabel(ConfigManager::GetIntVariable("maxLevel")));
  for (const RenderingCheckBox& entry : kRenderingCheckBoxes) {
    SetChecked(entry.box, ConfigManager::GetBoolVariable(entry.setting));
  }
  const int skybox = SharedSkyboxId();
  SetText("label_skybox_name", ConfigMenuRules::SkyboxName(skybox));
  // The green screen is a special skybox id and has no setting of its own, so the box is derived
  // from the id.
  SetChecked("check_enable_greenscreen", skybox == ConfigMenuRules::kGreenScreen);
  SetChecked("check_keepTVandFloor", SharedKeepTVandFloor());
  SetChecked("check_showRoom", shared ? World()->GetField<uint8_t>(RenderingShared::IsRoomOn) != 0
                                      : room != nullptr && room->GetRoomVisibilityState());
  // Despite its name, this box is ticked when automatic brightness is on.
  SetChecked("check_manual_brightness", shared ? World()->GetField<uint8_t>(RenderingShared::UseAutoBrightness) != 0
                                               : ConfigManager::GetBoolVariable("useAutoRoomBrightness"));
  const float skyboxBrightness = ConfigManager::GetFloatVariable("skyboxBrightness");
  SetValueText("skyboxBrightnessValue", RenderingPercentText(skyboxBrightness));
  SetSliderValue("skyboxBrightnessSlider", skyboxBrightness);
  const float roomBrightness = shared ? World()->GetField<float>(RenderingShared::RoomBrightness)
                                      : ConfigManager::GetFloatVariable("roomBrightness");
  SetValueText("roomBrightnessValue", RenderingPercentText(roomBrightness));
  SetSliderValue("roomBrightnessSlider", roomBrightness);
  SetText("label_foveation_option", ConfigManager::GetStringVariable("foveatedRendering"));
  SetText("label_foveation_quality",
          ConfigMenuRules::FoveationQualityName(ConfigManager::GetIntVariable("voxel_render_target_size")));
  SetChecked("check_interpolateVoxels", ConfigManager::GetBoolVariable("interpolateVoxels"));
  RefreshDepthHint();
  RefreshTableLabels();

  for (const RenderingCheckBox& entry : kRenderingCheckBoxes) {
    // The handler keeps its own copy of the name, since it runs after this loop has ended.
    const std::string setting = entry.setting;
    Bind(entry.action, [setting](const Event& event) { ConfigManager::SetBoolVariable(setting.c_str(), event.state); });
  }
  // One pass binds the forward buttons and the other the backward ones. The direction is captured
  // by value, so each handler keeps its own.
  for (bool up : {true, false}) {
    Bind(up ? "volaction_inc_workingset" : "volaction_dec_workingset", [this, up](const Event&) {
      ConfigManager::SetFloatVariable("blockStop",
                                      ConfigMenuRules::StepWorkingSet(ConfigManager::GetFloatVariable("blockStop"), up));
      // The label is read back from the setting, so it shows the stored result of the step.
      SetText("label_workingset_size", WorkingSetText(ConfigManager::GetFloatVariable("blockStop")));
    });
    Bind(up ? "volaction_inc_maxdepth" : "volaction_dec_maxdepth", [this, up](const Event&) {
      ConfigManager::SetIntVariable("maxLevel", ConfigMenuRules::StepDepth(ConfigManager::GetIntVariable("maxLevel"), up));
      SetText("label_maxdepth", ConfigMenuRules::DepthLabel(ConfigManager::GetIntVariable("maxLevel")));
    });
    Bind(up ? "skybox_next" : "skybox_prev", [this, up](const Event&) { OnSkyboxStep(up); });
    Bind(up ? "foveation_next" : "foveation_prev", [this, up](const Event&) { OnFoveationStep(up); });
    Bind(up ? "foveation_quality_next" : "foveation_quality_prev", [this, up](const Event&) { OnFoveationQualityStep(up); });
    Bind(up ? "table_next" : "table_prev", [this, up](const Event&) { OnTableStep(up); });
    Bind(up ? "add_chair" : "remove_chair", [this, up](const Event&) { OnChairStep(up); });
  }
  Bind("enableGreenScreen", [this](const Event& event) { OnGreenScreen(event); });
  Bind("keepTVandFloor", [this](const Event& event) { OnKeepTVandFloor(event); });
  Bind("showRoom", [this](const Event& event) {
    if (RoomManager* shownRoom = Room()) shownRoom->SetRoomVisibleState(event.state);
    if (MultiplayerClient* client = Client()) client->UpdateIsRoomOn(event.state);
  });
  Bind("autoBrightness", [this](const Event& event) {
    ConfigManager::SetBoolVariable("useAutoRoomBrightness", event.state);
    MultiplayerClient* client = Client();
    bool on = event.state;
    // The room is told just when the client is active, while setting and box change in either
    // case.
    if (client != nullptr && client->IsActiveState()) client->UpdateAutoBrightness(on);
    SetChecked("check_manual_brightness", event.state);
  });
  BindSlider("roomBrightness", "roomBrightness", "roomBrightnessSlider", "roomBrightnessValue", "%.0f%%", 100.0f,
             [this](float value) {
               // Moving the slider means manual brightness, so the automatic mode is switched off
               // in the setting, for the room and in the box. The room hears that the mode is off
               // before it gets the new value.
               ConfigManager::SetBoolVariable("useAutoRoomBrightness", false);
               MultiplayerClient* client = Client();
               if (client != nullptr && client->IsActiveState()) {
                 bool off = false;
                 float brightness = value;
                 client->UpdateAutoBrightness(off);
                 client->UpdateRoomBrightnessValue(brightness);
               }
               SetChecked("check_manual_brightness", false);
             });
  // Skybox brightness has no callback, as it stays a local setting and is not sent to the room
  // from here.
  BindSlider("skyboxBrightness", "skyboxBrightness", "skyboxBrightnessSlider", "skyboxBrightnessValue", "%.0f%%",
             100.0f, nullptr);
  Bind("interpolateVoxels", [this](const Event& event) { OnInterpolateVoxels(event); });
  BindResetPrompt("octree_resetDefaults", "Rendering", [] { ResetSettings(kRenderingResetList); });
}

void ConfigMenuState::RefreshDepthHint() const {
  const Core* core = GetCore();
  const VoxelProject* main = core != nullptr ? BaseProject::ToVoxelProject(core->GetProject()) : nullptr;
  const VoxelProject* attached = core != nullptr ? core->GetAttachedProject() : nullptr;
  SetText("MaxDepthHint", DepthHintFor(main, attached));
}

void ConfigMenuState::RefreshTableLabels() const {
  RoomManager* room = Room();
  if (room == nullptr) return;
  const int mode = room->GetTableMode();
  // A table mode outside the known range leaves both labels and the chair count untouched.
  if (mode < ConfigMenuRules::kTableOff || mode > ConfigMenuRules::kInterviewTable) return;
  // This refresh can also change the room: with the table off or the interview table, the chair
  // count is set by the rule. That happens before the label reads the count back.
  if (mode == ConfigMenuRules::kTableOff || mode == ConfigMenuRules::kInterviewTable) {
    room->SetChairCount(ConfigMenuRules::ChairsAllowed(mode, 0));
  }
  SetText("label_table", ConfigMenuRules::TableName(mode));
  SetText("chair_label", std::to_string(room->GetChairCount()));
}

void ConfigMenuState::OnSkyboxStep(bool next) {
  // The step starts from the room's skybox when in one, so it moves on from what is shown there
  // and not from an older local setting.
  const int current = SharedSkyboxId();
  // The green screen is outside the stepping order and is left through its own box.
  if (current == ConfigMenuRules::kGreenScreen) return;
  const int id = next ? ConfigMenuRules::NextSkybox(current) : ConfigMenuRules::PreviousSkybox(current);
  ConfigManager::SetIntVariable("skyboxID", id);
  SetText("label_skybox_name", ConfigMenuRules::SkyboxName(id));
  // Negative ids hide the windows; 0 and above bring them back.
  if (RoomManager* room = Room()) room->HideWindows(id < 0);
  SendSkybox(id, SharedKeepTVandFloor());
}

void ConfigMenuState::OnGreenScreen(const Event& event) {
  // Unticking goes to no skybox, not back to the one chosen before the green screen.
  const int id = event.state ? ConfigMenuRules::kGreenScreen : ConfigMenuRules::kNoSkybox;
  ConfigManager::SetIntVariable("skyboxID", id);
  // The flag is read so that it can be sent along unchanged with the new id and applied to the
  // room again.
  const bool keep = SharedKeepTVandFloor();
  SendSkybox(id, keep);
  if (RoomManager* room = Room()) room->KeepFloorAndTV(keep);
  SetText("label_skybox_name", ConfigMenuRules::SkyboxName(id));
}

void ConfigMenuState::OnKeepTVandFloor(const Event& event) {
  if (RoomManager* room = Room()) room->KeepFloorAndTV(event.state);
  // The current skybox id is sent again beside the new flag, because the two share one field.
  SendSkybox(SharedSkyboxId(), event.state);
}

void ConfigMenuState::OnFoveationStep(bool next) {
  const std::string current = ConfigManager::GetStringVariable("foveatedRendering");
  const std::string mode = next ? ConfigMenuRules::NextFoveation(current) : ConfigMenuRules::PreviousFoveation(current);
  ConfigManager::SetStringVariable("foveatedRendering", mode);
  SetText("label_foveation_option", mode);
  const Core* core = GetCore();
  if (core == nullptr) return;
  const VRSelector* selector = core->GetVRSelector();
  // "On" turns foveation on. "Auto" does so just when there is a selector that asks for the
  // virtual display, and any other mode turns it off.
  const bool foveated = mode == "On" || (mode == "Auto" && selector != nullptr && selector->ShouldUseVirtualDisplay());
  // Main and attached project have separate renderers, so both get the mode. Either pointer can be
  // null and is then skipped.
  for (const VoxelProject* project : std::initializer_list<const VoxelProject*>{BaseProject::ToVoxelProject(core->GetProject()),
                                      core->GetAttachedProject()}) {
    if (project == nullptr) continue;
    // The project hands out a weak pointer. Locking it keeps the renderer alive during the call
    // and skips one that is already gone.
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = project->GetDVR().lock()) renderer->SetFoveated(foveated);
  }
}

// The quality is stored as a number and shown as a name, so the step works on the number and the
// label is derived from it. The renderers are not told from here.
void ConfigMenuState::OnFoveationQualityStep(bool next) {
  const int current = ConfigManager::GetIntVariable("voxel_render_target_size");
  const int side = next ? ConfigMenuRules::NextFoveationQuality(current)
                        : ConfigMenuRules::PreviousFoveationQuality(current);
  ConfigManager::SetIntVariable("voxel_render_target_size", side);
  SetText("label_foveation_quality", ConfigMenuRules::FoveationQualityName(side));
}

void ConfigMenuState::OnInterpolateVoxels(const Event& event) {
  if (Core* core = GetCore()) {
    for (VoxelProject* project : {BaseProject::ToVoxelProject(core->GetProject()), core->GetAttachedProject()}) {
      // The octree cache belongs to a project, so it is cleared for the main and the attached one.
      if (project != nullptr) project->GetOctree()->ClearCache();
    }
  }
  ConfigManager::SetBoolVariable("interpolateVoxels", event.state);
}

// Shows the warning itself, so a caller just returns on true. Without a world there is no mirror
// mode and the change may go ahead.
bool ConfigMenuState::RefusedInMirrorMode(const char* warning) const {
  const StateSync::WorldState* world = World();
  if (world == nullptr || !world->GetIsMirrorModeEnabled()) return false;
  if (HUD* hud = GetCore()->GetHUD()) hud->ShowWarning(warning, kMirrorModeWarningMs);
  return true;
}

// Sets room and label to the same number, which the caller must already have limited to what the
// table allows.
void ConfigMenuState::ShowChairs(int count) const {
  if (RoomManager* room = Room()) room->SetChairCount(count);
  SetText("chair_label", std::to_string(count));
}

void ConfigMenuState::SendChairCount() const {
  MultiplayerClient* client = Client();
  const RoomManager* room = Room();
  if (client != nullptr && room != nullptr && client->IsActiveState()) {
    // The count sent is the one the room holds, so ShowChairs has to run before this. It travels
    // as a single byte.
    client->UpdateChairCount(static_cast<uint8_t>(room->GetChairCount()));
  }
}

void ConfigMenuState::OnTableStep(bool next) {
  if (RefusedInMirrorMode("Cannot Adjust Table in Mirror Mode")) return;
  RoomManager* room = Room();
  if (room == nullptr) return;
  // In a room the step starts from the shared table mode, so it continues from the table the
  // others have.
  const int mode = SharesRoom() ? World()->GetField<uint8_t>(RenderingShared::FurnitureSettingID) : room->GetTableMode();
  const int picked = next ? ConfigMenuRules::NextTableMode(mode) : ConfigMenuRules::PreviousTableMode(mode);
  room->SetTableSeating(static_cast<uint8_t>(picked));
  SetText("label_table", ConfigMenuRules::TableName(picked));
  // The conference table keeps the present chairs and label. For the other modes the count is
  // passed through ChairsAllowed, since the new table may not take as many.
  if (picked != ConfigMenuRules::kConferenceTable) {
    ShowChairs(ConfigMenuRules::ChairsAllowed(picked, room->GetChairCount()));
  }
  MultiplayerClient* client = Client();
  if (client != nullptr && client->IsActiveState()) {
    client->UpdateConferenceTableID(static_cast<uint8_t>(picked));
    // The count is read again here, after ShowChairs may have changed it, so the room gets the
    // table together with the chairs that go with it.
    client->UpdateChairCount(static_cast<uint8_t>(room->GetChairCount()));
  }
}

void ConfigMenuState::OnChairStep(bool add) {
  if (RefusedInMirrorMode("Cannot Adjust Chairs in Mirror Mode")) return;
  RoomManager* room = Room();
  if (room == nullptr) return;
  // The count comes from the shared state when in a room, so adding or removing starts from the
  // number the others see.
  const uint8_t count =
      SharesRoom() ? World()->GetField<uint8_t>(RenderingShared::ChairCount) : static_cast<uint8_t>(room->GetChairCount());
  if (add) {
    const uint8_t wished = ConfigMenuRules::ChairAdded(count);
    room->SetChairCount(wished);
    // The wished count is passed through the rule for the current table, and the allowed number
    // replaces it in the room and on the label.
    ShowChairs(ConfigMenuRules::ChairsAllowed(room->GetTableMode(), wished));
  } else if (room->GetTableMode() == ConfigMenuRules::kTableOff) {
    // With the table off, removing sets the count to 0 whatever it was before.
    ShowChairs(0);
  } else {
    ShowChairs(ConfigMenuRules::ChairsAllowed(room->GetTableMode(), ConfigMenuRules::ChairRemoved(count)));
  }
  // Both adding and removing end here, so the room gets the final count and not the wished one.
  SendChairCount();
}
