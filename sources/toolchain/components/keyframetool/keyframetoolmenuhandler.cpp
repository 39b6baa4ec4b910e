/*
 * Shows the key frames of one track as a timeline menu and turns menu actions into edits of that
 * track. LoadMenu has to run first, because the other methods find their elements by name through
 * the menu it sets. From then on Update runs Refresh, which reads the time and key frames anew
 * from the manager, lets RebuildTimeline replace the markers when something changed, and then sets
 * cursor, controls and labels. Edits run the other way, from OnEvent or a timeline press into the
 * manager and its track. The two hands' menus share the manager's pair of dirty flags: an edit
 * sets both, a rebuild clears only its own.
 */
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <utility>

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/worldstatetrack.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guitimeline.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/keyframetool/keyframerotationbuttons.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"

namespace {

// The track that every per-track call here reads or edits; the key frame numbers and the press
// limit count only its key frames.
constexpr int32_t kKeyFrameMenuUserTrack = 1;
constexpr const char* kKeyFrameMenuTimelineName = "keyframe_timeline";
constexpr const char* kKeyFrameMenuScrollWindowName = "keyframe_timeline_scrollwindow";
constexpr const char* kKeyFrameMenuCursorName = "keyframe_timeline_cursor";
constexpr const char* kKeyFrameMenuZoomSliderName = "keyframe_timeline_zoom_slider";
constexpr const char* kKeyFrameMenuHoldSliderName = "keyframe_hold_slider";
constexpr const char* kKeyFrameMenuCurrentLabelName = "current_keyframe_label";
constexpr const char* kKeyFrameMenuRotationRootName = "360_buttons_root";
constexpr const char* kKeyFrameMenuEventMarkerPrefix = "keyframe_event";
constexpr const char* kKeyFrameMenuRotationMarkerPrefix = "keyframe_rotation";
constexpr const char* kKeyFrameMenuMarkerFont = "Minimum";

// A control of the menu with whether it needs a key frame under the time
// (else any key frame) and its colours.
struct KeyFrameControl {
  const char* name;
  bool needsCurrentFrame;
  const char* activeColour;
  const char* inactiveColour;
};

// RefreshControls walks this table, so a new control that should grey out needs only a row here.
// With key frames on the track but none under the time, the jump, play, export and delete-all rows
// are active, while delete, move and hold are not.
constexpr KeyFrameControl kKeyFrameControls[] = {{"delete_keyframe_button", true, "AccentDark", "InactiveButton"},
                                                 {"move_keyframe_checkbox", true, "AccentSolid", "InactiveLightGray"},
                                                 {"prev_keyframe_button", false, "Button", "InactiveButton"},
                                                 {"next_keyframe_button", false, "Button", "InactiveButton"},
                                                 {kKeyFrameMenuHoldSliderName, true, "AccentDark", "InactiveLightGray"},
                                                 {"delete_all_keyframes_button", false, "AccentDark", "InactiveButton"},
                                                 {"pause_play_button", false, "AccentDark", "InactiveButton"},
                                                 {"export_button", false, "AccentDark", "InactiveButton"}};

// The alpha is forced to 1 so that markers and bands stay opaque even if the menu's colour
// variable is translucent.
glm::vec4 OpaqueColour(const char* variable) {
  glm::vec4 colour = GUILoader::GetInstance().GetColorVariable(variable);
  colour.a = 1.0f;
  return colour;
}

// The cast comes before the division, as integers would truncate to 0: 2500 of 10000 gives 25. An
// empty sequence of length 0 gives 0 instead of dividing by zero.
float PercentOf(int32_t time, int32_t length) {
  return length > 0 ? static_cast<float>(time) / static_cast<float>(length) * 100.0f : 0.0f;
}

std::shared_ptr<NQ::MaterialInstance> MakeSpriteMaterial(const std::string& name, const char* fragment,
                                                         const char* vertex) {
  NQ::Shader* const program = NQ::ShaderManager::GetInstance().GetShader(fragment, vertex, "");
  return NQ::MaterialLibrary::GetInstance().CreateMaterial(name, program)->CreateInstance(name);
}

// The key frame's number counted from 1 in time order; 0 when none starts
// at `start`.
int KeyFrameNumber(const std::map<int32_t, int32_t>& keys, int32_t start) {
  // The map is sorted by start time, so counting entries gives the number: with starts 0, 2000 and
  // 5000, a start of 2000 gives 2. AddMarkers counts the same way, so the current label and the
  // marker labels agree.
  int number = 1;
  for (const auto& key : keys) {
    if (key.first == start) return number;
    ++number;
  }
  return 0;
}

}  // namespace

