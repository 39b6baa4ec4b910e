/*
 * Collects one request through the setters and passes it to the menu state machine in Show. The
 * callbacks are stored already wrapped, so pressing a button also closes the dialog and, unless a
 * new request was shown meanwhile, empties it.
 */
#include "virtualdisplay/confirmationprompt.h"

#include <utility>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"

ConfirmationPrompt::ConfirmationPrompt(Core* core)
    : ConfirmationPrompt(core->GetMenuStateMachine(), core->GetVirtualDisplay()) {}

ConfirmationPrompt::ConfirmationPrompt(MenuStateMachine* machine, VirtualDisplay* display)
    : m_machine(machine), m_display(display) {}

void ConfirmationPrompt::SetTitleAndMessage(const std::string& message, const std::string& title) {
  m_message = message;
  m_title = title;
}

ConfirmationPrompt::Callback ConfirmationPrompt::Wrap(Callback callback) {
  // Closing only lowers the flag, which lets the caller's callback call Show again; with the flag
  // still up, that Show would return at once.
  return m_requests.Wrap(std::move(callback), [this] { m_showing = false; }, [this] { Reset(); });
}

void ConfirmationPrompt::SetAcceptCallback(Callback callback) { m_accept = Wrap(std::move(callback)); }

void ConfirmationPrompt::SetDeclineCallback(Callback callback) { m_decline = Wrap(std::move(callback)); }

void ConfirmationPrompt::SetAlternativeCallback(Callback callback) { m_alternative = Wrap(std::move(callback)); }

void ConfirmationPrompt::Show(bool) {
  if (m_showing || m_machine == nullptr) return;
  if (!m_machine->ShowPrompt(m_message, m_title, m_declineText, m_acceptText, m_alternativeText, m_decline, m_accept,
                             m_alternative, m_icon)) {
    return;
  }
  // Counted only once the machine has accepted. When this runs inside an answer, the moved count
  // keeps the wrapper from resetting the new request.
  m_showing = true;
  m_requests.Advance();
}

void ConfirmationPrompt::Reset() {
  m_showing = false;
  m_accept = nullptr;
  m_decline = nullptr;
  m_alternative = nullptr;
  m_icon.reset();
  m_message.clear();
  m_acceptText.clear();
  m_declineText.clear();
  m_alternativeText.clear();
  m_requests.Advance();
}

void ConfirmationPrompt::SetIsShowing(bool showing) {
  m_showing = showing;
  if (m_display != nullptr) m_display->SetViewVisible(VirtualDisplay::kPrompt, showing);
}
