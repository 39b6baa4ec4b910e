/*
 * Joins the peer's line breaks on the calling thread, then posts a completion that wraps the text,
 * puts it on the display and sends the command's one reply.
 */
#include "ipc/displaymessagecommand.h"

#include "configsettings/configmanager.h"
#include "core.h"
#include "ipc/remotecommandjobs.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/hud.h"

namespace {

constexpr int kWrapWidth = 500;
constexpr int kShowMs = 15000;

}  // namespace

std::string DisplayMessageCommand::JoinLineBreaks(const std::string& text) {
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips a '\r' only when a '\n' comes next, so "a\r\nb\rc" becomes "a\nb\rc". The bounds test
    // comes first, so a '\r' at the very end is kept without reading past the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined.push_back(text[i]);
  }
  return joined;
}

size_t DisplayMessageCommand::GetArgumentLimit() const {
  const int limit = ConfigManager::GetIntVariable("remoteMaxMessageBytes");
  return limit > 0 ? static_cast<size_t>(limit) : kDefaultArgumentLimit;
}

void DisplayMessageCommand::Execute(const char* data, size_t count) {
  RemoteCommandJobs::PostCompletion([self = shared_from_this(), this, text = JoinLineBreaks(ArgumentText(data, count))] {
    HUD* hud = GetCore()->GetHUD();
    if (hud == nullptr) return FinishWith("Displaying messages is not available.");
    TextEngine& engine = TextEngine::GetInstance();
    hud->ShowText(engine.GetWordWrappedString(text, kWrapWidth, engine.GetFontIndex("Large")), kShowMs, true);
    FinishWith("Message displayed.");
  });
}
