#pragma once
// VirtualDisplay: the in-scene screen the VR menus appear on. It owns one
// off-screen surface per view (menu panel, navigation bar, tool bars, tool
// menus, viewer podium, prompt, tool list, wrist menu, two radial menus; the
// two section-marker views have none). The menu machinery binds a view,
// draws a GUI tree into it and unbinds it; Draw then shows every visible
// view as a textured panel placed around the user, and the pointing members
// test rays against the panels and send the cursors' GUI events to the
// trees registered under each view's event group (GetMask).
//
// Frames, all world matrices (metres, +z up): the display frame D (x to the
// viewer's right, y up, z towards the viewer when it was placed), the
// prompt frame P, the wrist frame W and the radial frames of both hands.
// D is kept by the handle object: a reset puts the handle at D x offset and
// Draw takes D back from it, so dragging the handle moves the display.
//
// Views 9 to 13 belong to the hand controllers: they are never visible
// while the controllers they need are missing (SetControllers).
//
// Without a current GL context (a Core built off-screen) Init computes the
// layout and makes no GL object; Bind, UnBind, Draw and DrawCursor then do
// nothing. View indices outside 0..13 are ignored by the setters and read
// as hidden, unlocked, null or an empty surface.
//
// Ownership: Core owns two (the main display and the narrator's); the
// display borrows Core and shares the handle, the controllers and the
// cursor texture. Thread: render thread, with the GL context current for
// everything that draws.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqrender/screenbuffersizes.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "virtualdisplay/menuviewintersection.h"

class Core;
class InteractivePoint;
namespace NQ {
class Camera;
class GeneratedMesh;
class IMaterialFactory;
class Shader;
}  // namespace NQ

using InteractivePointPtr = std::shared_ptr<InteractivePoint>;

class VirtualDisplay {
 public:
  static constexpr int kViewCount = 14;
  enum View : int {
    kMenuView = 0,
    kNavigationBar = 1,
    kRightToolBar = 2,
    kLeftToolBar = 3,
    kRightToolMenu = 4,
    kLeftToolMenu = 5,
    kViewerPodium = 6,
    kPrompt = 7,
    kToolList = 8,
    kWristMenu = 9,
    kLeftRadial = 10,
    kRightRadial = 11,
    kLeftMarkers = 12,
    kRightMarkers = 13,
  };
  // Tool menu animation states.
  static constexpr int kClosing = 0;
  static constexpr int kOpening = 1;
  // The fade and growth timers' milliseconds; GetTimeMilliseconds unless a
  // test sets another.
  using Clock = std::function<int64_t()>;

  // Views 0 to 6 visible, 7 to 13 hidden, all unlocked.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // `size` is the panel radius r and the menu panel's half height h,
  // `angle` its half angle A; the grid has columns x rows points (at least
  // 2 x 2). Builds the surfaces, the grid, the programs and the placements
  // and requests a reset. The material factory and window size are not
  // used.
  void Init(Core* core, NQ::IMaterialFactory* materials, int columns, int rows, glm::vec2 size, float angle,
            glm::ivec2 windowSize);
  // Recomputes the aspect ratios of views 0 to 8 and sizes the surfaces of
  // views 0 to 11 from them.
  void ResetSize();
  // The wrist menu at `factor` (0 to 1) times its widest, four channels'
  // width; a factor past 1 takes 1, one not above 0 (or NaN) is refused
  // with a warning and the menu keeps its width.
  void ChangeWristMenuWidthHeight(float factor);
  // The prompt's half height; re-sizes surface 7. With `replace` the prompt
  // frame is placed in front of the viewer again once the task manager's
  // next completion runs; until then the prompt is neither drawn nor
  // pointed at.
  void SetPromptHeight(float height, bool replace = true);
  float GetPromptHeight() const { return m_promptHeight; }
  bool IsPromptReplacementPending() const { return m_promptReplacementPending; }

  // Draws into `view`'s surface: no face culling, the whole surface as the
  // viewport, its colour cleared with the clear colour in force, the text
  // engine sized for it. UnBind flushes the text and binds the framebuffer
  // that was bound before Bind again.
  void Bind(int view);
  void UnBind();
  NQ::FBO* GetFrameBuffer(int view);
  // GUI coordinates of the view: x in [-aspect, aspect], y in [-1, 1].
  glm::mat4 GetProjectionMatrix(int view) const;
  // The viewport its GUI tree is laid out for.
  GUIViewport GetSurface(int view) const;
  glm::ivec2 GetDPI() const { return m_dpi; }
  glm::vec2 GetSize() const { return m_size; }
  void SetScreenSize(const NQ::ScreenBufferSizes& sizes) { m_screenSizes = sizes; }
  const NQ::ScreenBufferSizes& GetScreenSize() const { return m_screenSizes; }

