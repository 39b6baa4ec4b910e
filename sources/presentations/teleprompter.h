#pragma once
// Teleprompter: the presenter's script panel, floating in the VR room and
// always turned towards the head. It shows one script of the teleprompter
// script library (the hint text when the library has none) and scrolls it
// by itself at the scroll speed or while the podium holds a scroll button.
//
// Two stages a frame: PreDrawGUI renders the page "Teleprompter.xml" (the
// scroll window "ScrollingList" holding the label "TeleprompterText") into
// the panel's 600-pixel-wide frame buffer; Update lays the page out,
// scrolls it and queues a textured plane carrying that picture into the
// Core's geometry renderer: 4/3 wide and 1 high, or 0.0025 per pixel of
// the text's height in single-script mode. A hidden panel is neither laid
// out, rendered nor placed, and nothing happens while a narration plays.
//
// Settings: "teleprompterPosition" (read by Load, stored by the
// destructor), "scrollSpeed" and "SingleScript" (read by Load),
// "teleprompterFontSize" (the style, read at every layout).
//
// Who calls: the application's update (Update, after the menus) and its
// GUI preparation (PreDrawGUI); the podium and the presenter's tools show,
// move, switch and scroll it; the studio camera carries it along.
// Ownership: one per Core; the page and the frame buffer are its own and
// exist only when Load ran with a GL context current.
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class Core;
class GUIElement;
class Label;
class ScrollWindow;
namespace NQ {
class FBO;
}

class Teleprompter {
 public:
  // What a text of `textHeight` pixels with the largest descent `descent`
  // gives the panel.
  struct Layout {
    glm::ivec2 frameSize{0};
    // Pixels; the panel is 0.0025 per pixel high in single-script mode.
    float panelHeight = 0.0f;
    // The scroll offset at which scrolling stops.
    float scrollEnd = 0.0f;
  };
  static Layout LayoutFor(float textHeight, float descent, bool singleScript);

  static constexpr const char* kPageFile = "Teleprompter.xml";
  static constexpr const char* kHintText =
      "To add a new script to the teleprompter, return to the 2D menu and click <b>File > Edit Scripts</b>.";

  explicit Teleprompter(Core* core);
  // Stores the position as "teleprompterPosition" and saves the settings.
  ~Teleprompter();
  Teleprompter(const Teleprompter&) = delete;
  Teleprompter& operator=(const Teleprompter&) = delete;

  // Reads the settings, loads the page (with a GL context current) and
  // shows the library's first script.
  void Load();
  // The library's script names without their extensions.
  std::vector<std::string> GetScriptNames() const;
  // Shows the named script from its start; a script whose file cannot be
  // read shows nothing (logged).
  void SetScript(const std::string& name);
  void ReloadScript();
  // Word-wraps and measures `text` and sizes the page and frame buffer.
  void UpdateLayout(const std::string& text);
  void PreDrawGUI();
  void Update(float dt);

  bool IsVisible() const { return m_isVisible; }
  void SetVisible(bool visible) { m_isVisible = visible; }
  const glm::vec3& GetPosition() const { return m_position; }
  void SetPosition(const glm::vec3& position) { m_position = position; }
  bool GetSingleScript() const { return m_isSingleScript; }
  void SetSingleScript(bool singleScript);
  // Per second, in the page's layout units; not stored in the settings. A
  // speed that does not go forward (as "scrollSpeed" read by Load may be)
  // is refused with a warning: the default speed, 1, stands in.
  void SetScrollSpeed(float speed);
  float GetScrollSpeed() const { return m_scrollSpeed; }
  void ToggleScrolling() { m_isScrolling = !m_isScrolling; }
  bool IsScrolling() const { return m_isScrolling; }
  // Scrolls on while set, as a held button does.
  void SetScrollingForward(bool forward) { m_isScrollingForward = forward; }
  void SetScrollingBackward(bool backward) { m_isScrollingBackward = backward; }
  void ResetScroll() { m_scrollPosition = 0.0f; }
  float GetScrollPosition() const { return m_scrollPosition; }
  float GetScrollEnd() const { return m_scrollEnd; }
  // Scrolling stops on the end; a position within half a text pixel of it,
  // or past it, counts as there (a text shorter than the page always is).
  bool IsScrolledToEnd() const;
  const std::string& GetCurrentScript() const { return m_currentScript; }
  // The text shown, word-wrapped; empty before the page is loaded.
  std::string GetShownText() const;
  // The panel's picture; empty before the first PreDrawGUI.
  const NQ::TexturePtr& GetPanelTexture() const { return m_panelTexture; }
  NQ::FBO* GetFrameBuffer() const { return m_frameBuffer.get(); }
  GUIElement* GetPage() const { return m_root.get(); }

 private:
  void ShowHint();
  void RefreshScript();
  void Scroll(float dt);
  void Place() const;
  ScrollWindow* FindList() const;
  Label* FindText() const;

  Core* m_core;
  std::unique_ptr<NQ::FBO> m_frameBuffer;
  uint32_t m_savedFrameBuffer = 0;
  std::unique_ptr<GUIElement> m_root;
  std::string m_currentScript;
  NQ::TexturePtr m_panelTexture;
  glm::vec3 m_position{0.0f};
  float m_scrollSpeed = 0.2f;
  float m_scrollPosition = 0.0f;
  float m_scrollEnd = 0.0f;
  // Of the text laid out last, in pixels.
  float m_textHeight = 0.0f;
  bool m_isScrolling = false;
  bool m_isScrollingBackward = false;
  bool m_isScrollingForward = false;
  bool m_isVisible = false;
  bool m_isLayoutDirty = false;
  bool m_isSingleScript = false;
  float m_panelHeight = 0.0f;
};
