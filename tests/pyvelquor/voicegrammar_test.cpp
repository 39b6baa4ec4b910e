// The offline recogniser's command grammar against the command table: every
// sentence the grammar lets the recogniser hear, with its numbers written
// as the recogniser writes them, reaches the command its tag names with the
// words its tags name; every alternative of every command pattern is
// something the grammar can produce; and sentences the recogniser takes to
// mean the same run one command with the same words.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "pyvelquor/testinterpreter.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "sphinxvoicecontroller/voicepattern.h"
#include "support/grammarforms.h"
#include "support/handledvoicewords.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

using testing_support::GrammarForm;

// A file that cannot be opened gives empty text and no error here.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Without a space rfind gives npos, and npos + 1 wraps to 0, so a single word comes back whole:
// "turn up" gives "up", "up" gives "up".
std::string LastWord(const std::string& text) { return text.substr(text.rfind(' ') + 1); }

// The alternatives at the top of `pattern`, a group around the whole
// pattern opened first.
std::vector<std::string> TopAlternatives(std::string pattern) {
  for (;;) {
    // The length of the opening bracket, 0 when there is none. "(?:" has to be tried first, as it
    // also starts with "(".
    const size_t open = pattern.rfind("(?:", 0) == 0 ? 3 : (pattern.rfind("(", 0) == 0 ? 1 : 0);
    if (open == 0) break;
    int depth = 0;
    size_t close = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '(') ++depth;
      if (pattern[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    // The first group must close at the very end to be a wrapper. "(?:a|b)" is opened to "a|b",
    // while in "(a)|(b)" the first group closes at index 2 of 6, so the pattern stays as it is.
    // The loop repeats for nested wrappers such as "((a|b))".
    if (close != pattern.size() - 1) break;
    pattern = pattern.substr(open, close - open);
  }
  // Starting with one empty entry makes a pattern without a bar come back as its own single
  // alternative.
  std::vector<std::string> alternatives(1);
  int depth = 0;
  for (char c : pattern) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Only a bar outside every group splits: "a (b|c)|d" gives "a (b|c)" and "d".
    if (c == '|' && depth == 0) {
      alternatives.emplace_back();
      continue;
    }
    alternatives.back() += c;
  }
  return alternatives;
}

// The core and the sentences are built once for the suite and only read by the tests. s_forms and
// s_heard run in parallel: entry i of s_heard is the text of form i after the recogniser's number
// conversion, so neither may be reordered or filtered alone.
class VoiceGrammarTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come first, since AsRecognised below runs Python code.
    pyvelquor_test::StartInterpreter();
    // The folders are redirected before the Core exists and given back only after it is deleted,
    // so its whole life falls inside the redirection.
    s_folders = new testing_support::RedirectedUserFolders;
    s_core = new Core(glm::ivec2(96, 96), true, false);
    s_forms = new std::vector<GrammarForm>(testing_support::GrammarForms(
        ReadText(std::string(VELQUOR_PYTHON_RESOURCES) + "/velquor_speech/voicecommands.gram"),
        {{"number", {"forty five", "seven", "two hundred and five"}}}));
    s_heard = new std::vector<std::string>(AsRecognised(*s_forms));
  }
  static void TearDownTestSuite() {
    delete s_heard;
    delete s_forms;
    delete s_core;
    delete s_folders;
  }

  // The texts as the recogniser hands them on: spoken numbers as digits.
  static std::vector<std::string> AsRecognised(const std::vector<GrammarForm>& forms) {
    std::vector<std::string> said;
    for (const GrammarForm& form : forms) said.push_back(form.text);
    return ThroughRecogniser(said, "velquor_speech.digits_for_numbers(line)");
  }

  // `expression` of each line (named `line` there) with the recogniser's
  // package imported.
  static std::vector<std::string> ThroughRecogniser(const std::vector<std::string>& lines, const char* expression) {
    // Both text files live in this folder, which must outlast the read at the end.
    testing_support::TempFolder folder;
    std::ofstream out((folder / "said.txt").string());
    for (const std::string& line : lines) out << line << "\n";
    // Closing flushes the buffered lines; Python opens the file by name next and would otherwise
    // miss some.
    out.close();
    // `expression` is pasted into the script as source. The inner with block closes heard.txt
    // before RunPython returns, so the read below sees all of it.
    pyvelquor_test::RunPython("import sys\nsys.path.insert(0, '" VELQUOR_PYTHON_RESOURCES "')\n"
                              "import velquor_speech\n"
                              "with open('" + (folder / "said.txt").string() + "') as said, open('" +
                              (folder / "heard.txt").string() + "', 'w') as heard:\n"
                              "    for line in said:\n"
                              "        line = line.strip()\n"
                              "        heard.write(" + expression + " + '\\n')\n");
    std::vector<std::string> heard;
    std::ifstream in((folder / "heard.txt").string());
    // An empty result still takes up a line, which keeps results and inputs in step. If the script
    // fails halfway the list is short, hence the size checks in the tests.
    for (std::string line; std::getline(in, line);) heard.push_back(line);
    return heard;
  }

  // A tag whose name starts with a digit names the command: tags "5" and "t5" give 5. No such tag
  // gives -1, a second one gives -2.
  static int TaggedCommand(const GrammarForm& form) {
    int command = -1;
    for (const GrammarForm::Tag& tag : form.tags)
      if (!tag.name.empty() && std::isdigit(static_cast<unsigned char>(tag.name[0]))) {
        if (command >= 0) return -2;
        command = std::stoi(tag.name);
      }
    return command;
  }

  static testing_support::RedirectedUserFolders* s_folders;
  static Core* s_core;
  static std::vector<GrammarForm>* s_forms;
  static std::vector<std::string>* s_heard;
};