KeyFrameToolMenuHandler::KeyFrameToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

KeyFrameToolMenuHandler::~KeyFrameToolMenuHandler() = default;

// Asked for anew at each use rather than stored. It is null without a Core, so the entry points
// check it and the private helpers behind them rely on that check.
KeyFrameManager* KeyFrameToolMenuHandler::KeyFrames() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetKeyFrameManager() : nullptr;
}

// May be null when the tool has no such component; callers then act as if move mode were off.
KeyFrameToolLogic* KeyFrameToolMenuHandler::Logic() const { return GetTool()->GetComponent<KeyFrameToolLogic>(); }

// Also serves as the test for a usable menu: it is null before LoadMenu, when the element is
// absent and when it is not a Timeline.
Timeline* KeyFrameToolMenuHandler::FindTimeline() const {
  return GetMenu() != nullptr ? dynamic_cast<Timeline*>(GetMenu()->FindChild(kKeyFrameMenuTimelineName)) : nullptr;
}

// The first entry of a pair belongs to the right tool, the second to the left one.
// ClearMyDirtyFlag has to use the same order.
bool KeyFrameToolMenuHandler::IsMine(bool first, bool second) const { return GetTool()->GetIsRight() ? first : second; }

// Goes by the controller the tool is on, not by the tool's own side as IsMine does, and is false
// without a controller. It selects which zoom setting is used.
bool KeyFrameToolMenuHandler::IsPrimaryHand() const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  return controller && controller->GetIsRightHand();
}

// Both flags are set because each hand can show a menu over the same track. The caller must have
// checked that there is a manager.
void KeyFrameToolMenuHandler::MarkBothMenusDirty() const { KeyFrames()->SetAreMenusDirty(true, true); }

// Reads the pair, clears one entry and writes both back, so the other hand's pending rebuild is
// not lost.
void KeyFrameToolMenuHandler::ClearMyDirtyFlag() const {
  BoolPair dirty = KeyFrames()->GetAreMenusDirty();
  (GetTool()->GetIsRight() ? dirty.first : dirty.second) = false;
  KeyFrames()->SetAreMenusDirty(dirty.first, dirty.second);
}

// In move mode a new time takes the key frame along; otherwise only the time changes and the track
// stays as it is.
void KeyFrameToolMenuHandler::SetTimeOrMove(int32_t time) const {
  const KeyFrameToolLogic* const logic = Logic();
  if (logic != nullptr && logic->GetMoveKeyFrame()) {
    KeyFrames()->SetTimeAndMoveKeyFrame(kKeyFrameMenuUserTrack, time);
  } else {
    KeyFrames()->SetTime(time, false);
  }
}

void KeyFrameToolMenuHandler::LoadRotationTemplate() {
  // The template is kept for the handler's life, so loading the menu again does not read the
  // document again. If loading failed it stays null: the next LoadMenu tries again, and until then
  // AddRotationMarker adds no bands.
  if (m_rotationTemplate) return;
  const std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("RotationKeyframeTemplate.xml");
  if (root != nullptr) m_rotationTemplate = root->RemoveChildByName(kKeyFrameMenuRotationMarkerPrefix);
}

void KeyFrameToolMenuHandler::CreateMaterials() {
  // The event material stands for all three, which are created together, so a menu loaded again
  // reuses them.
  if (m_eventMaterial) return;
  m_eventMaterial = MakeSpriteMaterial("timeline_event", "Sprite.fs", "Sprite.vs");
  m_staticCursor = MakeSpriteMaterial("keyframe_cursor_static", "Sprite.fs", "Sprite.vs");
  m_pulsingCursor = MakeSpriteMaterial("keyframe_cursor_pulsing", "SpritePulsing.fs", "SpritePulsing.vs");
}

