#pragma once
// DrawingToolLogic: the drawing tool's logic, free-hand painting in the
// current project. Holding the trigger lays a stroke of brush nodes at the
// controller tip, one whenever the tip has moved more than
// kNodeSpacingMetres in the world since the last, each handed to the
// multiplayer client at once; releasing it (or an update that sees it up)
// commits the stroke to the project's DrawingManager. Holding the grip
// turns the brush into the eraser (colour index 7): every stroke of the
// current user that a node of lies within the brush width of the tip is
// erased. The touchpad dial sets the brush width, (step + 1) x 0.005 m;
// the radial menu swaps plane and cube brushes (item 0), clears (item 1)
// and undoes and redoes (items 2 and 3), or, in shared mode, steps to the
// previous and next colour. The brush cursor shows the brush at the tip.
//
// Shared mode: connected to a room, or while a narration is recorded. Only
// then do eraser positions go to the room; drawn nodes always do.
//
// Colour and brush type are the DrawingManager's, per hand: this tool's
// hand is the tool's hand flag. Node widths are in project units (the
// world width over the project's scale), so strokes keep their world size
// when drawn; positions and normals are in project coordinates.
//
// Without a current project only the trigger press is taken (it starts a
// stroke that waits for a project), the callbacks and the update do
// nothing and the stroke in progress stays until a later commit.
//
// Thread: render thread only; the narration recorder reads the stroke in
// progress by copy on the same thread.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/drawings/drawingnodes.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/toolcomponent.h"

class DrawingManager;
class VoxelProject;

class DrawingToolLogic : public ToolComponent {
 public:
  static constexpr float kNodeSpacingMetres = 0.0025f;
  static constexpr int kWidthSteps = 20;
  static constexpr float kWidthPerStep = 0.005f;
  static constexpr float kStartWidth = 0.02f;
  static constexpr float kCubeCursorScale = 0.57735056f;
  static constexpr int kPlaneBrush = 0;
  static constexpr int kCubeBrush = 1;
  static constexpr int kLastBrushColor = 6;

  static int TypeId();

  explicit DrawingToolLogic(Tool* tool) : ToolComponent(tool) {}

  // Trigger and grip presses and releases, and the dial's touch, are
  // consumed; other buttons are not.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // The width dial (the element is not read). The radial menu is set up
  // after this component: its items are filled by the first update.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

  // The radial menu's actions, on the current project's manager for this
  // tool's hand; nothing without a current project. Next Color goes on to
  // the eraser after the last colour and from it back to 0; Prev Color
  // goes from 0 (and from the eraser) to the last colour.
  void Undo();
  void Redo();
  void Clear();
  void SwapBrush();
  void NextColor();
  void PrevColor();

  // A copy of the nodes laid since the trigger was pressed.
  DrawingNodes::Stroke GetCurrentStroke() const { return m_currentStroke; }
  uint16_t GetStrokeCounter() const { return m_strokeCounter; }
  float GetBrushWidth() const { return m_brushWidth; }
  float GetCursorSize() const { return m_cursorSize; }
  int GetShownBrushType() const { return m_shownBrushType; }
  bool IsDrawing() const { return m_drawing; }
  const TouchpadDial& GetWidthDial() const { return m_widthDial; }

 private:
  enum Icon { kPreviousIcon, kNextIcon, kClearIcon, kPlaneIcon, kCubeIcon, kIconCount };

  bool Hand() const;
  DrawingManager* CurrentManager() const;
  bool IsSharedMode() const;
  void FillFixedRadialItems();
  void FillSwapItem(int brushType);
  void FillUndoRedoItems();
  void UpdateWidth();
  void EndEraserWithGripUp(DrawingManager& manager) const;
  static glm::vec3 NodeNormal(const VoxelProject& project, const glm::mat4& controllerWorld);
  void EraseTouchedStrokes(DrawingManager& manager, const VoxelProject& project, const glm::vec3& normal);
  void LayNode(DrawingManager& manager, const VoxelProject& project, const glm::vec3& normal);
  void BatchCurrentStroke(DrawingManager& manager, const VoxelProject& project) const;
  void DrawCursor(const DrawingManager& manager, const glm::mat4& controllerWorld) const;
  void CommitStroke(DrawingManager& manager);
  static float ProjectScale(const VoxelProject& project);

  NQ::TexturePtr m_icons[kIconCount];
  glm::vec3 m_lastPoint{0.0f};
  DrawingNodes::Stroke m_currentStroke;
  uint16_t m_strokeCounter = 0;
  TouchpadDial m_widthDial;
  int m_lastStep = 0;
  int m_previousStep = 0;
  float m_brushWidth = kStartWidth;
  float m_cursorSize = kStartWidth;
  int m_shownBrushType = kPlaneBrush;
  bool m_drawing = false;
  bool m_radialPending = true;
  bool m_sharedItems = false;
};