testing_support::RedirectedUserFolders* VoiceGrammarTest::s_folders = nullptr;
Core* VoiceGrammarTest::s_core = nullptr;
std::vector<GrammarForm>* VoiceGrammarTest::s_forms = nullptr;
std::vector<std::string>* VoiceGrammarTest::s_heard = nullptr;

TEST_F(VoiceGrammarTest, EverySentenceOfTheGrammarReachesTheCommandAndWordsItsTagsName) {
  // The loop indexes both lists with one counter, so unequal sizes must end the test here.
  ASSERT_EQ(s_heard->size(), s_forms->size());
  // With few or no sentences the loop would find nothing wrong and pass without testing anything.
  ASSERT_GT(s_forms->size(), 1000u);
  const VoiceCmd::VoiceCommandManager& manager = *s_core->GetVoiceCommandManager();
  // Mismatches are gathered rather than asserted one by one, so a single run shows how far a
  // change to the grammar or the table reaches.
  std::vector<std::string> wrong;
  for (size_t i = 0; i < s_forms->size(); ++i) {
    const GrammarForm& form = (*s_forms)[i];
    const std::string& heard = (*s_heard)[i];
    const int tagged = TaggedCommand(form);
    if (tagged < 0) {
      wrong.push_back("\"" + heard + "\" carries " + (tagged == -1 ? "no" : "two") + " command tags");
      continue;
    }
    // Tagged commands are 0 or more here, so a command left at -1 counts as a mismatch.
    int command = -1;
    VoiceCmd::VoiceCommandManager::Arguments arguments;
    manager.Parse(heard, command, arguments);
    if (command != tagged) {
      wrong.push_back("\"" + heard + "\" is command " + std::to_string(command) + ", tagged " +
                      std::to_string(tagged));
      continue;
    }
    for (const GrammarForm::Tag& tag : form.tags) {
      // Names of the form "t12" mean token 12; command tags and unnamed ones are passed over.
      if (tag.name.size() < 2 || tag.name[0] != 't') continue;
      const int token = std::stoi(tag.name.substr(1));
      const auto captured = arguments.find(token);
      // Just the last word of the tagged words has to match the capture: for "please toggle" that
      // is "toggle".
      if (captured == arguments.end() || captured->second != LastWord(tag.tagged))
        wrong.push_back("\"" + heard + "\" gives token " + std::to_string(token) + " \"" +
                        (captured == arguments.end() ? "(not a token of the command)" : captured->second) +
                        "\", said \"" + LastWord(tag.tagged) + "\"");
    }
  }
  std::string first;
  // The message lists at most 25 mismatches but gives the full count.
  for (size_t i = 0; i < wrong.size() && i < 25; ++i) first += wrong[i] + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << s_forms->size() << " sentences, first:\n" << first;
}