  // Showing a hidden podium requests a reset; hiding the tool list tells
  // the menu state machine.
  void SetViewVisible(int view, bool visible);
  bool IsViewVisible(int view) const;
  bool IsViewHidden(int view) const;
  // The action menu's slider focus: on hides every view but the menu's own
  // (0), remembering which were shown; off shows those again. A call that
  // does not change the focus does nothing.
  void SetSliderFocus(bool on);
  // A locked tool bar, tool menu or tool list is drawn and pointed at while
  // the menu is closed.
  void SetViewLocked(int view, bool locked);
  bool IsViewLocked(int view) const;
  // Whether anything but the menu panel and navigation bar is up.
  bool HasHandleMenu() const;
  // Requests the move in front of the viewer (level: upright whatever the
  // gaze) and answers true, unless the location is locked and `force` is
  // not set: then a pending request is withdrawn and the answer is false.
  bool ResetPosition(bool level = false, bool force = false);
  bool IsResetPending() const { return m_resetRequested; }
  void SetIsLocationLocked(bool locked) { m_locationLocked = locked; }
  bool GetIsLocationLocked() const { return m_locationLocked; }
  // Enables or disables the handle object.
  void SetEnabled(bool enabled);
  // While set (the default), a visible prompt takes every ray.
  void SetForcePromptFocus(bool force) { m_forcePromptFocus = force; }
  bool GetForcePromptFocus() const { return m_forcePromptFocus; }
  // The tool list beside the right (primary) or left tool menu.
  void SetToolListPrimary(bool primary);
  bool GetIsToolListPrimary() const;
  glm::mat4 GetViewerPodiumTransform() const;

  // State kClosing shrinks the menu until it is hidden, kOpening shows it
  // and grows it; other states only store `side` (0 or 1, the side the
  // menu grows from).
  void TransitionLeftToolMenu(int state, int side);
  void TransitionRightToolMenu(int state, int side);
  void StartScaleTimer(bool rightHand);
  // Views 0 to 5 fade in again over 500 ms from now.
  void TrigerFadeOut();
  // `right` is the right hand's controller A, `left` controller B; either
  // may be null.
  void SetControllers(NQ::VR::IControllerPtr right, NQ::VR::IControllerPtr left);
  void SetRadialTransform(const glm::mat4& frame, bool rightHand);
  glm::mat4 GetRadialTransform(bool rightHand) const;
  // One bit per radial section 0 to 7.
  void SetActiveRadialSections(bool rightHand, int mask);
  void SetSelectedRadial(int section, bool rightHand);

  // Stores the handle, with pick radius 0.1, disabled until the first reset.
  void SetHandleObject(InteractivePointPtr handle);
  const InteractivePointPtr& GetHandleObject() const { return m_handle; }
  // Moves the handle and cancels a pending reset.
  void SetHandleObjectTransform(const glm::mat4& transform);
  // Runs the handle's drag callbacks as dragging starts and ends.
  void SetIsHandleObjectDragged(bool dragged);

  // The reset (against Core's camera) and the tool menus' animation; `dt`
  // in seconds. Without a camera a reset request is dropped.
  void Update(float dt);
  // Draws the visible views into the bound framebuffer, seen by `camera`.
  // Unless `noStencil`, the prompt, podium and tool list mark the stencil
  // and the other views leave those pixels alone.
  void Draw(NQ::Camera* camera, bool menuOpen, bool noStencil = false);

