/*
 * Turns the geometry a user queues into text for the room and turns other users' texts back into
 * queued geometry. AppendGroup writes the renderer's pending vertices and a tag to m_text, and
 * SendUserGeometry hands that text over and starts afresh. In the other direction
 * ReceiveUserGeometry picks the slots to show, and ParseUserGeometry and ReplayGroup repeat their
 * vertices and End calls on the local renderer. Replay calls the renderer directly, so replayed
 * geometry is not added to m_text.
 */
#include "geometryrenderer/usergeometry/usergeometrysync.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometryroom.h"
#include "nqframework/nqbase/nqlog.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

constexpr size_t kSlotCount = 32;
constexpr size_t kEntryFields = 8;

// Every piece between separators, empty ones included.
std::vector<std::string> SplitAll(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Whole-field conversions; false for anything but a finite number.
bool ParseFloat(const std::string& field, float& value) {
  char* end = nullptr;
  // strtof reports overflow through errno but does not reset it. The end pointer rejects trailing
  // text such as "1.5x", and isfinite rejects "inf" and "nan", which strtof accepts.
  errno = 0;
  value = std::strtof(field.c_str(), &end);
  return !field.empty() && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool ParseInt(const std::string& field, int& value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(field.c_str(), &end, 10);
  // long may be wider than int, so the range is checked before the cast.
  if (field.empty() || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

// Expects eight fields, which the caller has checked. On failure the outputs may be partly written
// and must not be used.
bool ParseEntry(const std::vector<std::string>& fields, glm::vec3& position, float& size, glm::ivec4& color) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!ParseFloat(fields[axis], position[axis])) return false;
  }
  if (!ParseFloat(fields[3], size)) return false;
  for (int channel = 0; channel < 4; ++channel) {
    if (!ParseInt(fields[4 + channel], color[channel])) return false;
  }
  return true;
}

void EndByTag(GeometryRenderer& renderer, const std::string& tag) {
  if (tag == "p") {
    renderer.EndPoints();
  } else if (tag == "l") {
    renderer.EndLines();
  } else if (tag == "c") {
    renderer.EndCylinders();
  } else if (tag == "s") {
    renderer.EndSpheres();
  }
}

}  // namespace

GeometryRenderer* UserGeometrySync::Renderer() const {
  return m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
}

// Must run before the renderer ends the group, while its vertices are pending. A red vertex at (1,
// 2, 3) of size 0.5 followed by tag "l" gives "1.000,2.000,3.000,0.500,255,0,0,255;l:".
void UserGeometrySync::AppendGroup(const char* tag) {
  if (const GeometryRenderer* renderer = Renderer()) {
    const std::vector<GeometryVertex>& vertices = renderer->GetVertices();
    char entry[160];
    for (size_t i = renderer->GetFirstPendingVertex(); i < vertices.size(); ++i) {
      const GeometryVertex& v = vertices[i];
      std::snprintf(entry, sizeof(entry), "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d;", v.position.x, v.position.y,
                    v.position.z, v.size, v.color[0], v.color[1], v.color[2], v.color[3]);
      m_text += entry;
    }
  }
  m_text += tag;
  m_text += ':';
}

void UserGeometrySync::SendUserGeometry() {
  if (m_room != nullptr) {
    const int32_t state = m_room->GetClientState();
    if (state == UserGeometryRoom::kClientInRoom || state == UserGeometryRoom::kClientRecording) {
      m_room->UpdateUserGeometry(m_text);
    }
  }
  // Cleared even when nothing was sent, so text does not pile up outside a room.
  m_text.clear();
}

void UserGeometrySync::ReceiveUserGeometry() {
  if (m_room == nullptr || m_core == nullptr || m_core->GetWorldState() == nullptr) return;
  const int32_t client = m_room->GetClientState();
  const int32_t narration = m_room->GetNarrationState();
  const bool inRoom = client == UserGeometryRoom::kClientInRoom || client == UserGeometryRoom::kClientPaused;
  const bool narrating =
      narration == UserGeometryRoom::kNarrationPlaying || narration == UserGeometryRoom::kNarrationPaused;
  if (!inRoom && !narrating) return;
  const uint32_t ownSlot = m_room->GetUserId();
  const uint32_t occupied = m_room->GetClientSlots();
  std::vector<std::string> texts(kSlotCount);
  m_core->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::UserGeometry, texts);
  for (size_t slot = 0; slot < std::min(texts.size(), kSlotCount); ++slot) {
    // Slot 0 is replayed during narration even if it is this user's own or unoccupied. Otherwise,
    // with own slot 2 and occupied bits 0111, slots 0 and 1 are replayed.
    const bool narrated = narrating && slot == 0;
    const bool peer = slot != ownSlot && (occupied >> slot & 1u) != 0;
    if (narrated || peer) ParseUserGeometry(texts[slot]);
  }
}

void UserGeometrySync::ParseUserGeometry(const std::string& text) {
  GeometryRenderer* renderer = Renderer();
  if (renderer == nullptr || text.empty()) return;
  // One budget spans all groups of a text, so splitting vertices into more groups does not raise
  // the limit.
  uint32_t budget = kMaxVerticesPerText;
  for (const std::string& group : SplitAll(text, ':')) ReplayGroup(*renderer, group, budget);
}

void UserGeometrySync::ReplayGroup(GeometryRenderer& renderer, const std::string& group, uint32_t& budget) {
  const std::vector<std::string> pieces = SplitAll(group, ';');
  // The last piece is the tag, not a vertex. The empty group after the text's final ':' has only
  // an empty piece and ends nothing.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::vector<std::string> fields = SplitAll(pieces[i], ',');
    if (fields.size() != kEntryFields) {
      LOG_ERROR("Bad vertex while parsing user geometry string.");
      break;
    }
    glm::vec3 position;
    float size = 0.0f;
    glm::ivec4 color;
    // A bad value drops just this vertex, whereas a wrong field count above gives up the rest of
    // the group.
    if (budget == 0 || !ParseEntry(fields, position, size, color)) continue;
    renderer.AddVertex(position, size, color);
    --budget;
  }
  // Reached after a break too, so vertices already added are still closed under the group's tag.
  EndByTag(renderer, pieces.back());
}
