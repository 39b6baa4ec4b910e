/*
 * Runs the tool's menu: it lists the other users of the room and turns menu actions into client,
 * audio and settings changes. Update compares the client's state, slots and teacher with the
 * values it last saw and rebuilds the user list on a difference; otherwise this hand's dirty flag
 * triggers a full refresh. Each row carries its slot number as the argument of its widgets, and
 * OnEvent gets that text back and parses it. Refreshes find their elements by name under
 * GetMenu(), so LoadMenu has to set the menu first. Disconnecting is queued as a main-thread job
 * guarded by m_alive.
 */
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/multiplayertool/multiplayerteleport.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kUserList = "user_volumes_scrollwindow";
// Every user row gets this name, which is how RemoveUserRows tells rows from the list's other
// children.
constexpr const char* kUserRow = "item_root";
constexpr float kColorScale = 1.0f / 255.0f;
// One 4x4 matrix of 4-byte floats: 16 * 4 = 64 bytes per slot.
constexpr size_t kHeadTransformBytes = 64;

}  // namespace

// A disconnect job still in the queue tests this flag and then leaves the handler alone.
MultiplayerToolMenuHandler::~MultiplayerToolMenuHandler() { *m_alive = false; }

// Rounds to one decimal, so a gain of 0.04 reads "0.0x" although the mute mark appears only at
// exactly 0.
std::string MultiplayerToolMenuHandler::GainText(float gain) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1fx", static_cast<double>(gain));
  return text;
}

// The value is the name's position in kEmotionNames, so "sad" gives 2. That number is stored in
// the settings and sent to the room, so reordering the names changes what stored values mean. An
// unknown name gives the same 0 as "neutral".
int MultiplayerToolMenuHandler::EmotionValue(const std::string& name) {
  const auto found = std::find(kEmotionNames.begin(), kEmotionNames.end(), name);
  return found == kEmotionNames.end() ? 0 : static_cast<int>(found - kEmotionNames.begin());
}

MultiplayerClient* MultiplayerToolMenuHandler::Client() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetMultiplayerClient() : nullptr;
}

bool MultiplayerToolMenuHandler::IsConnected() const {
  const MultiplayerClient* const client = Client();
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

uint64_t MultiplayerToolMenuHandler::EventCategory() const {
  return GetTool()->GetIsRight() ? MenuStateMachine::kRightToolMenuCategory : MenuStateMachine::kLeftToolMenuCategory;
}

// The field packs two bytes, the teacher's user id above a menu id: 0x0503 is user 5 with menu 3,
// and the shift returns 5. SetTeacher writes this layout.
int MultiplayerToolMenuHandler::TeacherId() const {
  const Core* const core = GetTool()->GetCore();
  const StateSync::WorldState* const world = core != nullptr ? core->GetWorldState() : nullptr;
  return world != nullptr ? world->GetField<uint16_t>(StateSync::GlobalStateRecord::NarrationMenuState) >> 8 : 0;
}

void MultiplayerToolMenuHandler::MarkOtherHand() const {
  MultiplayerClient* const client = Client();
  if (client == nullptr) return;
  // The pair is read, changed in one half and written back whole, so this hand's own flag keeps
  // its value.
  std::pair<bool, bool> dirty = client->GetAreMenusDirty();
  (GetTool()->GetIsRight() ? dirty.second : dirty.first) = true;
  client->SetAreMenusDirty(dirty);
}

std::unique_ptr<GUIElement> MultiplayerToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MultiplayerToolMenu.xml");
  // The caller owns the tree; the handler keeps a plain pointer to it. It is set before RefreshAll
  // because the refreshes look their elements up through GetMenu().
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu rather than at construction: a GUI tree needs the
  // GL context that showing the menu has.
  if (!m_itemTemplate) m_itemTemplate = GUILoader::GetInstance().LoadDOC("MultiplayerUserItemTemplate.xml");
  RefreshAll();
  return root;
}

void MultiplayerToolMenuHandler::RefreshAll() {
  RefreshUserList();
  RefreshEmotionFaces();
  RefreshMuteIcon();
}

