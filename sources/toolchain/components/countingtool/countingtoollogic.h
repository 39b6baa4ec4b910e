#pragma once
// CountingToolLogic: the counting tool's logic. The trigger places a
// counting point of the scene's colour at the controller tip, recolours a
// point of another colour within reach (with the thumb on the touchpad it
// adds one beside it instead) or, in eraser mode, erases the point within
// reach; holding the trigger in eraser mode for 0.5 s erases one point per
// frame. The grip holds eraser mode (checked again every frame against the
// grip's state). While proofreading the edits go to the proofreading set.
// The touchpad fills the radial menu: show or hide the points and the
// points outside the ROI, or, while proofreading, the next and previous
// region. After an automatic count it asks which result looks better and
// whether to keep the generated points; trigger presses are ignored while
// such a prompt shows unless proofreading runs.
//
// The reach is 0.02 m in the world: 0.02 / the project's scale in project
// units. Everything acts on the Core's current project; without one the
// tool does nothing but keep eraser mode in step with the grip.
//
// Thread: render thread only; the prompt callbacks run later as
// main-thread jobs and look the current project up again.
#include <array>
#include <memory>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class CountingPointManager;
class CountingToolScene;
class VoxelProject;

class CountingToolLogic : public ToolComponent {
 public:
  static constexpr float kPickRadiusMetres = 0.02f;
  static constexpr float kEraseHoldSeconds = 0.5f;
  static constexpr float kCrossHalfLength = 0.01f;
  static constexpr float kCrossSize = 0.001f;
  static constexpr int kCountingMessageMs = 3000;

  static int TypeId();

  explicit CountingToolLogic(Tool* tool);
  ~CountingToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Loads the radial menu's icons (with a GL context); the element is not
  // read.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // The tip's cross and, within reach, a cross on the point the trigger
  // would erase.
  void DrawEraserCursor();
  // A point the size of a counting point in the scene's colour at the tip,
  // or, while this tool's menu shows its Automated tab, a sphere of the
  // automatic counter's kernel.
  void DrawCountingCursor();
  void ShowComparisonPrompt(bool on);
  void ShowSavePrompt(bool on);
  bool IsComparisonPromptShown() const { return m_comparisonPromptShown; }
  bool IsSavePromptShown() const { return m_savePromptShown; }

 private:
  enum Icon { kShowIcon, kHideIcon, kShowOutsideIcon, kHideOutsideIcon, kNextIcon, kPreviousIcon, kIconCount };

  VoxelProject* CurrentProject() const;
  CountingToolScene* CountingScene() const;
  static float PickRadius(const VoxelProject& project);
  static bool IsProofreading(const CountingPointManager& manager);
  void PressTrigger(const NQ::VR::IControllerPtr& controller, VoxelProject& project);
  void EditProofreading(const NQ::VR::IControllerPtr& controller, CountingPointManager& manager,
                        const glm::vec3& position, float radius) const;
  void EditCounting(const NQ::VR::IControllerPtr& controller, CountingPointManager& manager,
                    const glm::vec3& position, float radius) const;
  // One proofreading point within reach of `position` erased, if any.
  static void EraseNearestProofPoint(CountingPointManager& manager, const glm::vec3& position, float radius);
  void FillRadialMenu(CountingPointManager& manager);
  void UpdateEraser(float seconds, CountingPointManager& manager, const VoxelProject& project);
  void UpdateComparisonPrompt(const CountingPointManager& manager);
  void UpdateSavePrompt(const CountingPointManager& manager);
  void CloseRadialMenu() const;

  std::array<NQ::TexturePtr, kIconCount> m_icons;
  bool m_savePromptShown = false;
  bool m_comparisonPromptShown = false;
  float m_eraseHoldTime = 0.0f;
};