std::unique_ptr<GUIElement> KeyFrameToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("KeyFrameToolMenu.xml");
  // The menu is set before the steps below because they look up elements through GetMenu().
  // Ownership still goes to the caller with the returned pointer.
  SetMenu(root.get());
  if (!root) return root;
  LoadRotationTemplate();
  CreateMaterials();
  // The window scrolls freely instead of snapping to items.
  if (auto* const window = dynamic_cast<ScrollWindow*>(root->FindChild(kKeyFrameMenuScrollWindowName)))
    window->SetItemSpacing(FLT_MIN);
  Timeline* const timeline = FindTimeline();
  KeyFrameManager* const keyFrames = KeyFrames();
  // The menu is still returned in these cases, but without zoom, press handling or markers.
  if (!GetTool()->GetController() || timeline == nullptr || keyFrames == nullptr) return root;
  const bool primary = IsPrimaryHand();
  // Passing the stored zoom through SetTimelineZoom writes the same value back and brings slider,
  // timeline and scroll length in line with it.
  SetTimelineZoom(ConfigManager::GetFloatVariable(primary ? "timelineZoomR" : "timelineZoomL"), primary);
  Refresh();
  // The press is handled in the next run of the main-thread jobs, never
  // inside the timeline's own event.
  timeline->SetCallback([this, alive = std::weak_ptr<bool>(m_alive)](int time) {
    // Checked here and again inside the job, since the handler can go between the press and the
    // job's run. The weak pointer has to be tested before anything reached through `this` is
    // touched.
    if (alive.expired()) return;
    TaskManager::GetInstance().RunOnMainThread([this, alive, time] {
      if (!alive.expired()) OnTimelinePressed(time);
    });
  });
  // Forced, because a newly loaded timeline needs its markers even when no dirty flag is set and
  // the time stands still.
  RebuildTimeline(keyFrames->GetTotalTime(), true);
  return root;
}

void KeyFrameToolMenuHandler::Update(float) { Refresh(); }

// Runs every frame and after edits, so everything it shows is derived from the manager again and a
// refused edit corrects itself here.
void KeyFrameToolMenuHandler::Refresh() {
  KeyFrameManager* const keyFrames = KeyFrames();
  Timeline* const timeline = FindTimeline();
  if (keyFrames == nullptr || timeline == nullptr) return;
  const BoolPair dirty = keyFrames->GetAreMenusDirty();
  // A changed time counts as a reason to rebuild because the selection background belongs to the
  // key frame under the time.
  RebuildTimeline(keyFrames->GetTotalTime(),
                  IsMine(dirty.first, dirty.second) || keyFrames->GetTime() != keyFrames->GetLastTime());
  // Comes after RebuildTimeline, which has just given the timeline its current length; before it,
  // the cursor would be placed against the old length.
  MoveCursor(keyFrames->GetTime(), timeline->GetDuration());
  const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack);
  const auto [start, hold] = track->GetKeyFrameTime(keyFrames->GetTime());
  // The track answers -1 for both start and hold when no key frame covers the time.
  const bool onFrame = !(start == -1 && hold == -1);
  const std::map<int32_t, int32_t> keys = track->GetKeyFrameTimes();
  RefreshControls(onFrame, !keys.empty());
  SetMenuCheckBox(GetMenu(), "place_with_controller_checkbox",
                  ConfigManager::GetBoolVariable(KeyFrameToolLogic::kControllerPlacementSetting));
  // A rotation belongs to the segment that leads to a key frame, so the first one cannot have any.
  // Testing onFrame first keeps begin() from being read on an empty map.
  const bool notFirst = onFrame && keys.begin()->first != start;
  RefreshRotationButtons(onFrame, notFirst);
  RefreshCurrentFrame(onFrame, start, hold);
}

void KeyFrameToolMenuHandler::MoveCursor(int32_t time, int32_t length) const {
  if (GUIElement* const cursor = GetMenu()->FindChild(kKeyFrameMenuCursorName))
    cursor->SetAnchor(kAnchorLeft, kUnitPercent, PercentOf(time, length));
}