TEST_F(VoiceGrammarTest, EveryAlternativeOfEveryCommandPatternCanBeSaid) {
  std::vector<std::string> unsaid;
  for (const auto& [command, pattern] : s_core->GetVoiceCommandManager()->GetCommandPatterns()) {
    for (const std::string& alternative : TopAlternatives(pattern)) {
      // Each alternative is compiled by itself, because a match of the whole pattern would not
      // tell which alternative made it.
      const VoiceCmd::VoicePattern compiled(alternative);
      bool said = false;
      // A sentence counts only when it is tagged with this very command; the cheap tag check runs
      // before the pattern search, and the first hit ends the loop.
      for (size_t i = 0; i < s_forms->size() && !said; ++i)
        said = TaggedCommand((*s_forms)[i]) == command && compiled.Search((*s_heard)[i]);
      if (!said) unsaid.push_back(std::to_string(command) + ": " + alternative);
    }
  }
  std::string list;
  for (const std::string& entry : unsaid) list += entry + "\n";
  EXPECT_TRUE(unsaid.empty()) << "patterns no sentence of the grammar reaches:\n" << list;
}

// The recogniser refuses a hypothesis when a close competitor means
// another command; one it takes to mean the same is no competitor. So two
// sentences of the same meaning to it must be one command with the same
// words to the handlers, or a close competitor of another command would
// let the hypothesis through.
TEST_F(VoiceGrammarTest, SentencesTheRecogniserTakesAlikeRunOneCommandWithTheSameWords) {
  // The meaning is taken from the converted text, digits included, and joined into one line per
  // sentence to serve as a map key.
  const std::vector<std::string> meanings =
      ThroughRecogniser(*s_heard, "' '.join(velquor_speech.command_meaning(line))");
  ASSERT_EQ(meanings.size(), s_heard->size());
  const VoiceCmd::VoiceCommandManager& manager = *s_core->GetVoiceCommandManager();
  struct Reading {
    std::string sentence;
    int command;
    VoiceCmd::VoiceCommandManager::Arguments words;
  };
  // Holds the first reading met for each meaning. Later ones are compared with that one alone,
  // which is enough because equality carries over between them.
  std::map<std::string, Reading> first;
  std::vector<std::string> apart;
  size_t alike = 0;
  for (size_t i = 0; i < meanings.size(); ++i) {
    Reading reading{(*s_heard)[i], -1, {}};
    VoiceCmd::VoiceCommandManager::Arguments arguments;
    manager.Parse(reading.sentence, reading.command, arguments);
    reading.words = testing_support::HandledVoiceWords(arguments);
    // emplace leaves an existing entry untouched, so `found` is the earlier reading whenever
    // `inserted` is false.
    const auto [found, inserted] = first.emplace(meanings[i], reading);
    if (inserted) continue;
    ++alike;
    if (found->second.command != reading.command || found->second.words != reading.words)
      apart.push_back("\"" + found->second.sentence + "\" and \"" + reading.sentence + "\"");
  }
  // Guards against an empty pass: if every meaning were unique, nothing would have been compared.
  // Five sentences with one meaning add 4 to the count.
  EXPECT_GT(alike, 100u) << "the optional words and the bound words' synonyms give sentences alike";
  std::string list;
  for (size_t i = 0; i < apart.size() && i < 25; ++i) list += apart[i] + "\n";
  EXPECT_TRUE(apart.empty()) << apart.size() << " pairs taken alike that the table runs apart, first:\n" << list;
}

}  // namespace
