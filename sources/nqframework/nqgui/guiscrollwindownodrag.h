#pragma once
// ScrollWindowNoDrag ("ScrollWindowNoDrag"): a ScrollWindow that scrolls by
// its bar and the wheel only; presses on the content go to the children.
//
// Thread: render thread only.
#include "nqframework/nqgui/guiscrollwindow.h"

class ScrollWindowNoDrag : public ScrollWindow {
 public:
  ScrollWindowNoDrag() = default;

  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;
  using ScrollWindow::OnEvent;
};