void KeyFrameToolMenuHandler::RefreshControls(bool onFrame, bool hasFrames) const {
  for (const KeyFrameControl& control : kKeyFrameControls) {
    GUIElement* const element = GetMenu()->FindChild(control.name);
    // A menu document may leave out a control; the others are still refreshed.
    if (element == nullptr) continue;
    const bool active = control.needsCurrentFrame ? onFrame : hasFrames;
    element->SetActive(active);
    element->GetRenderProxy().SetColor(
        GUILoader::GetInstance().GetColorVariable(active ? control.activeColour : control.inactiveColour));
  }
}

void KeyFrameToolMenuHandler::RefreshRotationButtons(bool onFrame, bool notFirst) const {
  // Set before the buttons are looked up, so the manager's rotation handle follows the time even
  // in a menu without these buttons.
  KeyFrames()->SetShowRotationHandle(notFirst);
  GUIElement* const buttons = GetMenu()->FindChild(kKeyFrameMenuRotationRootName);
  if (buttons == nullptr) return;
  buttons->SetActive(notFirst);
  std::string shown;
  const StateSync::WorldState* const world = GetTool()->GetCore()->GetWorldState();
  // The highlighted button is derived from the direction in the world state, not from the last
  // press, so it also follows a jump to another key frame.
  if (notFirst && world != nullptr)
    shown = RotationButtonName(world->GetField<glm::vec3>(StateSync::GlobalStateRecord::RotationDirection));
  const glm::vec4 plain = GUILoader::GetInstance().GetColorVariable(onFrame ? "Button" : "InactiveButton");
  const glm::vec4 chosen = GUILoader::GetInstance().GetColorVariable("AccentDarker");
  buttons->ForEachChild([&](GUIElement* button) {
    button->GetRenderProxy().SetColor(notFirst && button->GetName() == shown ? chosen : plain);
  });
}

void KeyFrameToolMenuHandler::RefreshCurrentFrame(bool onFrame, int32_t start, int32_t hold) const {
  GUIElement* const cursor = GetMenu()->FindChild(kKeyFrameMenuCursorName);
  const std::shared_ptr<NQ::MaterialInstance>& material = onFrame ? m_staticCursor : m_pulsingCursor;
  // This runs every frame, so the material is set only when the cursor moves on to or off a key
  // frame.
  if (cursor != nullptr && material && cursor->GetRenderProxy().GetMaterial() != material)
    cursor->GetRenderProxy().SetMaterial(material);
  if (!onFrame) {
    SetMenuSliderValue(GetMenu(), kKeyFrameMenuHoldSliderName, 0.0f);
    SetMenuLabelText(GetMenu(), kKeyFrameMenuCurrentLabelName, "<b>No Frame</b>");
    return;
  }
  // The hold is stored in milliseconds and the slider works in seconds, so 1500 shows as 1.5.
  // HoldOf converts the other way.
  SetMenuSliderValue(GetMenu(), kKeyFrameMenuHoldSliderName, static_cast<float>(hold) * 0.001f);
  const int number = KeyFrameNumber(KeyFrames()->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->GetKeyFrameTimes(), start);
  // If the start is not among the track's key frames the number is 0 and the label keeps its text.
  if (number > 0)
    SetMenuLabelText(GetMenu(), kKeyFrameMenuCurrentLabelName, "<b>Frame " + std::to_string(number) + "</b>");
}