  // Ray tests (see menuviewintersection.h). The five-argument form tests
  // what the menu's state lets be pointed at; `force` points at tool bars
  // and the tool list whether the menu is open or not. The three-argument
  // form tests the menu panel, navigation bar and wrist menu only.
  MenuViewIntersection GetIntersection(const NQ::VR::IControllerPtr& controller, bool menuOpen);
  MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int cursorId,
                                       bool menuOpen, bool force = false);
  MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int cursorId);
  // Cursor events for the view a test named; results naming a cursor other
  // than 0 or 1 or a view outside 0..13 change nothing.
  void CursorMove(const MenuViewIntersection& hit);
  void CursorDown(const MenuViewIntersection& hit);
  void CursorUp(const MenuViewIntersection& hit);
  void CursorScroll(const MenuViewIntersection& hit, int amount);
  void HideCursor(int cursorId);
  // Releases every press of the cursor and forgets its captured view.
  void ReleaseCursor(int cursorId);
  // The view the cursor is captured by, -1 for none.
  int GetPrevIntersection(int cursorId) const;
  // The cursor sprites on `view`, between Bind and UnBind.
  void DrawCursor(int view);
  // The event group of `view` (0 for the views without GUI events).
  static uint64_t GetMask(int view);
  // The cursor's last tested position on `view` and whether it is hidden
  // there.
  glm::vec2 GetCursorPosition(int view, int cursorId) const;
  bool IsCursorHidden(int view, int cursorId) const;

  // World matrix of a view's panel as last placed.
  glm::mat4 GetViewTransform(int view) const;
  const glm::mat4& GetDisplayTransform() const { return m_display; }
  const glm::mat4& GetPromptTransform() const { return m_prompt; }
  // The alpha of views 0 to 5 at the clock's time.
  float GetFadeAlpha() const;
  // Radial growth, 0 to 1 over 200 ms after StartScaleTimer.
  float GetRadialGrowth(bool rightHand) const;
  void SetClock(Clock clock);

 private:
  struct ViewState {
    bool hidden = false;
    bool locked = false;
    float aspect = 1.0f;
    glm::ivec2 surface{0};
  };
  struct Cursor {
    glm::vec2 position{0.0f};
    bool hidden = true;
    bool pressed = false;
    bool hovered = false;
  };
  struct Radial {
    glm::mat4 frame{1.0f};
    uint32_t activeSections = 0;
    int selected = 0;
    int64_t growthStart = 0;
  };
  struct ToolMenuAnimation {
    int state = kOpening;
    float progress = 1.0f;
    int side = 0;
  };
  // Half extents and world matrix of a view's panel for the ray test.
  struct PanelExtent {
    float halfWidth;
    float halfHeight;
    glm::mat4 world;
  };

  static bool ValidView(int view) { return view >= 0 && view < kViewCount; }
  static bool ValidCursor(int id) { return id == 0 || id == 1; }
  int64_t Now() const;
  void BuildPlacements();
  void BuildGrid(int columns, int rows);
  void MakeSurface(int view, bool withDepth);
  int MenuPanelWidth() const;
  glm::mat4 FrameInFrontOfViewer(bool level) const;
  void PlaceInFront();
  void QueuePromptReplacement();
  void Transition(ToolMenuAnimation& animation, int view, int state, int side);
  void AnimateToolMenu(ToolMenuAnimation& animation, int view, float dt, bool left);
  glm::mat4 ToolMenuPlacement(const ToolMenuAnimation& animation, int view, bool left) const;
  // Drawing (virtualdisplaydraw.cpp).
  void PrepareFrames();
  void DrawPanel(int view, const glm::mat4& world, glm::vec2 size, float angle);
  void DrawMenuViews(bool menuOpen, float brightness, float fade);
  void DrawHandViews();
  void DrawRadial(int view, bool rightHand);
  glm::mat4 GrownSectionFrame(bool rightHand) const;
  void QueueMarkers(const Radial& radial, const glm::mat4& sectionFrame, float selectedScale, bool markerView) const;
  void SetColor(const glm::vec4& colour) const;
  // Pointing (virtualdisplaypointing.cpp).
  PanelExtent Extent(int view) const;
  MenuViewIntersection TestView(int view, const glm::vec3& origin, const glm::vec3& direction, int cursorId);
  void Press(int view, int cursorId, bool pressed);
  void Move(int view, int cursorId, glm::vec2 at);

  Core* m_core = nullptr;
  bool m_hasGL = false;
  std::array<NQ::FBO, kViewCount> m_surfaces;
  std::array<ViewState, kViewCount> m_views;
  bool m_sliderFocus = false;
  std::array<bool, kViewCount> m_shownBeforeFocus{};
  std::array<std::array<Cursor, 2>, kViewCount> m_cursors;
  std::array<int, 2> m_captured{{-1, -1}};
  uint32_t m_vertexBuffer = 0;
  uint32_t m_indexBuffer = 0;
  int32_t m_indexCount = 0;
  NQ::Shader* m_panelProgram = nullptr;
  NQ::Shader* m_cursorProgram = nullptr;
  int32_t m_sizeLocation = -1;
  int32_t m_angleLocation = -1;
  int32_t m_curvedLocation = -1;
  std::unique_ptr<NQ::GeneratedMesh> m_quad;
  NQ::TexturePtr m_cursorTexture;
  int32_t m_boundFramebuffer = 0;
  // The camera's view-projection for this Draw.
  glm::mat4 m_viewProjection{1.0f};
  int m_boundView = -1;

  glm::vec2 m_size{1.175f, 0.4f};
  float m_angle = 0.5f;
  glm::vec2 m_wristSize{0.08f, 0.02f};
  float m_wristAngle = 0.667f;
  float m_promptHeight = 0.175f;
  glm::ivec2 m_dpi{72, 72};
  NQ::ScreenBufferSizes m_screenSizes;

  glm::mat4 m_display{1.0f};
  glm::mat4 m_prompt{1.0f};
  glm::mat4 m_wrist{1.0f};
  std::array<glm::mat4, kViewCount> m_placements;
  glm::mat4 m_toolListPrimary{1.0f};
  glm::mat4 m_toolListSecondary{1.0f};
  glm::mat4 m_handleOffset{1.0f};
  glm::mat4 m_inverseHandleOffset{1.0f};
  InteractivePointPtr m_handle;
  NQ::VR::IControllerPtr m_right;
  NQ::VR::IControllerPtr m_left;
  Radial m_radialRight;
  Radial m_radialLeft;
  glm::mat4 m_sectionFrameRight{1.0f};
  glm::mat4 m_sectionFrameLeft{1.0f};
  int64_t m_fadeStart = 0;
  ToolMenuAnimation m_leftMenu;
  ToolMenuAnimation m_rightMenu;
  bool m_resetRequested = false;
  bool m_resetLevel = false;
  bool m_locationLocked = false;
  bool m_promptReplacementPending = false;
  bool m_forcePromptFocus = true;
  Clock m_clock;
  // Held by the queued prompt re-placement, which does nothing once the
  // display is gone.
  std::shared_ptr<VirtualDisplay*> m_self;
};