void MultiplayerToolMenuHandler::Update(float) {
  const MultiplayerClient* const client = Client();
  if (client == nullptr || GetMenu() == nullptr) return;
  const int state = static_cast<int>(client->GetState());
  const uint32_t slots = client->GetClientSlots();
  const int leader = TeacherId();
  std::pair<bool, bool> dirty = client->GetAreMenusDirty();
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  // A room change takes precedence over the dirty flag. If both occur in one frame, only the list
  // is rebuilt now and the flag stays set for the next Update.
  if (state != m_lastClientState || slots != m_lastClientSlots || leader != m_lastLeader) {
    m_lastClientState = state;
    m_lastClientSlots = slots;
    m_lastLeader = leader;
    RefreshUserList();
  } else if (mine) {
    RefreshAll();
    // Read again because the refresh may itself have set flags in the client. Writing back the
    // earlier copy would lose a mark meant for the other hand.
    dirty = Client()->GetAreMenusDirty();
    (GetTool()->GetIsRight() ? dirty.first : dirty.second) = false;
    Client()->SetAreMenusDirty(dirty);
  }
  const StateSync::WorldState* const world = GetTool()->GetCore()->GetWorldState();
  if (world == nullptr) return;
  // Both boxes are set from the world state on each Update, so they follow the room's modes and
  // not just clicks in this menu.
  SetMenuCheckBox(GetMenu(), "enable_mirror_mode_checkbox", world->GetIsMirrorModeEnabled());
  SetMenuCheckBox(GetMenu(), "enable_passthrough_mode_checkbox",
                  world->GetField<uint8_t>(StateSync::GlobalStateRecord::IsPassthroughModeEnabled) != 0);
}

void MultiplayerToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  MultiplayerClient* const client = Client();
  // The action handlers below use Client() without a test of their own and depend on this check.
  if (client == nullptr) return;
  if (event.action == "user_volume") {
    SetVolume(event);
  } else if (event.action == "disconnect_multiplayer") {
    QueueDisconnect();
  } else if (event.action == "teleport_to") {
    TeleportTo(event.argument);
  } else if (event.action == "emotion") {
    SetEmotion(event.argument);
  } else if (event.action == "mute") {
    client->SetIsMuted(!client->GetIsMuted());
    RefreshMuteIcon();
    MarkOtherHand();
  } else if (event.action == "set_teacher") {
    SetTeacher();
  } else if (event.action == "reset_teacher") {
    // Zero clears the user byte and the menu byte together, so TeacherId returns 0 again.
    client->UpdateNarrationMenuState(0);
  } else if (event.action == "enable_mirror_mode") {
    // The table id and chair count go out with the mirror mode whether it is being turned on or
    // off.
    client->UpdateIsMirrorModeEnabled(event.state);
    client->UpdateConferenceTableID(1);
    client->UpdateChairCount(10);
  } else if (event.action == "enable_passthrough_mode") {
    client->UpdateIsPassthroughModeEnabled(event.state);
  }
}

// The slot comes from the row's own argument; a text that is no slot of
// the room changes nothing.
void MultiplayerToolMenuHandler::SetVolume(const NQ::BasicEvents::GUIAction& event) const {
  const std::optional<int> slot = ParseMenuInteger(event.argument);
  if (!slot || *slot < 0 || *slot >= kSlotCount) return;
  if (AudioScene* const audio = GetTool()->GetCore()->GetAudioScene()) audio->SetUserGain(*slot, event.value);
  // AddUserRow gave the row's elements these suffixed names; slot 7 has "user_volume_value_7" and
  // "mute_icon_7".
  const std::string suffix = std::to_string(*slot);
  SetMenuLabelText(GetMenu(), ("user_volume_value_" + suffix).c_str(), GainText(event.value));
  ShowMenuElement(GetMenu(), ("mute_icon_" + suffix).c_str(), event.value == 0.0f);
  // While the slider is being dragged only this menu changes. The other hand's menu is marked
  // once, when the change is final.
  if (!event.inProgress) MarkOtherHand();
}

void MultiplayerToolMenuHandler::TeleportTo(const std::string& slotText) const {
  Core* const core = GetTool()->GetCore();
  // Runs ahead of the checks, so the menu button action happens even when the teleport is then
  // refused.
  if (MenuStateMachine* const machine = core->GetMenuStateMachine()) machine->OnMenuButton();
  const std::optional<int> slot = ParseMenuInteger(slotText);
  const StateSync::WorldState* const world = core->GetWorldState();
  NQ::VRWorldTransform* const transform = core->GetVRWorldTransform();
  if (!IsConnected() || !slot || *slot < 0 || *slot >= kSlotCount || world == nullptr || transform == nullptr) return;
  // Head transforms lie one after another by slot: slot 3 starts 192 bytes after the first.
  const size_t offset = StateSync::GlobalStateRecord::HeadTransform + kHeadTransformBytes * static_cast<size_t>(*slot);
  TeleportToUserHead(*transform, world->GetField<glm::mat4>(offset));
}

