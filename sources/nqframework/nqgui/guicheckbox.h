#pragma once
// CheckBox: the toggle of the GUI files' class "CheckBox". A click (press
// and release by a cursor that hovers it at both moments) flips the state
// and reports it in a final GUIAction (state = the new state). The state
// and the enabled look reach the element's shader as u_checked and
// u_enabled (1 or 0) where the shader has them. Setting the state from
// code sends nothing.
//
// Thread: render thread only.
#include <memory>

#include "nqframework/nqgui/guiwidget.h"

class CheckBox : public GUIWidget {
 public:
  CheckBox() = default;

  // Then writes the state uniforms.
  void RegisterListeners(NQ::EventManager* manager, uint64_t mask) override;
  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  void SetChecked(bool checked);
  bool IsChecked() const { return m_checked; }
  // Enabled also means accepting input.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }
  void UpdateStateUniforms();

 protected:
  CheckBox(const CheckBox& other) = default;

 private:
  bool m_enabled = true;
  bool m_checked = false;
};