void KeyFrameToolMenuHandler::RebuildTimeline(int32_t totalTime, bool force) {
  KeyFrameManager* const keyFrames = KeyFrames();
  Timeline* const timeline = FindTimeline();
  if (keyFrames == nullptr || timeline == nullptr) return;
  const BoolPair dirty = keyFrames->GetAreMenusDirty();
  // New ticks count as a reason even without an edit. The flag is taken back below, or the markers
  // would be rebuilt every frame.
  if (timeline->GetTicksRebuilt() || IsMine(dirty.first, dirty.second) || force) {
    // The old markers go first, since the new ones reuse names made from the same times and would
    // otherwise pile up.
    RemoveMarkers(*timeline);
    AddMarkers(*timeline);
    ClearMyDirtyFlag();
    timeline->SetTicksRebuilt(false);
    const KeyFrameToolLogic* const logic = Logic();
    // The move checkbox and the state labels are set only in a rebuild, so code that changes move
    // mode, playing or capturing has to mark the menus dirty for the change to show.
    SetMenuCheckBox(GetMenu(), "move_keyframe_checkbox", logic != nullptr && logic->GetMoveKeyFrame());
    ShowStateLabels();
  }
  // Set even without a rebuild. The markers do not depend on it, as they take their length from
  // the manager.
  timeline->SetDuration(totalTime);
}

// The labels name what the next press does, not the present state: while capturing, the export
// button reads "Cancel export".
void KeyFrameToolMenuHandler::ShowStateLabels() const {
  const KeyFrameManager* const keyFrames = KeyFrames();
  SetMenuLabelText(GetMenu(), "capture_button_label", keyFrames->GetIsCapturing() ? "Cancel export" : "Export video");
  SetMenuLabelText(GetMenu(), "pause_play_button_label",
                   keyFrames->GetPlayKeyFrameSequence() ? "Pause key frames" : "Preview key frames");
}

void KeyFrameToolMenuHandler::RemoveMarkers(Timeline& timeline) const {
  timeline.ForEachChild([&timeline](GUIElement* child) {
    // Matching by name part also catches the selection background, whose name extends its
    // marker's, while a marker's label goes with the marker. Other children of the timeline must
    // not contain either prefix in their names.
    const std::string& name = child->GetName();
    if (name.find(kKeyFrameMenuEventMarkerPrefix) != std::string::npos ||
        name.find(kKeyFrameMenuRotationMarkerPrefix) != std::string::npos)
      timeline.RemoveChild(child);
  });
}

void KeyFrameToolMenuHandler::AddMarkers(Timeline& timeline) const {
  const KeyFrameManager* const keyFrames = KeyFrames();
  const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack);
  const std::map<int32_t, int32_t> keys = track->GetKeyFrameTimes();
  // Only a world-state track can tell which key frames carry a rotation; for another kind of track
  // the bands are left out and the markers still appear.
  if (const auto* const states = dynamic_cast<const WorldStateTrack*>(track.get())) {
    // `previous` trails one entry behind `key`, and the first key frame is skipped as it has
    // nothing before it. With key frames at 0 (hold 500) and 3000, a rotation at 3000 gives a band
    // from 500, where the first hold ends, to 3000.
    for (auto previous = keys.begin(), key = keys.begin(); key != keys.end(); previous = key++) {
      if (key != keys.begin() && states->IsRotationKeyFrame(key->first))
        AddRotationMarker(timeline, previous->first + previous->second, key->first);
    }
  }
  // Off a key frame this is the pair of -1 values, which equals no entry, so no marker is
  // selected.
  const std::pair<int32_t, int32_t> current = track->GetKeyFrameTime(keyFrames->GetTime());
  int number = 1;
  for (const auto& [time, hold] : keys) {
    AddKeyFrameMarker(timeline, time, hold, current == std::pair(time, hold), number);
    ++number;
  }
}

