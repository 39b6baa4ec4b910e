#pragma once
// DraggableWindow: an area that reports being dragged without moving (the
// GUI files' class "DraggableWindow"). A press on it grabs it for that
// cursor and takes the press; every move of a grabbing cursor inside it
// sends an in-progress GUIAction with the cursor position (value, value2);
// the release, or the cursor leaving the window, ends the grab with a
// final GUIAction carrying the cursor's last position inside. Cursors
// grab independently.
//
// Thread: render thread only.
#include <array>
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

class DraggableWindow : public GUIWidget {
 public:
  DraggableWindow() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  bool IsGrabbed(int cursor) const { return m_grabbed[static_cast<size_t>(cursor)]; }

 protected:
  DraggableWindow(const DraggableWindow& other) = default;

 private:
  // Ends the grab of `cursor` with a final action at its last position.
  void Release(int cursor);

  std::array<bool, 2> m_grabbed{false, false};
  std::array<float, 2> m_cursorX{0.0f, 0.0f};
  std::array<float, 2> m_cursorY{0.0f, 0.0f};
};
