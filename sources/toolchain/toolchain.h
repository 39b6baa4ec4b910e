#pragma once
// Toolchain: the user's tools on the two hand controllers. It keeps three
// tool slots per hand with one current slot, hears every controller event
// of the current VR back end (as its controller listener), offers each
// event to the current tool of the hand that sent it, switches tools on
// button gestures (a short Grip tap on controllers without an A button,
// the release of A/X on the others; never away from a busy tool,
// Tool::IsBusy) and on requests of the menus, updates the current tools
// every frame, tells the room its hands, tool names,
// hardware type and cut-plane offset, logs usage time per tool pair and
// draws the own and the other participants' tool scenes.
//
// Hands: the right hand is hand 1 (flag true), the left hand 0. The right
// hand's tools come from the tool selector's first-hand map, the left
// hand's from its second-hand map; a slot never holds a tool of the other
// hand or of the participant set. A hand's slots are empty until its
// controller is first reported; then its defaults ("transformTool",
// "CutplaneTool", "None", slot 0 current) go in through the menu state
// machine, once for the toolchain's lifetime, and no slot is empty again.
// Until then the operations that reach a hand's current tool do nothing
// for that hand.
//
// A name the tool selector lacks keeps the current tool and logs
// "Unknown tool: <name>".
//
// Ownership: made with std::make_shared (Init takes a shared pointer to
// itself and throws std::bad_weak_ptr otherwise); owns the tool selector
// and with it every tool; the Core, the usage reporter, the back end
// (weak) and the wrist attachment are borrowed.
//
// Thread: render thread only; nothing is locked.
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "toolchain/toolfactory/toolfactory.h"

class ControllerLabel;
class Core;
class UsageReporter;

namespace NQ {
class Camera;
class VRBackend;
}  // namespace NQ

namespace StateSync {
class WorldState;
}

class Toolchain : public NQ::VR::IControllerListener, public std::enable_shared_from_this<Toolchain> {
 public:
  static constexpr size_t kSlotCount = 3;
  // Grip holds shorter than this switch the tool at release.
  static constexpr float kGripTapSeconds = 0.25f;
  // The pulse of a gesture switch: milliseconds, axis.
  static constexpr float kSwitchPulseMilliseconds = 0.2f;
  // The avatar's seat offset subtracted from the hands in mirror mode.
  static constexpr glm::vec3 kMirrorSeatOffset{0.0f, -0.9f, 1.3f};
  static constexpr const char* kKeyFrameToolDisplayName = "KeyFrame Tool";

  explicit Toolchain(Core* core);
  ~Toolchain() override;
  Toolchain(const Toolchain&) = delete;
  Toolchain& operator=(const Toolchain&) = delete;

  // Loads both tool sets and makes the fake controller the participant
  // "transformTool"s carry. Once, after construction.
  void Init();
  void SetUsageReporter(UsageReporter* reporter) { m_usageReporter = reporter; }
  // The back end the controllers come from, and whether it is a
  // head-mounted one (the VR selector calls it at every switch); the tool
  // scenes are set up again for its controllers. Without a head-mounted
  // back end the frame's update only serves the open menu's handlers.
  void OnBackendSwitched(const std::shared_ptr<NQ::VRBackend>& backend, bool headMounted);
  // The current back end, or null.
  NQ::VRBackend* GetBackend() const { return m_backend.lock().get(); }
  // Whether that back end is a head-mounted one (a headset is in use).
  bool IsHeadMounted() const { return m_headMounted; }

