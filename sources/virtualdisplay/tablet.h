#pragma once
// Tablet: the hand-held panel of the VR scene. The model
// "models/Tablet/Tablet.bdae" shows, on its node "Screen", the GUI
// "TabletMenu.xml" rendered off screen, with three tabs: "Histogram" (the
// current project's channel histogram, average intensities and porosity),
// "Colocalization" (the colocalised share of two chosen channels) and
// "Whiteboard" (a surface the controllers' pointers paint on, shared with
// the room and mirrored on the room's TV). The tablet is also a grab-able
// box of the object scene, and the model follows the box.
//
// Core makes one and calls Init ((780, 520), (72, 72)) with a GL context
// current; the application calls Update each frame, PreDrawGUI in the GUI
// pass and NonGUIDraw per eye. Every GUI action is ignored while no project
// is open.
//
// Whiteboard: strokes are segments between consecutive pointer positions
// of one controller, from CursorDown to CursorUp, painted by the compute
// shader "Whiteboard.cs" into the first texture of the layout's element
// "Whiteboard". In a connected room a stroke is only sent; the room's
// strokes come back through the world state and are painted in Update.
// Strokes live only in the texture: no undo, nothing saved.
//
// Thread: render thread only. Core must outlive the tablet.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "virtualdisplay/menuviewintersection.h"

class Core;
class GUIElement;
class InteractiveBox;
class VoxelProject;
namespace NQ {
class FBO;
class GeneratedMesh;
class SceneNode;
class Shader;
}  // namespace NQ

class Tablet final : public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  enum Tab : int32_t { kHistogramTab = 0, kColocalizationTab = 1, kWhiteboardTab = 2 };
  static constexpr const char* kModelFile = "models/Tablet/Tablet.bdae";
  static constexpr const char* kLayoutFile = "TabletMenu.xml";
  // The event category of the tablet's GUI.
  static constexpr uint64_t kEventCategory = 64;

  explicit Tablet(Core* core);
  // Unsubscribes; the box stays in the object scene.
  ~Tablet() override;
  Tablet(const Tablet&) = delete;
  Tablet& operator=(const Tablet&) = delete;

  // Loads the model (with Core's material factory), the layout, the cursor
  // sprite and the whiteboard shader, sizes the screen, subscribes to every
  // GUI action, selects "Histogram" and adds the box (0.46, 0.03, 0.32) to
  // the object scene "Default". Missing files leave those parts out.
  void Init(const glm::ivec2& screenSize, const glm::ivec2& dpi);
  void Update(float dt);
  // Renders the GUI into the screen (only while enabled).
  void PreDrawGUI();
  // Draws the model with Core's camera (only while enabled).
  void NonGUIDraw();

  void SetIsEnabled(bool enabled) { m_enabled = enabled; }
  bool GetIsEnabled() const { return m_enabled; }
  int32_t GetActiveTab() const { return m_activeTab; }
  const std::string& GetCurrentTab() const { return m_currentTab; }
  void SetTransform(const glm::mat4& transform);
  const std::shared_ptr<InteractiveBox>& GetBox() const { return m_box; }

  // The ray of `controller`'s tip and aim against the screen (see
  // TabletScreen::Intersect).
  MenuViewIntersection GetIntersection(const NQ::VR::IControllerPtr& controller) const;
  // Pointer input of a hit (its id is the cursor): presses and moves reach
  // the GUI's widgets; on the whiteboard tab the pressed cursor draws.
  void CursorDown(const MenuViewIntersection& hit);
  void CursorMove(const MenuViewIntersection& hit);
  void CursorUp(const MenuViewIntersection& hit);
  // Whether `controller`'s press (its cursor: 0 for a right hand, 1 for a
  // left) is the one the screen holds; its release belongs to the tablet
  // wherever the ray points by then (ReleasePressOf).
  bool HoldsPressOf(const NQ::VR::IControllerPtr& controller) const;
  void ReleasePressOf(const NQ::VR::IControllerPtr& controller);

  // The statistics (texts in TabletTexts); the averages in the source's
  // units, NaN for a channel the project lacks.
  void UpdateHistogramTab(const std::array<float, 4>& averages, const std::array<glm::vec4, 4>& colours);
  void ShowHistogramContent(std::vector<glm::vec4> values, const glm::mat4& colours);
  void UpdateColocalizationTab(float first, float second);
  void UpdatePorosityTab(float fraction);

  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  GUIElement* GetGUI() const { return m_gui.get(); }
  // The screen's colour texture, which the model's "Screen" shows; null
  // before Init.
  NQ::TexturePtr GetScreenTexture() const;
  // The whiteboard's texture (null without the layout's element) and its
  // size in pixels.
  NQ::TexturePtr GetWhiteboardTexture() const;
  glm::ivec2 GetWhiteboardSize() const { return m_whiteboardSize; }
  // The last frame's read-back of the whiteboard, rows from the bottom.
  const Raster& GetWhiteboardCopy() const { return m_whiteboardCopy; }

 private:
  void LoadModel();
  void LoadLayout();
  void SelectTab(const std::string& name);
  void ResetTabs();
  void OpenTab(const std::string& name);
  void SelectColocChannel(int component, const std::string& argument);
  void ResetRoomDisplay() const;
  void ShowColocChannels(VoxelProject* project);
  void ClearWhiteboard();
  void DrawSegment(const MenuViewIntersection& hit);
  void RunWhiteboardPass(const StateRecords::WhiteboardStroke* stroke);
  void PaintRoomStrokes();
  void MirrorWhiteboardOnTV();
  void ColourTabButtons() const;
  void DrawCursors();
  void SetLabel(const std::string& name, const std::string& text, bool convert) const;
  void PublishButton(bool pressed, int cursor) const;
  glm::ivec4 StrokeColour() const;

  Core* m_core;
  std::unique_ptr<NQ::FBO> m_screen;
  glm::ivec2 m_screenSize{0};
  glm::ivec2 m_dpi{72, 72};
  std::unique_ptr<NQ::SceneNode> m_model;
  NQ::RenderQueue m_queue;
  std::unique_ptr<GUIElement> m_gui;
  std::array<glm::vec2, 2> m_cursors{glm::vec2(0.0f), glm::vec2(0.0f)};
  NQ::Shader* m_spriteShader = nullptr;
  std::unique_ptr<NQ::GeneratedMesh> m_cursorQuad;
  NQ::TexturePtr m_cursorTexture;
  std::shared_ptr<InteractiveBox> m_box;
  std::string m_currentTab;
  int32_t m_activeTab = kHistogramTab;
  bool m_enabled = false;
  int32_t m_drawingController = -1;
  glm::ivec2 m_lastPoint{kNoPoint};
  glm::ivec2 m_whiteboardSize{0};
  Raster m_whiteboardCopy;
  NQ::Shader* m_whiteboardShader = nullptr;

  static constexpr int kNoPoint = 2147483647;
};