void MultiplayerToolMenuHandler::SetEmotion(const std::string& name) const {
  const int emotion = EmotionValue(name);
  // The setter stores the settings file and calls the host's callback.
  ConfigManager::SetIntVariable("avatarEmotion", emotion);
  // The faces are coloured from the stored setting, so this must follow the setter above.
  RefreshEmotionFaces();
  Client()->UpdateAvatarEmotion(static_cast<uint8_t>(emotion));
  MarkOtherHand();
}

void MultiplayerToolMenuHandler::SetTeacher() const {
  const MenuStateMachine* const machine = GetTool()->GetCore()->GetMenuStateMachine();
  const IState* const front = machine != nullptr ? machine->GetFrontState() : nullptr;
  // Only the low byte of the front state's id is kept, so it cannot spill into the user byte; with
  // no front state it is 0. User 5 on menu 3 gives 0x0500 | 0x03 = 0x0503.
  const uint16_t menu = front != nullptr ? static_cast<uint8_t>(front->GetID()) : 0;
  const uint16_t user = static_cast<uint16_t>(static_cast<uint8_t>(Client()->GetUserId()) << 8);
  Client()->UpdateNarrationMenuState(static_cast<uint16_t>(user | menu));
}

void MultiplayerToolMenuHandler::QueueDisconnect() {
  const std::weak_ptr<bool> alive = m_alive;
  TaskManager::GetInstance().RunOnMainThread([this, alive] {
    // The handler may be gone by the time the job runs, so nothing of it is used before this test.
    if (alive.expired() || !*alive.lock()) return;
    MultiplayerClient* const client = Client();
    // Checked when the job runs, not when it is queued: if an earlier job has already taken the
    // client offline, a second one does nothing.
    if (client == nullptr || client->GetState() == MultiplayerClient::Offline) return;
    client->Disconnect();
    client->Deinit();
    RemoveUserRows();
    RegisterMenu();
  });
}

void MultiplayerToolMenuHandler::RemoveUserRows() const {
  GUIElement* const list = GetMenu() != nullptr ? GetMenu()->FindChild(kUserList) : nullptr;
  if (list == nullptr) return;
  // Rows are collected first and removed afterwards, so the child list does not change while it is
  // being walked.
  std::vector<GUIElement*> rows;
  list->ForEachChild([&rows](GUIElement* child) {
    if (child->GetName() == kUserRow) rows.push_back(child);
  });
  for (GUIElement* const row : rows) {
    // Listeners are taken off while the row is still in the list; the pointer is not used after
    // RemoveChild.
    row->UnregisterListeners();
    list->RemoveChild(row);
  }
}

void MultiplayerToolMenuHandler::RegisterMenu() const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events != nullptr && GetMenu() != nullptr) GetMenu()->RegisterListeners(events, EventCategory());
}

void MultiplayerToolMenuHandler::RefreshUserList() {
  GUIElement* const list = GetMenu() != nullptr ? GetMenu()->FindChild(kUserList) : nullptr;
  // With no list to fill, the change is passed on to the other hand's menu.
  if (list == nullptr) {
    MarkOtherHand();
    return;
  }
  RemoveUserRows();
  const MultiplayerClient* const client = Client();
  StateSync::WorldState* const world = GetTool()->GetCore()->GetWorldState();
  int rows = 0;
  if (IsConnected() && world != nullptr) {
    std::vector<std::string> names;
    world->GetStateBuffer().ReadSection(StateBuffer::UserNames, names);
    // Guarantees an entry for each of the 32 slots, so the lookup by slot below stays in range.
    // Missing names become empty, which AddUserRow treats as not received yet.
    names.resize(kSlotCount);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      // Skips free slots and the local user. With slots 0x26 (bits 1, 2 and 5) and own id 2, rows
      // are made for 1 and 5.
      if ((client->GetClientSlots() & (1u << slot)) == 0 || slot == client->GetUserId()) continue;
      const int32_t argb = world->GetField<int32_t>(StateSync::GlobalStateRecord::UserColors + 4 * static_cast<size_t>(slot));
      // The row number counts only listed users, so unused slots leave no gaps: slots 1 and 5 sit
      // at 0 and 165 points.
      AddUserRow(*list, slot, rows++, names[static_cast<size_t>(slot)], argb);
    }
  }
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(list)) scroll->SetInternalLength(kRowPitch * static_cast<float>(rows));
  RefreshButtons();
  // Registered after the rows are added, so that their sliders and buttons are included.
  RegisterMenu();
}

