/*
 * Gives the voice command handlers their common services: replies on the head-up display, the
 * decision whether a switch command changes anything, and access to Core's managers. Replies from
 * handlers pass through ShowVoiceMessage to ShowVoiceReply, a free function so that code without a
 * handler can use it. A missing display, command manager, event manager or key-frame manager makes
 * the call do nothing, so commands registered before Core has its command manager are lost.
 */
#include "sphinxvoicecontroller/voicecommandhandler.h"

#include <glm/vec2.hpp>

#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/hud.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace VoiceCmd {

namespace {

constexpr int kReplyMilliseconds = 5000;
constexpr int kReplyWrapPixels = 1200;
constexpr int kReplyDotsPerInch = 72;
// The key-frame track that records the scene.
constexpr int32_t kVoiceWorldStateTrack = 1;

}  // namespace

bool IsOnWord(const std::string& verb) { return verb == "show" || verb == "enable" || verb == "on" || verb == "use"; }

void ShowVoiceReply(const Core* core, const std::string& text) {
  HUD* const hud = core != nullptr ? core->GetHUD() : nullptr;
  if (hud == nullptr) return;
  TextEngine& engine = TextEngine::GetInstance();
  engine.SetDPI(kReplyDotsPerInch, kReplyDotsPerInch);
  // Until the text engine is initialised the text is shown unwrapped rather than dropped.
  const std::string wrapped = engine.IsInitialised()
                                  ? engine.GetWordWrappedString(text, kReplyWrapPixels, engine.GetFontIndex("Heading1"))
                                  : text;
  hud->ShowText(wrapped, kReplyMilliseconds, glm::vec2(0.0f), true);
}

void VoiceCommandHandler::ShowVoiceMessage(const std::string& text) const { ShowVoiceReply(m_core, text); }

void VoiceCommandHandler::ShowVoiceHint(const std::string& example) const {
  ShowVoiceMessage("I didn't catch that. Try to say: \"" + example + "\"");
}

// An empty verb leaves `wanted` untouched, so callers may read it only after the other two
// outcomes. "hide" on something already hidden sets it to false and gives kAlready; "toggle"
// always gives kChange.
VoiceCommandHandler::SwitchOutcome VoiceCommandHandler::DecideSwitch(const std::string& verb, bool current,
                                                                    bool& wanted) {
  if (verb.empty()) return SwitchOutcome::kHint;
  if (verb == "toggle") {
    wanted = !current;
    return SwitchOutcome::kChange;
  }
  wanted = IsOnWord(verb);
  return wanted == current ? SwitchOutcome::kAlready : SwitchOutcome::kChange;
}

void VoiceCommandHandler::ShowNotAvailable(const std::string& name) const {
  ShowVoiceMessage(name + " is not available in this build");
}

void VoiceCommandHandler::RewriteWorldStateKeyFrame() const {
  KeyFrameManager* const keyFrames = m_core->GetKeyFrameManager();
  if (keyFrames == nullptr || !keyFrames->GetAreKeyFramesActive()) return;
  const std::pair<int32_t, int32_t> frame = keyFrames->GetKeyFrameTime(kVoiceWorldStateTrack);
  // Only the pair -1, -1 means there is no key frame to rewrite; adding one at that time would
  // create a new frame instead of updating one.
  if (frame.first == -1 && frame.second == -1) return;
  if (const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(kVoiceWorldStateTrack)) {
    track->AddKeyFrame(frame.first, frame.second, false);
  }
}

void VoiceCommandHandler::RegisterCommand(int number, const char* pattern, const std::vector<int>& tokens) const {
  if (VoiceCommandManager* manager = m_core->GetVoiceCommandManager()) manager->RegisterCommand(number, pattern, tokens);
}

void VoiceCommandHandler::Subscribe() {
  if (NQ::EventManager* events = m_core->GetEventManager()) {
    events->Subscribe<VoiceCommandEvent>(this, NQ::kAllEventCategories);
  }
}

}  // namespace VoiceCmd
