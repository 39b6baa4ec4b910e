#pragma once
// The projects the shared world state names (the room's, or a replayed
// narration's) and whether the opened ones are they. The frame's update
// opens what they name (vqApplication::FollowSharedProjects); a video asks
// whether that is still to come before it films a frame.
//
// Thread: render thread.
#include <string>

class BaseProject;
class Core;

struct SharedProjectNames {
  // Empty: the scene names none; "\n": it names no project.
  std::string main;
  std::string attached;
};

// The names as the local library knows them: a playing presentation names
// its projects as its author's library did, and the file's hash gives the
// local name.
SharedProjectNames ReadSharedProjectNames(const Core& core);
// Whether the frame's update follows the shared projects now: remote state
// came in while the user is in a room or a narration is shown (played or
// paused); while a video is pending or captured, only while a narration
// plays. A restored card or a peer's look leaves the opened ones alone.
bool IsFollowingSharedProjects(const Core& core, bool capturePending);
// `shared` names another project than `open` holds.
bool IsSharedProjectChanged(const std::string& shared, const BaseProject* open);
// The main or the attached project named differs from the one open.
bool AreSharedProjectsChanged(const Core& core, const SharedProjectNames& names);
// In a room, each open project that `shown` (the names the room gave when
// the projects were last followed; empty before the first time) does not
// name keeps the room's items when it closes: it never was the room's
// project (it was open when the user joined), and the items the room holds
// are those of the project it shows. A project the room showed empties them.
void KeepRoomItemsOfUnsharedProjects(Core& core, const SharedProjectNames& shown);
