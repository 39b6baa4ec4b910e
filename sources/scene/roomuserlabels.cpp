/*
 * Turns the shared multiplayer state into text for the room, as billboards over the other users'
 * heads and coloured lines on the room's text panel. Update runs once per frame, reads the user
 * names once and hands them to both DrawLabels and PushUserList. Both walk the user slots and skip
 * those whose bit is clear in the client's slot mask. Nothing is kept between calls, so each frame
 * starts again from the world state.
 */
#include "scene/roomuserlabels.h"

#include <cstdio>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "avatarmanager/avatarseat.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {
using Record = StateSync::GlobalStateRecord;

const glm::ivec4 kLabelTextColour(221, 221, 221, 255);
const glm::vec4 kLabelBackground(0.005f, 0.005f, 0.005f, 1.0f);
// The label floats a little to the side of the head and below it, so that
// it does not cover the face.
const glm::vec3 kLabelOffset(0.1f, 0.0f, -0.3f);
constexpr float kLabelMetresPerPixel = 0.00065f;
// Added once to the width and once to the height, so text measuring 200 by 40 pixels gets a 225 by
// 65 label.
constexpr int kLabelPadding = 25;

// The name and affiliation lists can be shorter than the number of slots; a slot past the end
// reads as empty text.
std::string SlotEntry(const std::vector<std::string>& entries, int slot) {
  return static_cast<size_t>(slot) < entries.size() ? entries[static_cast<size_t>(slot)] : std::string();
}
}  // namespace

std::string RoomUserLabels::ConnectionLine(const MultiplayerClient& client) {
  // The connection alone is not enough: a user id of 0 or below still reads as waiting.
  if (client.GetState() == MultiplayerClient::Connected) {
    return client.GetUserId() > 0 ? "<b>Connected to Velquor Server:</b>" : "<b>Waiting for Velquor Server...</b>";
  }
  if (client.GetState() == MultiplayerClient::Recording) return "<b>Recording...</b>";
  return {};
}

std::string RoomUserLabels::LabelText(const std::string& name, const std::string& affiliation) {
  std::string text = "<b>" + name + "</b>";
  if (!affiliation.empty()) text += "<n>" + affiliation;
  return text;
}

std::string RoomUserLabels::UserListLine(uint32_t argb, const std::string& name) {
  char colour[9];
  // The alpha byte moves from the front to the back, so 0xFF336699 becomes "336699ff". These eight
  // digits and the terminator fill the nine-byte buffer exactly.
  std::snprintf(colour, sizeof colour, "%02x%02x%02x%02x", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu,
                argb >> 24);
  return std::string("<b><c#") + colour + ">" + name.substr(0, kListNameLength) + " </c></b>";
}

bool RoomUserLabels::ShowsLabel(const glm::vec3& otherHead, const glm::vec3& localHead, bool mirrorMode) {
  // A head at exactly kLabelDistance still gets its label.
  return mirrorMode || glm::distance(otherHead, localHead) >= kLabelDistance;
}

void RoomUserLabels::DrawLabel(Core& core, const std::string& text, const glm::vec3& head) {
  LabelTextureFactory* labels = core.GetLabelTextureFactory();
  GeometryRenderer* renderer = core.GetGeometryRenderer();
  TextEngine& engine = TextEngine::GetInstance();
  if (labels == nullptr || renderer == nullptr || !engine.IsInitialised()) return;
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 size = engine.MeasureString(text, kLabelTextColour, font) + glm::ivec2(kLabelPadding);
  renderer->AddVertex(head + kLabelOffset, kLabelMetresPerPixel, glm::ivec4(255));
  // The same size goes to the texture and the billboard, so the two must stay in step. The halving
  // is in integers: 225 by 65 gives 112 by 32.
  renderer->SetBillboardTexture(
      labels->GetLabelTexture(text, glm::vec4(kLabelTextColour), kLabelBackground, font, size, false), size, size / 2);
  renderer->EndBillboards();
}

void RoomUserLabels::Update(Core& core) {
  const MultiplayerClient* client = core.GetMultiplayerClient();
  const StateSync::WorldState* world = core.GetWorldState();
  // A client that is recording stops here too, since only Connected passes.
  if (client == nullptr || world == nullptr || client->GetState() != MultiplayerClient::Connected) return;
  std::vector<std::string> names;
  world->GetStateBuffer().ReadSection(StateBuffer::UserNames, names);
  // Passthrough mode drops the floating labels but keeps the user list.
  if (world->GetField<uint8_t>(Record::IsPassthroughModeEnabled) == 0) DrawLabels(core, *client, *world, names);
  PushUserList(core, *client, *world, names);
}

void RoomUserLabels::DrawLabels(Core& core, const MultiplayerClient& client, const StateSync::WorldState& world,
                                const std::vector<std::string>& names) {
  std::vector<std::string> affiliations;
  world.GetStateBuffer().ReadSection(StateBuffer::UserAffiliations, affiliations);
  const int self = client.GetUserId();
  const bool mirror = world.GetIsMirrorModeEnabled();
  const glm::vec3 localHead = core.GetVRWorldTransform()->GetWorldHeadPosition();
  const RoomManager* room = core.GetRoom();
  const ChairTransforms chairs = room != nullptr ? room->GetChairTransforms() : ChairTransforms();
  for (int slot = 0; slot < Record::kUserSlots; ++slot) {
    if (slot == self || (client.GetClientSlots() & (1u << slot)) == 0) continue;
    glm::mat4 head = world.GetField<glm::mat4>(Record::HeadTransform + slot * Record::kMat4Bytes);
    if (!ShowsLabel(glm::vec3(head[3]), localHead, mirror)) continue;
    // The distance test above sees the head as shared; in mirror mode the seat is applied
    // afterwards, so the label's position must be read from the matrix only after this call.
    if (mirror) PlaceInSeat(head, slot, self, chairs);
    DrawLabel(core, LabelText(SlotEntry(names, slot), SlotEntry(affiliations, slot)), glm::vec3(head[3]));
  }
}

void RoomUserLabels::PushUserList(Core& core, const MultiplayerClient& client, const StateSync::WorldState& world,
                                  const std::vector<std::string>& names) {
  RoomManager* room = core.GetRoom();
  if (room == nullptr) return;
  for (int slot = 0; slot < Record::kUserSlots; ++slot) {
    if ((client.GetClientSlots() & (1u << slot)) == 0) continue;
    // This user's own colour and name come from the local settings, everyone else's from the
    // shared state.
    const bool local = slot == client.GetUserId();
    const uint32_t colour = local ? static_cast<uint32_t>(ConfigManager::GetIntVariable("avatarColorARGB"))
                                  : world.GetField<uint32_t>(Record::UserColors + slot * 4);
    const std::string name = local ? ConfigManager::GetStringVariable("avatarName") : SlotEntry(names, slot);
    // The name goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    room->PushTextline("%s", UserListLine(colour, name).c_str());
  }
}