void KeyFrameToolMenuHandler::AddKeyFrameMarker(Timeline& timeline, int32_t time, int32_t hold, bool selected,
                                                int number) const {
  // Positions and widths are percentages of this length: in a sequence of 10000, a key frame at
  // 2000 with hold 1000 starts at 20 percent and is 10 wide.
  const int32_t length = KeyFrames()->GetTotalTime();
  const std::string name = std::string(kKeyFrameMenuEventMarkerPrefix) + "_" + std::to_string(time);
  NQ::RenderProxy proxy;
  auto quad = std::make_shared<NQ::GeneratedMesh>();
  quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  proxy.SetMesh(std::move(quad));
  proxy.SetMaterial(m_eventMaterial);
  proxy.SetColor(OpaqueColour(number % 2 == 1 ? "AccentSolid" : "AccentBrightSolid"));

  auto marker = std::make_unique<GUIElement>();
  marker->SetRenderProxy(proxy);
  // A hold of 0 would give a marker without width, so it gets a fixed size in points that does not
  // shrink as the sequence grows.
  if (hold != 0) {
    marker->AddAnchor(kAnchorWidth, kUnitPercent, PercentOf(hold, length));
  } else {
    marker->AddAnchor(kAnchorWidth, kUnitPoints, 5.0f);
  }
  marker->AddAnchor(kAnchorHeight, kUnitPercent, 40.0f);
  marker->AddAnchor(kAnchorTop, kUnitPercent, 30.0f);
  marker->AddAnchor(kAnchorLeft, kUnitPercent, PercentOf(time, length));
  marker->SetName(name);

  auto label = std::make_unique<Label>();
  label->SetText(" F" + std::to_string(number) + " ");
  // The font index is asked for only once the text engine is up; until then the label keeps its
  // default font.
  if (TextEngine::GetInstance().IsInitialised())
    label->SetFontIndex(TextEngine::GetInstance().GetFontIndex(kKeyFrameMenuMarkerFont));
  label->SetFlags(Label::kBottom);
  label->AddAnchor(kAnchorLeft, kUnitPoints, -10.0f);
  label->AddAnchor(kAnchorBottom, kUnitPercent, -45.0f);
  label->AddAnchor(kAnchorWidth, kUnitAbsolute, 0.0f);
  label->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.0f);
  label->SetName(name + "_label");
  marker->AddChild(std::move(label));

  // The background is a slightly larger quad, added to the timeline before its marker. A marker
  // from 20 to 30 percent gets one from 19.75 to 30.25, and vertically 28 to 72 percent stands
  // around 30 to 70.
  if (selected) {
    auto background = std::make_unique<GUIElement>();
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable("ContrastAccent"));
    background->SetRenderProxy(proxy);
    if (hold != 0) {
      background->AddAnchor(kAnchorWidth, kUnitPercent, PercentOf(hold, length) + 0.5f);
    } else {
      background->AddAnchor(kAnchorWidth, kUnitPoints, 10.0f);
    }
    background->AddAnchor(kAnchorHeight, kUnitPercent, 44.0f);
    background->AddAnchor(kAnchorTop, kUnitPercent, 28.0f);
    background->AddAnchor(kAnchorLeft, kUnitPercent, PercentOf(time, length) - 0.25f);
    background->SetName(name + "_background");
    timeline.AddChild(std::move(background));
  }
  timeline.AddChild(std::move(marker));
}

void KeyFrameToolMenuHandler::AddRotationMarker(Timeline& timeline, int32_t from, int32_t to) const {
  if (!m_rotationTemplate) return;
  const int32_t length = KeyFrames()->GetTotalTime();
  // Each band is a copy, so the template stays available for the next one. In a sequence of 10000,
  // a band from 500 to 3000 starts at 5 percent and is 25 wide.
  std::unique_ptr<GUIElement> band = m_rotationTemplate->Clone();
  band->SetName(std::string(kKeyFrameMenuRotationMarkerPrefix) + "_" + std::to_string(from));
  band->GetRenderProxy().SetColor(OpaqueColour("ContrastAccent"));
  band->SetAnchor(kAnchorLeft, kUnitPercent, PercentOf(from, length));
  band->SetAnchor(kAnchorWidth, kUnitPercent, PercentOf(to - from, length));
  timeline.AddChild(std::move(band));
}

void KeyFrameToolMenuHandler::SetTimelineZoom(float zoom, bool primary) {
  // The setting is written before the timeline is looked up, so the zoom is kept for this hand
  // even when there is no timeline to apply it to.
  ConfigManager::SetFloatVariable(primary ? "timelineZoomR" : "timelineZoomL", zoom);
  SetMenuSliderValue(GetMenu(), kKeyFrameMenuZoomSliderName, zoom);
  Timeline* const timeline = FindTimeline();
  if (timeline == nullptr) return;
  timeline->SetZoom(zoom);
  if (auto* const window = dynamic_cast<ScrollWindow*>(GetMenu()->FindChild(kKeyFrameMenuScrollWindowName)))
    window->SetInternalLength(zoom * timeline->GetBaseWidth());
}

