#pragma once
// Helpers the VR tools share: lookups of a tool's radial menu and devices
// components, the touchpad dial in its one-dial and two-dial forms with
// the controller-model pose that shows a dial pair, and the key-frame
// queries every tool makes before it draws or edits.
//
// The dial: a finger circling the touchpad turns it (0.4 rad per rad the
// finger turns, a finger within 0.3 of the centre only brakes it); the
// angle is cut into `steps` equal steps, wrapping round or stopping at the
// ends; a step change pulses the controller (0.5 ms) and calls the step
// callback. Without a finger the dial settles in the middle of its step,
// or, with inertia, coasts on. A pair shares one pad between two dials;
// the owner asks for the other dial with the requested index and the
// turned dial follows when the flip animation passes half way.
//
// A dial needs steps >= 1, set by its owner before the first update.
// Thread: render thread only; the dial updates allocate nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqvr/vrcontroller.h"

class BaseProject;
class Core;
class GUIElement;
class DefaultToolDevices;
class RadialMenuComponent;
class Tool;
class VoxelProject;

namespace NQ {
class SceneNode;
class Texture;
}

// The tool's four-item radial menu and its devices component; null for a
// null tool or a tool without one.
RadialMenuComponent* GetRadialMenuComponent(const Tool* tool);
DefaultToolDevices* GetToolDevicesComponent(const Tool* tool);

// What the one-dial and two-dial forms share: the finger on the pad, the
// flip animation and the step callback.
struct TouchpadDialShared {
  // The dial wraps round after a full turn (else it stops at its ends).
  bool wrap = false;
  // Set during an update when the finger turned the dial, by `delta` rad.
  bool moved = false;
  float delta = 0.0f;
  // Set and cleared by the owner from its touch events.
  bool touching = false;
  glm::vec2 lastDirection{1.0f, 0.0f};
  // The dial the finger turns: always 0 for one dial, 0 or 1 for a pair.
  int activeIndex = 0;
  // Its parity drives the flip angle (0 to pi).
  int requestedIndex = 0;
  float flipAngle = 0.0f;
  // Called on every step change; may be empty.
  std::function<void()> stepCallback;
};

struct TouchpadDial : TouchpadDialShared {
  float angle = 0.0f;
  float velocity = 0.0f;
  int steps = 1;
  int currentStep = 0;
  bool inertia = false;
};

struct TouchpadDialPair : TouchpadDialShared {
  float angle[2] = {0.0f, 0.0f};
  float velocity[2] = {0.0f, 0.0f};
  int steps[2] = {1, 1};
  int currentStep[2] = {0, 0};
  bool inertia[2] = {false, false};
};

// The time dials of the frame-stepping tools: `steps` steps a turn,
// wrapping, without inertia, at rest, each step telling the tool's swipe
// control (when it has one).
void SetUpTimeDial(TouchpadDial& dial, Tool* tool, int steps);

// One frame of `seconds`; `controller` carries the pad and may be null
// (the dial integrates but neither reads a finger, pulses nor calls back).
void UpdateTouchpadDial(TouchpadDial& dial, const NQ::VR::IControllerPtr& controller, float seconds);
void UpdateTouchpadDials(TouchpadDialPair& dials, const NQ::VR::IControllerPtr& controller, float seconds);

// The controller-model nodes that show a dial pair: the pad turned by the
// active dial's angle (negated for dial 1) and both it and the arrow
// flipped about x by the flip angle. Null nodes are skipped.
void PoseDialPairModel(const TouchpadDialPair& dials, NQ::SceneNode* trackpad, NQ::SceneNode* arrow);

// Key frames: whether a key-frame capture or a capture of the key-frame
// preview runs, and the re-capture of the world-state key frame covering
// the current time after an edit (only while key frames are active; none
// covering the time re-captures nothing). A null Core, or one without a
// key-frame manager, captures nothing and re-captures nothing.
bool IsKeyFrameCapture(const Core* core);
bool IsKeyFramePreviewCapture(const Core* core);
// Whether the Core's narration player plays a narration back (false for a
// null Core or one without a player).
bool IsNarrationPlayback(const Core* core);
void RecaptureWorldStateKeyFrame(Core* core, bool flag);

// Steps a project `delta` frames from its current one (the tools' frame
// dials): the edited mask blocks are written first, then the frame loads
// and peers are told. A frame outside the series changes nothing (no
// wrap); a null project or a delta of 0 does nothing. The driver keeps no
// copies of mask blocks beside their textures, so there are no outdated
// copies to drop before the save.
void StepFrames(VoxelProject* project, int delta);

// A project whose mesh set holds no surfaces while its mesh manager loads
// none: the surface tools have nothing to work on and show dimmed. False
// without a project or a mesh set.
bool OffersNoSurfaces(const VoxelProject* project);

// A world point in the project's units and back, through its placement
// (unchanged for a project without one), and a length chosen in the world
// (metres) in project units (divided by the project's scale).
glm::vec3 WorldToProjectPoint(const BaseProject& project, const glm::vec3& world);
glm::vec3 ProjectToWorldPoint(const BaseProject& project, const glm::vec3& point);
float WorldLengthInProject(const BaseProject& project, float metres);

// A presenter's slide step from a tool: the podium, where there is one,
// shows its recorder's buttons, then the Core's preview steps forward or
// back. Nothing without a Core.
void StepPresenterSlide(Core* core, bool forward);

// A menu's colour argument: its value when it is a plain decimal from 0 to
// `last`, else -1.
int ParseColorArgument(const std::string& argument, int last);

// Loads `count` icons of the texture manager into `icons` once: nothing
// without a current GL context or when the first is already loaded. Tools
// call it when they first fill their radial menu, not at set-up, so that
// the tools the toolchain makes but nobody uses load nothing.
void LoadToolIcons(const char* const* files, std::shared_ptr<NQ::Texture>* icons, int count);

// A menu's integer argument: its value when the whole text is a decimal
// integer (a leading minus allowed) that fits an int, else nothing.
std::optional<int> ParseMenuInteger(const std::string& argument);
