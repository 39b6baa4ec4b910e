/*
 * Turns a transcribed sentence into a command number with captured token texts and hands it to the
 * handlers as an event. Handlers supply the command patterns through RegisterCommand, while the
 * token patterns are fixed here and compiled at construction. HandleTranscription parses the
 * sentence and dispatches the result: a match is published and logged as valid, anything else is
 * answered on the display and logged as invalid. The log is opened before any command can arrive
 * and closed in the destructor.
 */
#include "sphinxvoicecontroller/voicecommandmanager.h"

#include <boost/algorithm/string/trim.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "sphinxvoicecontroller/environmentvoicecommandhandler.h"
#include "sphinxvoicecontroller/projectvoicecommandhandler.h"
#include "sphinxvoicecontroller/visualizationvoicecommandhandler.h"
#include "sphinxvoicecontroller/voicecommandevent.h"
#include "sphinxvoicecontroller/voicecommandhandler.h"

namespace VoiceCmd {

namespace {

// The token patterns by token number; group 1 is what a token captures.
const char* const kTokenPatterns[] = {
    // 1 switch verb
    R"((?: |^)(toggle|off|on|show|hide|enable|disable|use)(?: |$|\.))",
    // 2 strict switch verb: no show or hide, no full stop after it
    R"((?: |^)(toggle|off|on|enable|disable|use)(?: |$))",
    // 3 direction
    R"((?: |^)(up|down|increase|decrease)(?: |$|\.))",
    // 4 channel number
    R"(channel ([1-4]|one)(?: |$|\.))",
    // 5 number, never directly after the word channel
    R"((?<!channel) ([0-9]+\.?[0-9]*)(?: |$|\.))",
    // 6 percentage
    R"((?<!channel) ([0-9]+\.?[0-9]*)(?:%| percent)(?: |$|\.))",
    // 7 bound
    R"((?: |^)(lower|upper|(?:min|max)(?:imum)?)(?: |$|\.))",
    // 8 scope
    R"((?: |^)(global|channel [1-4])(?: |$|\.))",
    // 9 render mode
    R"((?: |^)(absorption|max(?:imum)? projection|surface|average|(?:gradient|value|depth) map)(?: |$|\.))",
    // 10 slider kind
    R"((?: |^)(threshold|window)(?: |$|\.))",
    // 11 display property
    R"((?: |^)(brightness|contrast|quality|opacity)(?: |$|\.))",
    // 12 mask display option
    R"((?: |^)(masked voxels|unmasked voxels|mask colors|threshold masks|thresholded masks)(?: |$|\.))",
    // 13 trace option
    R"((?: |^)(connected component trac(?:ing|es?) colors?|((trace|swc) (cuts?|cutting)))(?: |$|\.))",
    // 14 environment setting phrase
    R"((?: |^)(subtitles?|labels?|bounding box|citations?|shiny surfaces?|water ?tight roi|)"
    R"(render(?:ing)? inside (?:of )(?:surfaces?|mesh(?:es)?)|segmentation outside of cuts?|)"
    R"(connected component molecule colors?|molecule interaction|shading on textured surfaces?|)"
    R"(distance fade|distant data|(?:tools?|menus?).*in captures?|demo mode)(?: |$|\.))",
};

}  // namespace

VoiceCommandManager::VoiceCommandManager(Core* core) : VoiceCommandManager(core, VoiceCommandLog::FromSettings()) {}

VoiceCommandManager::VoiceCommandManager(Core* core, const VoiceCommandLog::Options& logOptions)
    : m_core(core), m_log(logOptions) {
  m_log.Open();
  CompileTokens();
}

VoiceCommandManager::~VoiceCommandManager() {
  // Close saves synchronously, so the sentences of this run are written before the destructor goes
  // on to drop the handlers.
  m_log.Close();
  m_handlers.clear();
}

void VoiceCommandManager::CompileTokens() {
  int token = kFirstToken;
  // Numbers follow the array order, so inserting a pattern anywhere but at the end shifts the
  // later ones, and the handlers ask for tokens by fixed number.
  for (const char* pattern : kTokenPatterns) m_tokens.insert_or_assign(token++, VoicePattern(pattern));
}

// Separate from the constructor because handlers reach this manager through Core, and
// RegisterCommand in the handler base does nothing while Core has none to return.
void VoiceCommandManager::RegisterHandlers() {
  m_handlers.push_back(std::make_unique<VisualizationVoiceCommandHandler>(m_core));
  m_handlers.push_back(std::make_unique<ProjectVoiceCommandHandler>(m_core));
  m_handlers.push_back(std::make_unique<EnvironmentVoiceCommandHandler>(m_core));
}

void VoiceCommandManager::RegisterCommand(int number, const std::string& pattern, const std::vector<int>& tokens) {
  // Registering a number again replaces both its pattern and its tokens; the two maps must keep
  // the same keys, since Parse looks the tokens up with at().
  m_commands.insert_or_assign(number, VoicePattern(pattern));
  m_commandTokens[number] = tokens;
}

std::map<int, std::string> VoiceCommandManager::GetCommandPatterns() const {
  std::map<int, std::string> patterns;
  for (const auto& [number, pattern] : m_commands) patterns.emplace(number, pattern.GetText());
  return patterns;
}

void VoiceCommandManager::HandleTranscription(NQ::EventManager* events, const std::string& sentence) {
  int command = kNotUnderstood;
  Arguments arguments;
  Parse(sentence, command, arguments);
  Dispatch(events, command, arguments);
}

std::string VoiceCommandManager::CaptureToken(int token, const std::string& sentence) const {
  // An unknown token number throws from at(), so a command may list only the numbers compiled
  // above.
  return m_tokens.at(token).FirstGroup(sentence);
}

void VoiceCommandManager::Parse(const std::string& sentence, int& command, Arguments& arguments) const {
  command = kNotUnderstood;
  arguments.clear();
  arguments[0] = sentence;
  for (const auto& [number, pattern] : m_commands) {
    // The first pattern found in the sentence wins and later ones are not tried, so overlapping
    // patterns depend on the order of m_commands. For "turn on channel 2" with tokens 1, 4 and 5
    // the arguments become "on", "2" and an empty text, because token 5 rejects a number after
    // "channel".
    if (!pattern.Search(sentence)) continue;
    command = number;
    for (int token : m_commandTokens.at(number)) arguments[token] = CaptureToken(token, sentence);
    return;
  }
}

std::string VoiceCommandManager::NotUnderstoodReply(const std::string& trimmed) {
  // The hex escape ends before the t, which is not a hex digit; a following character from 0 to 9
  // or a to f would be read as part of it.
  return "I didn\x92t catch that. I heard: \"" + trimmed + "\"";
}

// Needs entry 0 of the arguments, which Parse sets before it looks for a match.
void VoiceCommandManager::Dispatch(NQ::EventManager* events, int command, const Arguments& arguments) {
  const std::string& sentence = arguments.at(0);
  if (command == kNotUnderstood) {
    const std::string trimmed = boost::algorithm::trim_copy(sentence);
    m_log.AddInvalid(trimmed);
    ShowVoiceReply(m_core, NotUnderstoodReply(trimmed));
    LOG_WARNING("Unknown voice command: %s", sentence.c_str());
    return;
  }
  // Without an event manager the command is not run, but its sentence still counts as valid: the
  // log records what was recognised, not what was carried out.
  if (events != nullptr) events->Publish(VoiceCommandEvent{command, arguments}, NQ::kAllEventCategories);
  m_log.AddValid(sentence);
}

}  // namespace VoiceCmd
