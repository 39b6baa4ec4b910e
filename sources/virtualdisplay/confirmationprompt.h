#pragma once
// ConfirmationPrompt: the reusable question dialog. Tools and managers fill
// it with a title, a message, up to three button texts with a callback
// each and an optional picture, then Show it; it holds one request at a
// time (no queue) and shows it through the menu state machine's
// three-button prompt: the decline button left ("Option1Button"), the
// accept button right ("Option2Button"), the alternative button
// ("Option3Button") only with an alternative callback.
//
// Lifecycle: idle -> filled by the setters -> Show -> showing -> a button's
// main-thread job closes the dialog, runs the caller's callback and resets
// the dialog (texts, callbacks and icon emptied; the title stays until the
// next SetTitleAndMessage) unless that callback showed a new request,
// which then stays. A Show while showing does nothing; a Show the machine
// refuses (another prompt holds view 7) leaves the dialog idle and its
// request filled, so a later Show can succeed. The machine copies texts
// and callbacks at Show: setters change nothing on a visible prompt.
//
// Ownership: Core owns one and builds it with itself; the machine and the
// display are borrowed and must outlive it. Thread: render thread.
#include <functional>
#include <string>

#include "nqframework/nqtexture/nqtexture.h"
#include "virtualdisplay/dialogrequests.h"

class Core;
class MenuStateMachine;
class VirtualDisplay;

class ConfirmationPrompt {
 public:
  using Callback = std::function<void()>;

  // Core's menu state machine and main display.
  explicit ConfirmationPrompt(Core* core);
  ConfirmationPrompt(MenuStateMachine* machine, VirtualDisplay* display);
  ConfirmationPrompt(const ConfirmationPrompt&) = delete;
  ConfirmationPrompt& operator=(const ConfirmationPrompt&) = delete;

  // The message comes first.
  void SetTitleAndMessage(const std::string& message, const std::string& title);
  void SetAcceptText(const std::string& text) { m_acceptText = text; }
  void SetDeclineText(const std::string& text) { m_declineText = text; }
  void SetAlternativeText(const std::string& text) { m_alternativeText = text; }
  // Stored wrapped (DialogRequests::Wrap); an empty callback only resets.
  void SetAcceptCallback(Callback callback);
  void SetDeclineCallback(Callback callback);
  void SetAlternativeCallback(Callback callback);
  // The picture beside the message; empty for none.
  void SetPayload(NQ::TexturePtr icon) { m_icon = std::move(icon); }

  // Hands the request to the machine once; `unused` has no effect.
  void Show(bool unused = false);
  // Ends the request: not showing; callbacks, icon and texts but the title
  // emptied.
  void Reset();
  // Showing, and view 7 of the main display, set to `showing`; no
  // callback runs and nothing is emptied.
  void SetIsShowing(bool showing);
  bool IsShowing() const { return m_showing; }

  const std::string& GetTitle() const { return m_title; }
  const std::string& GetMessage() const { return m_message; }
  const std::string& GetAcceptText() const { return m_acceptText; }
  const std::string& GetDeclineText() const { return m_declineText; }
  const std::string& GetAlternativeText() const { return m_alternativeText; }
  bool HasCallbacks() const { return m_accept || m_decline || m_alternative; }

 private:
  Callback Wrap(Callback callback);

  MenuStateMachine* m_machine;
  VirtualDisplay* m_display;
  bool m_showing = false;
  Callback m_accept;
  Callback m_decline;
  Callback m_alternative;
  NQ::TexturePtr m_icon;
  std::string m_message;
  std::string m_title;
  std::string m_acceptText;
  std::string m_declineText;
  std::string m_alternativeText;
  DialogRequests m_requests;
};