int32_t KeyFrameToolMenuHandler::PressedTime(int32_t time, int32_t lastKeyTime) {
  // With the last key frame at 5000, a press at 12345 gives 12300, and one at 250099 is held at
  // 105000. The limit keeps a press from stretching the sequence without bound.
  return std::min(time - time % kTimeStepMs, lastKeyTime + kPressLimitMs);
}

void KeyFrameToolMenuHandler::OnTimelinePressed(int32_t time) {
  KeyFrameManager* const keyFrames = KeyFrames();
  // The press arrives through a later job, so the manager is checked again here.
  if (keyFrames == nullptr) return;
  const std::map<int32_t, int32_t> keys = keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->GetKeyFrameTimes();
  // The limit is worked out before the move, so when the last key frame is itself dragged, it
  // counts from that key frame's old time.
  SetTimeOrMove(PressedTime(time, keys.empty() ? 0 : keys.rbegin()->first));
  Refresh();
}

int32_t KeyFrameToolMenuHandler::HoldOf(float seconds) {
  // The cast drops fractions of a millisecond and the remainder drops the part step, so 1.27
  // seconds becomes 1270 and then 1200.
  const auto milliseconds = static_cast<int32_t>(seconds * 1000.0f);
  return milliseconds - milliseconds % kTimeStepMs;
}

void KeyFrameToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // The action methods below use the manager without checking it again and depend on this test.
  if (!GetTool()->GetController() || KeyFrames() == nullptr) return;
  const std::string& action = event.action;
  if (action == "keyframe_timeline_zoom") {
    SetTimelineZoom(event.value, IsPrimaryHand());
  } else if (action == "keyframe_hold") {
    ChangeHold(event.value);
  } else if (action == "keyframe_pause_play") {
    TogglePlaying();
  } else if (action == "jump_next" || action == "jump_previous") {
    KeyFrames()->JumpTimeToKeyFrame(kKeyFrameMenuUserTrack, action == "jump_next");
    Refresh();
  } else if (action == "move_keyframe") {
    // Marked dirty because the checkbox is redrawn only by a rebuild.
    if (KeyFrameToolLogic* const logic = Logic()) logic->SetMoveKeyFrame(event.state);
    MarkBothMenusDirty();
  } else if (action == "delete_keyframe") {
    // The action may capture plain `this`, because AskToDelete runs it only while the handler
    // exists.
    AskToDelete("Delete selected key frame?", "The selected frame will be permanently deleted.",
                [this] { DeleteCurrentKeyFrame(); });
  } else if (action == "delete_all_keyframes") {
    if (GetTool()->GetCore()->GetProject() != nullptr)
      AskToDelete("Delete all key frames?", "All frames will be permanently deleted.",
                  [this] { DeleteAllKeyFrames(); });
  } else if (action == "360") {
    SetRotation(event.argument, event.state);
  } else if (action == "keyframe_capture") {
    ExportOrCancel();
  } else if (action == "use_controller") {
    // Only the setting is written; the next Refresh reads it back into the checkbox.
    ConfigManager::SetBoolVariable(KeyFrameToolLogic::kControllerPlacementSetting, event.state);
  }
}

void KeyFrameToolMenuHandler::ChangeHold(float seconds) {
  SetMenuSliderValue(GetMenu(), kKeyFrameMenuHoldSliderName, seconds);
  KeyFrameManager* const keyFrames = KeyFrames();
  const auto [start, hold] = keyFrames->GetKeyFrameTime(kKeyFrameMenuUserTrack);
  if (start == -1 && hold == -1) return;
  // The time goes to the start first, because a shorter hold could leave it outside the key frame:
  // at 2800 in a key frame at 2000 with hold 1000, a new hold of 500 would end at 2500.
  keyFrames->SetTime(start, false);
  // The same start is passed twice, so only the hold changes.
  keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->MoveKeyFrame(start, start, HoldOf(seconds));
  MarkBothMenusDirty();
}

