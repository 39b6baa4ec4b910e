#pragma once
// SWCToolLogic: the tracing tool's logic. The trigger, grip and pad of the
// controller holding the tool edit the current project's skeleton
// (SWCManager) in a tracing mode:
// - Idle/Trace: a press in empty space places a node at the tip (or at the
//   assisted target) and chains it to the current node; a press on a node
//   joins the trace there and turns the radius dial to that node's radius
//   (unless the hand's radius is locked); holding the trigger 1 s ends the
//   trace, holding on in Hover moves the node until release.
// - Delete while the grip is held: the trigger deletes every node swept.
// - EditType retypes swept nodes; Sholl picks the origin with a press and
//   sets the radius, in steps of "shollRadiusInterval", while held; the
//   release writes the analysis's table and takes the next frame (1024
//   pixels a side) as its snapshot, both in the Documents.
// - Hidden while the skeleton is hidden; Link and LinkPath trace along the
//   helper graph built from the counting points (swctoollinking.cpp).
// Each mode change rebuilds the tool's radial menu. With the hand's
// "swcCutR"/"swcCutL" on, the volume's cut plane follows the controller.
// With "assistedTracingCh.R"/"L" not 0 the cursor follows the brightest
// structure of that channel ahead of the controller (swctooldraw.cpp).
//
// Radii: the cursor's is in world metres (dial step x 0.003); nodes get
// it in skeleton units (SWCToolGeometry).
//
// Threads: the render thread runs everything but the helper-graph job (a
// jthread owned here, holding the tool mutex for its whole run, which
// makes SetMode keep its request for the job's end) and the path previews
// (pool futures). The destructor stops and joins the job, then waits for
// the previews. Both keep the skeleton they work on alive, should its
// project close meanwhile.
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class SWCManager;
class SWCToolMenuHandler;
class SWCToolScene;
class VoxelProject;
struct SWCToolGeometry;

namespace SWCToolMode {
enum : int { Idle = 0, Hover, Delete, Trace, Move, Hidden, EditType, Sholl, Link, LinkPath };
}  // namespace SWCToolMode

class SWCToolLogic : public ToolComponent {
 public:
  static constexpr float kHoldSeconds = 1.0f;
  static constexpr float kHoverMetres = 0.01f;
  static constexpr float kDialStepsPerMetre = 333.33334f;
  static constexpr int kPatchPixels = 512;
  static constexpr int kPathNotFoundMs = 200;
  static constexpr int kGraphMessageMs = 5000;

  static int TypeId();

  explicit SWCToolLogic(Tool* tool);
  ~SWCToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The patch framebuffer and the icons (with a GL context), then Idle.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // Ignored (kept for the job's end) while the helper-graph job runs.
  void SetMode(int mode);
  int GetMode() const { return m_mode; }
  int GetNodeType() const { return m_nodeType; }
  void SetNodeType(int type) { m_nodeType = type; }
  bool IsGraphComputing() const { return m_graphComputing.load(); }
  // Tracking space to project coordinates.
  glm::mat4 GetControllerPoseInProject(const NQ::VR::IControllerPtr& controller) const;
  // The same with unit axes: the frame of the assisted-tracing patch, so
  // that the patch size is in project units whatever the project's scale.
  glm::mat4 GetPatchFrameInProject(const NQ::VR::IControllerPtr& controller) const;

  // Radial callbacks of manual tracing.
  void FinishSegment();
  void ToggleTraces();
  void ToggleLinkingMode();

  // Linking mode (swctoollinking.cpp). StartHelperGraph copies the
  // counting points and starts the job once until ClearHelperGraph.
  void StartHelperGraph();
  void ClearHelperGraph();
  void ToggleGraph();
  void ToggleDirectLinking();
  void UndoTraceStep();
  void DeleteTrace();
  void AcceptTrace();
  // Blocks until every helper-graph job has ended.
  void WaitForHelperGraph();

  // The per-frame drawing and the assisted estimate (swctooldraw.cpp).
  void Draw(const NQ::VR::IControllerPtr& controller);
  // A read-back patch (512 rows of 512 bytes, row 0 at the tip) becomes
  // the assisted target (project coordinates) and the cursor radius
  // (world metres; not finite when the patch shows no structure).
  void TakePatch(const uint8_t* pixels);
  // One channel of the framebuffer's colour texture as bytes (channel 2
  // green, 3 blue, 4 alpha, any other red) in the shared workspace's
  // buffer, rows of the width rounded up to 4; null when the texture is
  // smaller than the patch. Leaves that texture bound to unit 0's 2-D
  // target.
  static const uint8_t* ReadPatchChannel(const NQ::FBO& framebuffer, int channel);

  int64_t GetCurrentNode() const { return m_currentNode; }
  int64_t GetHoveredNode() const { return m_hoveredNode; }
  int64_t GetPathStartMarker() const { return m_pathStartMarker; }
  const std::vector<int64_t>& GetPathIds() const { return m_pathIds; }
  float GetCursorRadius() const { return m_cursorRadius; }
  glm::vec3 GetAssistedTarget() const { return m_assistedTarget; }
  bool IsPathNotFound() const { return m_pathNotFoundPreview.load() == m_preview.load(); }
  bool IsLinkingModeOn() const { return m_linkingModeOn; }
  // The Sholl label's text of the last frame that drew it.
  const std::string& GetShollLabel() const { return m_shollLabel; }
  // The HUD text when the helper graph is built.
  static std::string GraphMessage(uint64_t connections, int64_t nodes);
  // The id of the first "swcTypes" entry; 0 when it is not a number.
  static int FirstSWCType(const std::string& types);
  // The hand's assisted-tracing channel (0: manual) and patch size.
  int AssistedChannel() const;
  float PatchSize() const;