  // Controller listener. Events without a controller, and every event while
  // a key-frame capture runs, are dropped: neither the tools nor the
  // toolchain's own gestures see them.
  void OnPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
               NQ::VR::IController::Button button) override;
  void OnUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                 NQ::VR::IController::Button button) override;
  void OnTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
               NQ::VR::IController::Button button) override;
  void OnUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                 NQ::VR::IController::Button button) override;
  // (devices, left, right): stores the hands, wires them to the virtual
  // display, to the slot tools and to every tool's devices, and fills a
  // hand's slots with its defaults at its first report. The same two
  // controllers again change nothing.
  void SetControllers(std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr left,
                      NQ::VR::IControllerPtr right) override;

  // The tool of that name into the current slot of the right (EquipTool)
  // or left hand; returns it, equipped or not (nothing is equipped without
  // the hand's controller or when it is already current). Tells the room
  // the tool names, the left hand also the hardware type, and
  // "CutplaneTool" the cut-plane angle offset. Replacing the tool shown as
  // "KeyFrame Tool" stops the key frames (SetPlayIntroSequence false). An
  // unknown name returns the current tool.
  std::shared_ptr<Tool> EquipTool(const std::string& name);
  std::shared_ptr<Tool> EquipToolOtherHand(const std::string& name);
  // Makes the slot current and shows its tool on the menu; a slot outside
  // 0-2 is refused (logged). Returns the hand's current tool.
  std::shared_ptr<Tool> SelectToolSlot(bool right, size_t slot);
  // The next slot whose tool is not "None"; tells the room both names.
  std::shared_ptr<Tool> SelectNextTool(bool right);
  // "CutplaneTool", then "transformTool" into each present hand's current
  // slot.
  void RestoreDefaultTools();
  // Only store the slot (modulo 3).
  void SetRightSlotIndex(size_t slot) { m_slot[kRight] = slot % kSlotCount; }
  void SetLeftSlotIndex(size_t slot) { m_slot[kLeft] = slot % kSlotCount; }
  size_t GetRightSlotIndex() const { return m_slot[kRight]; }
  size_t GetLeftSlotIndex() const { return m_slot[kLeft]; }

  // The current tool of the controller's hand; empty for no controller.
  std::shared_ptr<Tool> GetActiveToolForController(const NQ::VR::IControllerPtr& controller) const;
  // The tool in a slot of a hand (empty before the hand's defaults).
  std::shared_ptr<Tool> GetSlotTool(bool right, size_t slot) const;
  // Name of the right (GetToolName) or left hand's current tool; empty
  // without the hand's controller or tool.
  const std::string& GetToolName() const { return CurrentName(kRight); }
  const std::string& GetOtherHandToolName() const { return CurrentName(kLeft); }
  NQ::VR::IControllerPtr GetRightController() const { return m_controller[kRight]; }
  NQ::VR::IControllerPtr GetLeftController() const { return m_controller[kLeft]; }
  NQ::VR::IControllerPtr GetFakeController() const { return m_fakeController; }
  ToolSelector* GetToolSelector() { return &m_toolSelector; }
  ControllerLabel* GetControllerLabel() const { return m_labels.get(); }

  // Display names of the tools no component of which can work now.
  void RebuildToolList();
  std::vector<std::string> GetToolList() const { return m_unavailableTools; }
  // Every local tool's scene is set up again at its next lookup.
  void MarkToolScenesForSetUp();

  // Per frame: components, hands and names to the room, usage time, grip
  // timing (toolchainframe.cpp). In a room the own slot's tool names follow
  // the current tools, once the left hand has its tools the slot's hardware
  // type follows the back end, and without a head-mounted back end the
  // slot's hands stay the identity (no hands), whatever the room held
  // before (a departed participant's items, or nothing sent before joining).
  void Update(float seconds);
  // The wrist pose of the hand "isPrimaryWristHand" names to the
  // wristwatch, and the watch's frame to the flip menu; nothing while that
  // hand has no controller.
  void UpdateWristAttachment();
  // The wrist pose of the wearing hand; false when it has no controller.
  bool GetWristTransform(glm::mat4& wrist) const;

  // The scenes of the own current tools (toolchaindraw.cpp); none while a
  // key-frame capture records a playing narration or its preview is taken.
  void DrawToolScenes(NQ::Camera* camera);
  // The tools other participants (or a playing narration's narrator) hold,
  // at their hands; in mirror mode at their seats.
  void Draw(NQ::Camera* camera);

 private:
  static constexpr size_t kLeft = 0;
  static constexpr size_t kRight = 1;
  using Slots = std::array<std::shared_ptr<Tool>, kSlotCount>;

  static size_t HandOf(const NQ::VR::IControllerPtr& controller);
  const std::string& CurrentName(size_t hand) const;
  std::shared_ptr<Tool> Current(size_t hand) const { return m_slots[hand][m_slot[hand]]; }
  std::string CurrentNameOrEmpty(size_t hand) const;
  // Offers an event to the current tool of its controller's hand; false
  // when the event is dropped.
  bool Route(const NQ::VR::IControllerPtr& controller, const NQ::VR::IControllerPtr& other,
             const Tool::Offer& offer);
  void AfterUnpress(const NQ::VR::IControllerPtr& controller, NQ::VR::IController::Button button);
  void AdvanceByGesture(const NQ::VR::IControllerPtr& controller);
  bool HasAButton() const;
  bool IsCapturingKeyFrames() const;
  // Whether the frame being captured is to show no own tool.
  bool HidesOwnScenes() const;
  std::shared_ptr<Tool> Equip(size_t hand, const std::string& name);
  void SendToolNames() const;
  // The controller kind the room is told: the back end's, or "other"
  // without one.
  uint8_t HardwareType() const;
  // Through the menu state machine when it carries this toolchain, so the
  // tool bars follow; directly otherwise.
  void SetToolThroughMenu(size_t hand, const std::string& name);
  void SetDefaults(size_t hand);
  void WireControllers(std::vector<NQ::VR::IControllerPtr>& devices);
  void UpdateHand(size_t hand, float seconds, glm::mat4& pose);
  void ReportUsage(float seconds) const;
  void ShareHands(glm::mat4 left, glm::mat4 right) const;
  void ResendMissingToolNames() const;
  void ClearHandsInRoom() const;
  void ResendMissingHardwareType() const;
  void LogOnce(const Tool& tool, const char* what);
  void DrawOwnScene(size_t hand, const NQ::Camera& camera);
  // Whose hands Draw places: the participant's slot, whether it is a
  // playing narration's narrator, and the viewer's own slot (-1 outside a
  // room), which mirror mode's seating leaves out.
  struct RemoteHand {
    int user;
    bool narrator;
    int32_t own;
  };
  // One participant's hand onto the fake controller and its tool's scene.
  void DrawRemoteHand(const StateSync::WorldState& world, const RemoteHand& remote, size_t hand,
                      const NQ::Camera& camera);
  // Whether the fake controller, placed at a participant's hand (in mirror
  // mode at its seat), is to be drawn: not in the viewer's own place,
  // unless it is the narrator's or mirror mode seats it.
  bool PlaceFakeController(const StateSync::WorldState& world, const RemoteHand& remote, size_t hand);

  std::array<Slots, 2> m_slots;
  std::array<size_t, 2> m_slot{0, 0};
  std::array<NQ::VR::IControllerPtr, 2> m_controller;
  NQ::VR::IControllerPtr m_fakeController;
  std::vector<std::string> m_unavailableTools;
  std::vector<NQ::VR::IControllerPtr> m_devices;
  NQ::RenderQueue m_renderQueue;
  ToolSelector m_toolSelector;
  Core* m_core;
  // The button labels and icons, drawn for each hand in Update.
  std::unique_ptr<ControllerLabel> m_labels;
  UsageReporter* m_usageReporter = nullptr;
  std::weak_ptr<NQ::VRBackend> m_backend;
  bool m_headMounted = false;
  std::array<bool, 2> m_gripHeld{false, false};
  std::array<float, 2> m_gripTime{0.0f, 0.0f};
  std::array<bool, 2> m_defaultsSet{false, false};
  // Tools already reported for a missing component, by tool and what.
  std::set<std::pair<const Tool*, std::string>> m_reported;
};
