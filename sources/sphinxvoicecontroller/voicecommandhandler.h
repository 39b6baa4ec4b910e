#pragma once
// The base of the voice command handlers. A handler registers its commands
// with Core's voice command manager (number, pattern, tokens) and listens to
// every category of VoiceCommandEvent on Core's event manager; it acts on
// its own command numbers and ignores the others. Listening ends with the
// handler (the listener base unsubscribes itself), so Core's event manager
// must outlive it.
//
// Replies go to the head-up display for 5000 ms, wrapped to 1200 pixels in
// the "Heading1" style at 72 dots per inch.
//
// Thread: render thread only.
#include <string>
#include <vector>

#include "nqframework/nqgui/nqeventlistener.h"
#include "sphinxvoicecontroller/voicecommandevent.h"

class Core;

namespace VoiceCmd {

// True exactly for "show", "enable", "on" and "use": the verbs that switch
// a feature on.
bool IsOnWord(const std::string& verb);

// Shows `text` on Core's head-up display as every voice reply is shown.
// Nothing without a HUD.
void ShowVoiceReply(const Core* core, const std::string& text);

class VoiceCommandHandler : public NQ::EventListener<VoiceCommandEvent> {
 public:
  explicit VoiceCommandHandler(Core* core) : m_core(core) {}
  ~VoiceCommandHandler() override = default;
  VoiceCommandHandler(const VoiceCommandHandler&) = delete;
  VoiceCommandHandler& operator=(const VoiceCommandHandler&) = delete;

  void ShowVoiceMessage(const std::string& text) const;
  // "I didn't catch that. Try to say: " and the example in double quotes.
  void ShowVoiceHint(const std::string& example) const;

  Core* GetCore() const { return m_core; }

  // The switch rule's decision for `verb` against the `current` state: an
  // empty verb asks for the command's hint, "toggle" switches to the
  // opposite, any other verb to IsOnWord(verb), unless that is the current
  // state already.
  enum class SwitchOutcome { kHint, kAlready, kChange };
  static SwitchOutcome DecideSwitch(const std::string& verb, bool current, bool& wanted);
  // "on" or "off", as the turned-messages end.
  static const char* OnOffWord(bool on) { return on ? "on" : "off"; }

 protected:
  // The text token `token` captured; every token a command registered is
  // present (empty when it did not occur).
  static const std::string& Token(const VoiceCommandEvent& event, int token) { return event.arguments.at(token); }
  // "<name> is not available in this build": the reply of a command whose
  // service this build does not have.
  void ShowNotAvailable(const std::string& name) const;
  // Stores the changed scene in the world-state key frame that holds the
  // current key-frame time, when key frames are on; nothing otherwise or
  // without a key-frame manager.
  void RewriteWorldStateKeyFrame() const;

  // One command of a handler and the routine that serves it.
  template <class Handler>
  struct Route {
    int number;
    const char* pattern;
    std::vector<int> tokens;
    void (Handler::*routine)(const VoiceCommandEvent& event);
  };

  // Registers every route's command in order, then subscribes to every
  // category of voice command events.
  template <class Handler>
  void RegisterRoutes(const std::vector<Route<Handler>>& routes) {
    for (const Route<Handler>& route : routes) RegisterCommand(route.number, route.pattern, route.tokens);
    Subscribe();
  }

  // Runs the routine of the event's command; other commands do nothing.
  template <class Handler>
  static void Serve(Handler& handler, const std::vector<Route<Handler>>& routes, const VoiceCommandEvent& event) {
    for (const Route<Handler>& route : routes) {
      if (route.number == event.command) {
        (handler.*route.routine)(event);
        return;
      }
    }
  }

 private:
  void RegisterCommand(int number, const char* pattern, const std::vector<int>& tokens) const;
  void Subscribe();

  Core* m_core;
};

}  // namespace VoiceCmd
