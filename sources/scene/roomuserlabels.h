#pragma once
// What a room shows of the people in it: a floating name label over each
// other user's head, and the list of everyone on the room's text panel, each
// name in its avatar's colour, under a line saying whether this user is in. Rebuilt every frame while connected; the
// label textures come from the Core's label factory, which caches them by
// their text.
//
// Thread: render thread, GL context current (labels are rendered on demand).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

class Core;
class MultiplayerClient;
namespace StateSync {
class WorldState;
}

class RoomUserLabels {
 public:
  // Nearer than this to the local head a user's label would sit in the
  // viewer's face, unless mirror mode seats everyone apart.
  static constexpr float kLabelDistance = 0.5f;
  // The user list cuts names to this many characters; labels keep them whole.
  static constexpr size_t kListNameLength = 24;

  // The labels of the other users into the Core's geometry renderer and the
  // user list onto the room's text panel.
  static void Update(Core& core);

  // The first line of the room's text panel: "Connected to Velquor
  // Server:" above the user list once the room gave this user a slot,
  // "Waiting for Velquor Server..." while connected without one (a room
  // that refuses a join answers with silence), "Recording..." while a
  // narration records; empty otherwise.
  static std::string ConnectionLine(const MultiplayerClient& client);
  // "<b>name</b>", and "<n>affiliation" below it when there is one.
  static std::string LabelText(const std::string& name, const std::string& affiliation);
  // One line of the user list: the name in the ARGB colour, written as
  // eight lowercase hexadecimal digits red, green, blue, alpha.
  static std::string UserListLine(uint32_t argb, const std::string& name);
  static bool ShowsLabel(const glm::vec3& otherHead, const glm::vec3& localHead, bool mirrorMode);

 private:
  static void DrawLabels(Core& core, const MultiplayerClient& client, const StateSync::WorldState& world,
                         const std::vector<std::string>& names);
  static void PushUserList(Core& core, const MultiplayerClient& client, const StateSync::WorldState& world,
                           const std::vector<std::string>& names);
  static void DrawLabel(Core& core, const std::string& text, const glm::vec3& head);
};