 private:
  enum Icon {
    kShowIcon, kHideIcon, kNextIcon, kCheckIcon, kDeleteIcon, kUndoIcon, kBlankIcon, kLinkOffIcon, kLinkOnIcon,
    kIconCount
  };
  struct HelperGraphJob {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  VoxelProject* CurrentProject() const;
  SWCManager* CurrentSkeleton() const;
  SWCToolScene* SWCScene() const;
  SWCToolMenuHandler* SWCMenu() const;
  bool IsRightHand() const;

  void PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void PressTraceOrJoin(SWCManager& manager, const glm::vec3& point, float radius);
  void AdoptRadius(SWCManager& manager, const SWCToolGeometry& geometry);
  void UpdateGrip();
  void UpdateVisibility(SWCManager& manager);
  void SearchHover(VoxelProject& project, SWCManager& manager);
  bool IsRealPick(const SWCManager& manager, int64_t id) const;
  void UpdateMode(VoxelProject& project, SWCManager& manager);
  void UpdateShollRadius(VoxelProject& project, SWCManager& manager);
  void DrawShollLabel(VoxelProject& project, int radius);
  void UpdateCutPlane(VoxelProject& project);

  // The radial menu of a mode.
  void FillRadialItems(int mode);
  void SetRadialItem(int item, Icon icon, const std::string& label, std::function<void()> callback);
  void ClearRadialItem(int item);

  // Linking steps (swctoollinking.cpp).
  void PressLink(const NQ::VR::IControllerPtr& controller);
  void ReleaseLinkPath(const NQ::VR::IControllerPtr& controller);
  void RunShollAnalysis(SWCManager& manager, VoxelProject& project);
  void UpdatePathPreview();
  void PreviewPath(SWCManager& manager, const std::vector<int64_t>& ids, bool direct, uint64_t preview);
  // Ends the current preview: one still searching draws no route and says
  // nothing when it ends.
  void EndPreview() { ++m_preview; }
  void ComputeHelperGraph(SWCManager& manager, const std::vector<std::vector<double>>& nodes,
                          const std::weak_ptr<int>& life, const std::shared_ptr<std::atomic<bool>>& done);
  void FinishHelperGraph();

  // Drawing steps (swctooldraw.cpp).
  void DrawHighlights(const SWCToolGeometry& geometry, SWCManager& manager, bool skeletonOnly);
  void DrawCursor(const NQ::VR::IControllerPtr& controller, VoxelProject& project, const SWCToolGeometry& geometry);
  void DrawManualCursor(const NQ::VR::IControllerPtr& controller, const SWCToolGeometry& geometry,
                        const glm::vec3& tip);
  void DrawGraphMessages(const NQ::VR::IControllerPtr& controller, SWCManager& manager);
  void RunAssistedEstimate(VoxelProject& project, const SWCToolGeometry& geometry, const glm::vec3& tip);
  bool RenderPatch(VoxelProject& project, const SWCToolGeometry& geometry, const glm::vec3& tip);
  void ApplyEstimate(const SWCToolGeometry& geometry, const glm::vec3& tip, int column, int row, float pixels);


  int64_t m_currentNode = -1;
  int64_t m_hoveredNode = -1;
  int64_t m_lastHovered = -1;
  int64_t m_pathStartMarker = -1;
  float m_cursorRadius = 0.01f;
  std::vector<int64_t> m_pathIds;
  int m_mode = SWCToolMode::Idle;
  int m_previousMode = SWCToolMode::Idle;
  // A mode asked for while the job ran; -1 for none.
  int m_pendingMode = -1;
  glm::vec3 m_assistedTarget{0.0f};
  bool m_triggerHeld = false;
  float m_triggerHeldTime = 0.0f;
  bool m_dialTouched = false;
  bool m_helperGraphRequested = false;
  std::atomic<bool> m_graphComputing{false};
  // The current preview's number (a new one for each hovered node) and
  // that of the last preview that found no route; a search outlives the
  // hover that asked for it when the hand moves on.
  std::atomic<uint64_t> m_preview{1};
  std::atomic<uint64_t> m_pathNotFoundPreview{0};
  std::atomic<uint64_t> m_connectionsFound{0};
  // The helper nodes the running job was given (the manager's list is the
  // job's while it runs).
  int64_t m_graphNodeCount = 0;
  bool m_linkingModeOn = false;
  int m_nodeType = 0;
  std::string m_shollLabel;
  NQ::FBO m_patchFramebuffer;
  bool m_patchReady = false;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
  std::mutex m_toolMutex;
  // Main-thread jobs the helper-graph job posts run only while it lives.
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
  std::list<std::future<void>> m_previewJobs;
  std::list<HelperGraphJob> m_graphJobs;
};
