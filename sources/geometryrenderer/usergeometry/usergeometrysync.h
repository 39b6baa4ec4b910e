#pragma once
// UserGeometrySync: shares the glow points, lines and cylinders and the lit
// spheres that this user's tools draw into the Core's geometry renderer
// with the other users of a room, as text, and replays their texts into
// the same renderer every frame.
//
// The text is a sequence of groups "entry;entry;...;tag:". An entry is
// "x,y,z,size,r,g,b,a" (positions in room coordinates and size with three
// decimals, colour bytes as decimal integers); the tag names the End
// operation: "p" points, "l" lines, "c" cylinders, "s" spheres.
//
// Drawing code calls this object's End operation immediately before the
// renderer's End of the same kind, so the pending vertices are recorded
// before the renderer consumes them. A default-constructed sync is a local
// sink: it records tags only and its text is never sent; geometry that
// other state items share (a project's renderers) is drawn with one.
//
// The application update calls SendUserGeometry, then ReceiveUserGeometry,
// once per frame; the Core's renderer is emptied after drawing, so each
// frame replays the current texts anew.
//
// Ownership: Core owns its instance; the Core and the room are borrowed.
// Thread: render thread.
#include <cstdint>
#include <string>

class Core;
class GeometryRenderer;
class UserGeometryRoom;

class UserGeometrySync {
 public:
  // The most vertices one text adds per frame; a peer's text beyond it is
  // cut there, so one slot cannot flood the renderer.
  static constexpr uint32_t kMaxVerticesPerText = 65536;

  UserGeometrySync() = default;
  explicit UserGeometrySync(Core* core) : m_core(core) {}
  UserGeometrySync(const UserGeometrySync&) = delete;
  UserGeometrySync& operator=(const UserGeometrySync&) = delete;

  // The room session; null (the default) while there is none.
  void SetRoom(UserGeometryRoom* room) { m_room = room; }

  void EndPoints() { AppendGroup("p"); }
  void EndLines() { AppendGroup("l"); }
  void EndCylinders() { AppendGroup("c"); }
  void EndSpheres() { AppendGroup("s"); }

  // Hands the text to the room while the client is in a room or
  // recording, then empties it in every case.
  void SendUserGeometry();
  // Replays the occupied slots' texts except this user's own; slot 0 also
  // while a narration plays or is paused.
  void ReceiveUserGeometry();
  // Replays one text into the Core's renderer with the renderer's End
  // operations, so nothing replayed is sent again. Entries without eight
  // fields end their group's reading (logged); entries with a field that
  // is not a finite number are skipped.
  void ParseUserGeometry(const std::string& text);

  const std::string& GetText() const { return m_text; }

 private:
  GeometryRenderer* Renderer() const;
  void AppendGroup(const char* tag);
  void ReplayGroup(GeometryRenderer& renderer, const std::string& group, uint32_t& budget);

  Core* m_core = nullptr;
  UserGeometryRoom* m_room = nullptr;
  std::string m_text;
};
