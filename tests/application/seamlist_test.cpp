// The list of seams in docs/seams.md is what the sources hold: a scan of
// sources/ for the shapes a service reached idle takes (a "not yet" remark,
// a "not available in this build" message, a registry stand-in, a
// do-nothing default of a services interface nobody overrides, a factory
// or launcher hook nobody registers) finds exactly the listed rows, so a
// new seam fails naming its file and line, and a row whose seam is gone
// fails until it is taken off the list.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/seamlist.h"
#include "support/sourcetext.h"

// Named: the test files of a batch share one anonymous namespace.
namespace seam_scan {

using SeamList::Row;

// One place the scan found: its kind, file (relative to sources/), line and
// the text a row's key is looked for in.
struct Found {
  std::string kind;
  std::string file;
  int line;
  std::string text;
};

using SourceFiles = std::map<std::string, std::vector<SourceText::Line>>;

const std::regex kRemark(
    "TODO|FIXME|not built yet|not yet built|does not exist yet|once [\\w' -]+ exists?|until (it|they) exists?");
// A body that only answers a fixed value or sets its arguments aside.
const std::regex kDefaultBody(
    R"(virtual\s[^;{]*?\b(\w+)\s*\([^;{]*\)\s*(const)?\s*\{\s*(\(void\)\s*\w+;\s*)*(return [^;]*;)?\s*\})");
const std::regex kOverride(R"(\b(\w+)\s*\([^;{]*\)\s*(const)?\s*(noexcept)?\s*(override|final)\b)");
const std::regex kHook(R"(\bvoid (Set(\w*Model)?Factory|Set\w*Launcher)\s*\()");
const std::regex kStandIn(R"(\bStandIn(MenuHandler|ComponentOf)\b)");
const std::regex kLiteral(R"re("((?:[^"\\]|\\.)*)")re");

std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

std::string Folder(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string BaseName(const std::string& file) { return file.substr(file.rfind('/') + 1); }

// Whether `text` holds one of `words`: the scan's regular expressions are
// slow, and most lines hold none of what they look for.
bool Holds(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text.find(word) != std::string::npos) return true;
  return false;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether any file but `file`'s own header and source pair holds a call
// of `name` in its code (through one of the `qualifiers` ("A|B"), an object
// or, without qualifiers, by the name alone): a hook someone registers, a setter
// someone calls.
bool CalledOutsideThePair(const SourceFiles& files, const std::string& file, const std::string& name,
                          bool outsideTheFolder, const std::string& qualifiers = {}) {
  const std::regex call(qualifiers.empty() ? "\\b" + name + "\\s*\\("
                                          : "(\\b(" + qualifiers + ")::|\\.|->)" + name + "\\s*\\(");
  // Hooks and setters answer nothing: a line that names one after `void`
  // declares or defines it.
  const std::regex declaration("\\bvoid\\s+(\\w+::)*" + name + "\\s*\\(");
  for (const auto& [other, lines] : files) {
    if (Stem(other) == Stem(file)) continue;
    if (outsideTheFolder && Folder(other) == Folder(file)) continue;
    for (const SourceText::Line& line : lines) {
      if (line.code.find(name) == std::string::npos) continue;
      if (std::regex_search(line.code, call) && !std::regex_search(line.code, declaration)) return true;
    }
  }
  return false;
}

// The classes and namespaces opened above a header's line `index`, one
// of which it is declared in, as a pattern ("A|B").
std::string EnclosingNames(const std::vector<SourceText::Line>& lines, size_t index) {
  static const std::regex opening(R"(^\s*(class|struct|namespace)\s+(\w+)[^;]*$)");
  std::string names;
  for (size_t at = 0; at <= index; ++at) {
    std::smatch match;
    if (std::regex_search(lines[at].code, match, opening)) names += (names.empty() ? "" : "|") + match[2].str();
  }
  return names;
}

bool PairMentions(const SourceFiles& files, const std::string& file, const std::string& word) {
  const auto source = files.find(Stem(file) + ".cpp");
  if (source == files.end()) return false;
  for (const SourceText::Line& line : source->second)
    if (line.code.find(word) != std::string::npos) return true;
  return false;
}

// Who derives from whom and what each file pair overrides, read in one
// pass over the sources.
struct Derivations {
  std::map<std::string, std::set<std::string>> stemsByBase;
  std::map<std::string, std::set<std::string>> overridesByStem;
};

Derivations ReadDerivations(const SourceFiles& files) {
  static const std::regex base(R"(public\s+(\w+))");
  Derivations derivations;
  for (const auto& [file, lines] : files) {
    for (const SourceText::Line& line : lines) {
      if (Holds(line.code, {"public"}))
        for (std::sregex_iterator it(line.code.begin(), line.code.end(), base), end; it != end; ++it)
          derivations.stemsByBase[(*it)[1]].insert(Stem(file));
      if (Holds(line.code, {"override", "final"}))
        for (std::sregex_iterator it(line.code.begin(), line.code.end(), kOverride), end; it != end; ++it)
          derivations.overridesByStem[Stem(file)].insert((*it)[1]);
    }
  }
  return derivations;
}

// The names of the members overridden by the classes that derive from
// one declared in `interfaceFile`, in their files and those files' pairs.
std::set<std::string> OverriddenNames(const SourceFiles& files, const Derivations& derivations,
                                      const std::string& interfaceFile) {
  static const std::regex declared(R"(^\s*class\s+(\w+)[^;]*$)");
  std::set<std::string> names;
  for (const SourceText::Line& line : files.at(interfaceFile)) {
    std::smatch match;
    if (!Holds(line.code, {"class"}) || !std::regex_search(line.code, match, declared)) continue;
    const auto derived = derivations.stemsByBase.find(match[1]);
    if (derived == derivations.stemsByBase.end()) continue;
    for (const std::string& stem : derived->second) {
      const auto overrides = derivations.overridesByStem.find(stem);
      if (overrides != derivations.overridesByStem.end()) names.insert(overrides->second.begin(), overrides->second.end());
    }
  }
  return names;
}

void ScanMessages(const std::string& file, int number, const std::string& code, std::vector<Found>& found) {
  if (!Holds(code, {"not available"})) return;
  for (std::sregex_iterator it(code.begin(), code.end(), kLiteral), end; it != end; ++it) {
    const std::string literal = (*it)[1];
    // A reply that always refuses is a seam; one behind a check of a
    // missing service is the answer of a Core built without it.
    const bool unconditional = code.find("FinishWith(") != std::string::npos && code.find("if (") == std::string::npos;
    if (literal.find("not available in this build") != std::string::npos ||
        (unconditional && literal.find("not available") != std::string::npos))
      found.push_back({"unavailable", file, number, literal});
  }
}

// Every seam the sources of `files` hold, in file and line order.
std::vector<Found> ScanSeams(const SourceFiles& files) {
  const Derivations derivations = ReadDerivations(files);
  std::vector<Found> found;
  for (const auto& [file, lines] : files) {
    const bool header = EndsWith(file, ".h");
    const bool servicesInterface = header && EndsWith(file, "services.h");
    const std::set<std::string> overridden =
        servicesInterface ? OverriddenNames(files, derivations, file) : std::set<std::string>();
    const bool standInItself = BaseName(file).rfind("standin", 0) == 0;
    for (size_t index = 0; index < lines.size(); ++index) {
      const int number = static_cast<int>(index) + 1;
      const SourceText::Line& line = lines[index];
      std::smatch match;
      if (Holds(line.comment, {"TODO", "FIXME", "yet", "exist"}) && std::regex_search(line.comment, kRemark))
        found.push_back({"comment", file, number, line.comment});
      ScanMessages(file, number, line.code, found);
      if (!standInItself && Holds(line.code, {"StandIn"}) && std::regex_search(line.code, match, kStandIn))
        found.push_back({"standin", file, number, match[0]});
      if (servicesInterface && Holds(line.code, {"virtual"}) && std::regex_search(line.code, match, kDefaultBody) &&
          !overridden.count(match[1]))
        found.push_back({"idle", file, number, match[1]});
      if (header && Holds(line.code, {"Factory", "Launcher"}) && std::regex_search(line.code, match, kHook) &&
          !CalledOutsideThePair(files, file, match[1], false, EnclosingNames(lines, index)) &&
          !PairMentions(files, file, "BuiltIn"))
        found.push_back({"hook", file, number, match[1]});
    }
  }
  return found;
}

SourceFiles ReadSources(const boost::filesystem::path& root) {
  SourceFiles files;
  for (const auto& entry : boost::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    files[boost::filesystem::relative(entry.path(), root).generic_string()] =
        SourceText::SplitLines(SourceText::Read(entry.path()));
  }
  return files;
}

const boost::filesystem::path kRepository = boost::filesystem::path(VELQUOR_TESTS_SOURCE_DIR) / "..";

const SourceFiles& TheSources() {
  static const SourceFiles files = ReadSources(kRepository / "sources");
  return files;
}

const std::set<std::string> kScannedKinds = {"comment", "unavailable", "standin", "idle", "hook"};

bool Covers(const Row& row, const Found& found) {
  return row.kind == found.kind && row.file == found.file && found.text.find(row.key) != std::string::npos;
}

// What is wrong between the scan and the rows: each seam no row covers,
// each scanned-kind row that covers no seam.
std::vector<std::string> Mismatches(const std::vector<Found>& found, const std::vector<Row>& rows) {
  std::vector<std::string> problems;
  for (const Found& seam : found) {
    bool listed = false;
    for (const Row& row : rows) listed = listed || Covers(row, seam);
    if (!listed)
      problems.push_back("unlisted " + seam.kind + " seam at sources/" + seam.file + ":" + std::to_string(seam.line) +
                         ": " + seam.text);
  }
  for (const Row& row : rows) {
    if (!kScannedKinds.count(row.kind)) continue;
    bool present = false;
    for (const Found& seam : found) present = present || Covers(row, seam);
    if (!present) problems.push_back("listed " + row.kind + " seam no longer in sources/" + row.file + ": " + row.key);
  }
  return problems;
}

SourceFiles Files(const std::map<std::string, std::string>& texts) {
  SourceFiles files;
  for (const auto& [name, text] : texts) files[name] = SourceText::SplitLines(text);
  return files;
}

TEST(SeamScanTest, FindsEachShapeOfSeamAndLeavesTheirLookalikes) {
  const SourceFiles files = Files({
      {"a/thing.cpp",
       "// Draws once the narration player exists.\n"      // waits for a named service
       "int x;  // TODO: ask the room\n"                   // a remark
       "const char* k = \"// not built yet\";\n"           // text in a literal, not a remark
       "void F() { Warn(\"Counting is not available in this build.\"); }\n"
       "void G() { if (a == nullptr) return FinishWith(\"Rooms are not available.\"); }\n"
       "void H() { FinishWith(\"vqFind is not available.\"); }\n"
       "auto menu = Make<StandInMenuHandler>();\n"},
      {"a/standinmenuhandler.h", "class StandInMenuHandler {};\n"},
      {"b/roomservices.h",
       "class RoomServices {\n"
       "  virtual void Join() {}\n"
       "  virtual bool IsOn() const { return false; }\n"
       "  virtual void Seat(int chair) { (void)chair; }\n"
       "  virtual void Leave() { Log(\"left\"); }\n"
       "  virtual int Count() const = 0;\n"
       "};\n"},
      {"b/coreroomservices.h", "class CoreRoomServices : public RoomServices {\n  void Join() override;\n};\n"},
      // Another class's member of the same name does not hide the seam.
      {"b/hall.h", "class Hall : public Building {\n  bool IsOn() const override;\n};\n"},
      {"c/segmenter.h", "namespace Segmenting {\nvoid SetFactory(Factory factory);\n}\n"},
      {"c/counter.h", "namespace Counting {\nvoid SetFactory(Factory factory);\n}\n"},
      {"c/meshfiles.h", "class MeshFiles {\n  static void SetFactory(Factory factory);\n};\n"},
      {"c/meshes.cpp", "void Open() { MeshFiles::SetFactory(Make); }\n"},
      {"c/counter.cpp", "Factory f = BuiltInFactory();\n"},
      {"d/runner.h", "  void SetScriptLauncher(Launcher launcher) { m = launcher; }\n"},
      {"e/app.cpp", "runner.SetScriptLauncher(Launch);\n"},
  });
  std::vector<std::string> seen;
  for (const Found& seam : ScanSeams(files))
    seen.push_back(seam.kind + " " + seam.file + ":" + std::to_string(seam.line) + " " + seam.text);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "comment a/thing.cpp:1  Draws once the narration player exists.",
                      "comment a/thing.cpp:2  TODO: ask the room",
                      "unavailable a/thing.cpp:4 Counting is not available in this build.",
                      "unavailable a/thing.cpp:6 vqFind is not available.",
                      "standin a/thing.cpp:7 StandInMenuHandler",
                      "idle b/roomservices.h:3 IsOn",
                      "idle b/roomservices.h:4 Seat",
                      "hook c/segmenter.h:2 SetFactory",
                  }));
}

TEST(SeamScanTest, ABlockCommentsRemarkIsFoundOnEachLineItSpans) {
  const SourceFiles files = Files({{"x.h", "/* first line\n   TODO second line */ int y;\n"}});
  const std::vector<Found> found = ScanSeams(files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 2);
  EXPECT_EQ(files.at("x.h")[1].code, " int y;");
}

TEST(SeamScanTest, MismatchesNameTheUnlistedSeamAndTheStaleRow) {
  const std::vector<Found> found = {{"hook", "c/segmenter.h", 31, "SetFactory"}};
  const std::vector<Row> rows = {{"hook", "c/segmenter.h", "SetFactory", "", ""},
                                 {"unavailable", "a/gone.cpp", "Gone is not available", "", ""},
                                 {"uncalled", "f/setter.h", "SetThing", "", ""}};
  EXPECT_TRUE(Mismatches(found, {rows[0]}).empty());
  EXPECT_EQ(Mismatches(found, rows),
            (std::vector<std::string>{"listed unavailable seam no longer in sources/a/gone.cpp: Gone is not available"}))
      << "a row of a kind the scan does not look for is checked on its own";
  EXPECT_EQ(Mismatches({{"idle", "b/roomservices.h", 3, "IsOn"}}, {}),
            (std::vector<std::string>{"unlisted idle seam at sources/b/roomservices.h:3: IsOn"}));
}

class SeamListTest : public testing::Test {
 protected:
  void SetUp() override {
    rows_ = SeamList::Read(kRepository / SeamList::kPath);
    ASSERT_FALSE(rows_.empty()) << "the list is read";
  }
  std::vector<Row> rows_;
};

TEST_F(SeamListTest, TheScanOfTheSourcesFindsExactlyTheListedSeams) {
  for (const std::string& problem : Mismatches(ScanSeams(TheSources()), rows_)) ADD_FAILURE() << problem;
}

TEST_F(SeamListTest, EveryRowSaysWhatIsReachedIdleAndWhyItStays) {
  for (const Row& row : rows_) {
    EXPECT_FALSE(row.what.empty()) << row.file << " " << row.key;
    EXPECT_FALSE(row.reason.empty()) << row.file << " " << row.key;
    if (row.kind != "step") {
      EXPECT_TRUE(TheSources().count(row.file)) << "no file sources/" << row.file;
    }
  }
}

// The rows the scan cannot find by shape are checked against the code they
// name, so they leave the list when their seam is closed: a setter nobody
// outside its own folder calls, a fragment of code that answers idle.
TEST_F(SeamListTest, UncalledAndAnchoredRowsStillHoldInTheSources) {
  for (const Row& row : rows_) {
    if (row.kind == "uncalled") {
      EXPECT_FALSE(CalledOutsideThePair(TheSources(), row.file, row.key, true))
          << row.key << " (sources/" << row.file << ") is called now: take its row off the list";
    } else if (row.kind == "anchored") {
      bool present = false;
      for (const SourceText::Line& line : TheSources().at(row.file))
        present = present || line.code.find(row.key) != std::string::npos;
      EXPECT_TRUE(present) << "sources/" << row.file << " no longer holds " << row.key
                           << ": take its row off the list";
    } else {
      EXPECT_TRUE(kScannedKinds.count(row.kind) || row.kind == "step") << "unknown kind " << row.kind;
    }
  }
}

}  // namespace seam_scan