void MultiplayerToolMenuHandler::AddUserRow(GUIElement& list, int slot, int row, const std::string& name,
                                            int32_t argb) const {
  if (!m_itemTemplate) return;
  std::unique_ptr<GUIElement> item = m_itemTemplate->Clone();
  item->SetName(kUserRow);
  // A name not received yet: both menus build the list again next frame.
  if (name.empty()) Client()->SetAreMenusDirty({true, true});
  SetMenuLabelText(item.get(), "username", name);
  if (GUIElement* const colour = item->FindChild("user_color")) {
    // Unsigned, so the shifts do not drag a sign bit along. 0xFF804020 becomes about 0.50, 0.25
    // and 0.13; the top byte is ignored and the alpha is always 1.
    const uint32_t bits = static_cast<uint32_t>(argb);
    colour->GetRenderProxy().SetColor(glm::vec4(static_cast<float>((bits >> 16) & 0xFFu) * kColorScale,
                                                static_cast<float>((bits >> 8) & 0xFFu) * kColorScale,
                                                static_cast<float>(bits & 0xFFu) * kColorScale, 1.0f));
  }
  const AudioScene* const audio = GetTool()->GetCore()->GetAudioScene();
  const float gain = audio != nullptr ? audio->GetUserGain(slot) : 1.0f;
  const std::string suffix = std::to_string(slot);
  // This argument is the text that SetVolume later parses to find the slot.
  if (auto* const slider = dynamic_cast<GUIWidget*>(item->FindChild("user_volume_slider"))) slider->SetArgument(suffix);
  SetMenuSliderValue(item.get(), "user_volume_slider", gain);
  SetMenuLabelText(item.get(), "user_volume_value", GainText(gain));
  // Renamed only after the label was filled under its template name; the other order would leave
  // the lookup above without a match.
  if (GUIElement* const value = item->FindChild("user_volume_value")) value->SetName("user_volume_value_" + suffix);
  if (auto* const teleport = dynamic_cast<GUIWidget*>(item->FindChild("multiplayer_teleport_button")))
    teleport->SetArgument(suffix);
  ShowMenuElement(item.get(), "mute_icon", gain == 0.0f);
  // The suffix also keeps the row's mark apart from the menu's own "mute_icon", which
  // RefreshMuteIcon looks up by name.
  if (GUIElement* const mute = item->FindChild("mute_icon")) mute->SetName("mute_icon_" + suffix);
  ShowMenuElement(item.get(), "leader_icon", slot == TeacherId());
  item->SetAnchor(GUIAnchorKind::kAnchorTop, GUIAnchorUnit::kUnitPoints, kRowPitch * static_cast<float>(row));
  list.AddChild(std::move(item));
}

// The role can be taken only while nobody holds it, and given up only by its holder. For user 5,
// teacher 0 enables the first button, teacher 5 the second, and teacher 7 neither.
void MultiplayerToolMenuHandler::RefreshButtons() const {
  const int leader = TeacherId();
  const MultiplayerClient* const client = Client();
  SetMenuButtonUsable(GetMenu(), "set_teacher_button", leader == 0);
  SetMenuButtonUsable(GetMenu(), "reset_teacher_button", client != nullptr && leader != 0 && leader == client->GetUserId());
  SetMenuButtonUsable(GetMenu(), "disconnect_server_button", IsConnected());
}

void MultiplayerToolMenuHandler::RefreshEmotionFaces() const {
  const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
  // At most one face gets the accent colour; a stored value outside 0 to 4 leaves all of them
  // white.
  for (size_t index = 0; index < kEmotionNames.size(); ++index)
    SetMenuElementColor(GetMenu(), (std::string(kEmotionNames[index]) + "_face").c_str(),
                        static_cast<int>(index) == emotion ? "AccentSolid" : "White");
}

void MultiplayerToolMenuHandler::RefreshMuteIcon() const {
  const MultiplayerClient* const client = Client();
  SetMenuElementColor(GetMenu(), "mute_icon", client != nullptr && client->GetIsMuted() ? "LightRedSolid" : "White");
}