void KeyFrameToolMenuHandler::TogglePlaying() {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->GetKeyFrameTimes().empty()) return;
  // Move mode ends before playing starts, as the running time would otherwise drag the key frame
  // along.
  if (KeyFrameToolLogic* const logic = Logic()) logic->SetMoveKeyFrame(false);
  keyFrames->SetPlayKeyFrameSequence(!keyFrames->GetPlayKeyFrameSequence());
  MarkBothMenusDirty();
}

void KeyFrameToolMenuHandler::AskToDelete(const std::string& title, const std::string& message,
                                          std::function<void()> action) const {
  MenuStateMachine* const menus = GetTool()->GetCore()->GetMenuStateMachine();
  // Without a way to ask, nothing is deleted.
  if (menus == nullptr) return;
  // The prompt can outlive the handler, so the choice holds a weak pointer and does nothing once
  // the handler is gone.
  const auto remove = [alive = std::weak_ptr<bool>(m_alive), action = std::move(action)] {
    if (!alive.expired()) action();
  };
  // "Cancel" only closes the prompt; the third option stays hidden.
  const auto cancel = [] {};
  // The callbacks follow the order of the button texts: `cancel` belongs to "Cancel" and `remove`
  // to "Delete".
  menus->ShowPrompt(message, title, "Cancel", "Delete", "", cancel, remove, nullptr, nullptr);
}

void KeyFrameToolMenuHandler::DeleteCurrentKeyFrame() {
  KeyFrameManager* const keyFrames = KeyFrames();
  keyFrames->DeleteCurrentKeyFrame(kKeyFrameMenuUserTrack);
  // The deletion leaves the time without its key frame, so it jumps back towards the previous one,
  // ready for the next action.
  keyFrames->JumpTimeToKeyFrame(kKeyFrameMenuUserTrack, false);
  MarkBothMenusDirty();
  Refresh();
}

void KeyFrameToolMenuHandler::DeleteAllKeyFrames() {
  KeyFrameManager* const keyFrames = KeyFrames();
  keyFrames->DeleteAllKeyFrames();
  // The total time is read after the deletion, so the timeline gets the length that remains.
  RebuildTimeline(keyFrames->GetTotalTime(), true);
  Refresh();
}

// An argument that names no axis keeps the stored direction (and still
// sets the count).
void KeyFrameToolMenuHandler::SetRotation(const std::string& argument, bool checked) {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient()) {
    client->UpdateRotationCount(checked ? 1 : 0);
    // Unchecking clears the direction along with the count, so no button stays highlighted for a
    // turn that is off.
    if (!checked) {
      client->UpdateRotationDirection(glm::vec3(0.0f));
    } else if (argument.empty()) {
      client->UpdateRotationDirection(keyFrames->GetRotationDirection());
    } else if (const std::optional<glm::vec3> direction = RotationButtonDirection(argument)) {
      client->UpdateRotationDirection(*direction);
    }
  }
  // Recorded last, so that the key frame takes in the rotation set above. The 0 does not clear an
  // existing hold: inside a key frame's interval the track keeps its time and hold.
  keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->AddKeyFrame(keyFrames->GetTime(), 0, false);
  MarkBothMenusDirty();
  Refresh();
}

void KeyFrameToolMenuHandler::ExportOrCancel() const {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (keyFrames->GetKeyFrameTrack(kKeyFrameMenuUserTrack)->GetKeyFrameTimes().empty()) return;
  Core* const core = GetTool()->GetCore();
  if (keyFrames->GetIsCapturing()) {
    // The receiver is detached before the capturing flag drops, so the cancelled export gets no
    // further pictures.
    if (CaptureManager* const capture = core->GetCaptureManager()) capture->SetReciever(nullptr);
    keyFrames->SetIsCapturing(false);
    RoomManager* const room = core->GetRoom();
    // Closed only if it is there, as a cancel can come when no progress bar is shown.
    if (room != nullptr && room->HasProgressBar()) room->CloseProgressBar();
  } else {
    keyFrames->RecordMP4();
  }
  MarkBothMenusDirty();
}
