#pragma once
// Interprets transcribed sentences (lower case) as voice commands. Handlers
// register each command as a number, a pattern and a list of tokens; a
// sentence is the first command, in ascending number, whose pattern occurs
// in it, and each of that command's tokens captures its group 1 from the
// sentence. A recognised sentence goes to the handlers as a
// VoiceCommandEvent; any other gets the not-understood reply. Every
// sentence goes into the voice command log, written at shutdown and sent at
// the next start.
//
// Core makes one (log load, upload check, token patterns) and then calls
// RegisterHandlers; after that the command table does not change. The
// manager destroys its handlers, so Core's event manager must outlive it.
//
// Thread: render thread only. The tables are written during construction
// and read-only afterwards.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sphinxvoicecontroller/voicecommandlog.h"
#include "sphinxvoicecontroller/voicepattern.h"

class Core;

namespace NQ {
class EventManager;
}

namespace VoiceCmd {

class VoiceCommandHandler;

class VoiceCommandManager {
 public:
  using Arguments = std::map<int, std::string>;
  // What Parse reports when no command matched.
  static constexpr int kNotUnderstood = 28;
  static constexpr int kFirstToken = 1;
  static constexpr int kLastToken = 14;

  // The log from the settings.
  explicit VoiceCommandManager(Core* core);
  VoiceCommandManager(Core* core, const VoiceCommandLog::Options& logOptions);
  // Saves the log (after cancelling a pending upload), then destroys the
  // handlers.
  ~VoiceCommandManager();
  VoiceCommandManager(const VoiceCommandManager&) = delete;
  VoiceCommandManager& operator=(const VoiceCommandManager&) = delete;

  // The visualisation, project and environment handlers, in that order.
  void RegisterHandlers();
  // Replaces an earlier pattern and token list of `number`. Tokens must be
  // kFirstToken to kLastToken.
  void RegisterCommand(int number, const std::string& pattern, const std::vector<int>& tokens);

  // The registered patterns as written, by command number.
  std::map<int, std::string> GetCommandPatterns() const;

  void HandleTranscription(NQ::EventManager* events, const std::string& sentence);
  void Parse(const std::string& sentence, int& command, Arguments& arguments) const;
  void Dispatch(NQ::EventManager* events, int command, const Arguments& arguments);
  // The text of group 1 of the token's first match in `sentence`, or "".
  // Throws std::out_of_range for a token without a pattern.
  std::string CaptureToken(int token, const std::string& sentence) const;

  // "I didn’t catch that. I heard: " and the sentence in double quotes; the
  // apostrophe is byte 0x92, as the text engine reads Windows-1252 text.
  static std::string NotUnderstoodReply(const std::string& trimmed);

  void LoadLog() { m_log.Load(); }
  void SaveLog(bool async) { m_log.Save(async); }
  void UploadLog() { m_log.Upload(); }
  const VoiceCommandLog& GetLog() const { return m_log; }

 private:
  void CompileTokens();

  Core* m_core;
  std::map<int, VoicePattern> m_commands;
  std::map<int, std::vector<int>> m_commandTokens;
  std::map<int, VoicePattern> m_tokens;
  std::vector<std::unique_ptr<VoiceCommandHandler>> m_handlers;
  VoiceCommandLog m_log;
};

}  // namespace VoiceCmd
