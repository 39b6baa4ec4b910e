#include "neuronhoc/hocimporter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "misc/filehelpers/stringutils.h"
#include "misc/textpattern.h"
#include "neuronhoc/hoccodelines.h"
#include "neuronhoc/swctypenames.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The expressions a HOC file is read with, compiled when a file is first
// read: as globals they were compiled at every start of the program, tens of
// milliseconds of each start in the sanitised build.
struct HocExpressions {
// A section: a name, or an array's name and index ("sections[3]").
#define VELQUOR_HOC_SECTION R"(([A-Za-z_][A-Za-z0-9_]*)(?:\[([0-9]+)\])?)"
// A real with an optional exponent, so that 1.5e-05 reads whole.
#define VELQUOR_HOC_REAL R"((-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?))"
  // "connect child(0), parent(x)": the child's name and index, the
  // parent's name, index and x.
  const TextPattern connect{R"(connect\s+)" VELQUOR_HOC_SECTION R"(\s*\(\s*[0-9.]+\s*\)\s*,\s*)"
                            VELQUOR_HOC_SECTION R"(\s*\(\s*)" VELQUOR_HOC_REAL R"(\s*\))"};
  // "parent connect child(0), x", as NEURON's importer writes it: the
  // parent's name and index, the child's, and x.
  const TextPattern parentConnect{VELQUOR_HOC_SECTION R"(\s+connect\s+)" VELQUOR_HOC_SECTION
                                  R"(\s*\(\s*[0-9.]+\s*\)\s*,\s*)" VELQUOR_HOC_REAL};
  // "for i = a, b connect child[i](0), parent(x)", as NEURON's cell
  // builder writes the connects of an array's sections: the loop's name,
  // a and b, the child array, the parent's name, then the parent's index as
  // the loop's name and an offset ("[i+1]", "[i-2]") or as a number, and x.
  const TextPattern connectLoop{R"(for\s+([A-Za-z_][A-Za-z0-9_]*)\s*=\s*([0-9]+)\s*,\s*([0-9]+)\s+connect\s+)"
                                R"(([A-Za-z_][A-Za-z0-9_]*)\[\s*\1\s*\]\s*\(\s*[0-9.]+\s*\)\s*,\s*)"
                                R"(([A-Za-z_][A-Za-z0-9_]*)(?:\[\s*(?:(\1)\s*([-+]\s*[0-9]+)?|([0-9]+))\s*\])?)"
                                R"(\s*\(\s*)" VELQUOR_HOC_REAL R"(\s*\))"};
  // A connect statement of any other form, which those above cannot read.
  const TextPattern anyConnect{R"((?:^|[^A-Za-z0-9_])connect\s)"};
#undef VELQUOR_HOC_REAL
#undef VELQUOR_HOC_SECTION
};

// hoc's words that stand where a section's name may, and are none.
bool HocKeyword(std::string_view name) {
  return name == "forall" || name == "forsec" || name == "ifsec" || name == "else" || name == "return";
}

// The words that open a brace of hoc's own code, which keeps the section
// around it: procedures, loops and conditions.
bool HocCodeWord(std::string_view word) {
  for (const char* code : {"proc", "func", "obfunc", "iterator", "if", "else", "while", "for"})
    if (word == code) return true;
  return false;
}

bool HocWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether a "for i = a, b" head goes on with the sections it runs a block
// of ("for i = 0, 2 dend[i]"): a word after the bound, where "b - 1" would
// have an operator.
bool HocLoopOverSections(std::string_view head) {
  const size_t comma = head.find_last_of(',');
  if (head.substr(0, 3) != "for" || comma == std::string_view::npos) return false;
  const std::string_view bound = head.substr(comma + 1);
  const size_t start = bound.find_first_not_of(" \t");
  const size_t blank = bound.find_last_of(" \t");
  if (start == std::string_view::npos || blank == std::string_view::npos || blank < start) return false;
  const size_t before = bound.find_last_not_of(" \t", blank);
  const char last = bound[blank + 1];
  return (std::isalpha(static_cast<unsigned char>(last)) != 0 || last == '_') &&
         (HocWordCharacter(bound[before]) || bound[before] == ')' || bound[before] == ']');
}

std::string_view HocTrimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The leading word of `text` ("proc" of "proc shape() ").
std::string_view HocFirstWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && HocWordCharacter(text[end])) ++end;
  return text.substr(0, end);
}

// Whether `text` is a section's name and nothing else: "soma", "dend[2]";
// `name` and `index` ("" for none) get its parts.
bool HocSectionToken(std::string_view text, std::string& name, std::string& index) {
  const std::string_view word = HocFirstWord(text);
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) || HocKeyword(word)) return false;
  std::string_view rest = text.substr(word.size());
  if (!rest.empty()) {
    if (rest.size() < 3 || rest.front() != '[' || rest.back() != ']') return false;
    rest = rest.substr(1, rest.size() - 2);
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
  }
  name = word;
  index = rest;
  return true;
}

// The name a section is referred to by: "soma", "dend[0]".
std::string HocSectionName(const std::string& name, const std::string& index) {
  return index.empty() ? name : name + "[" + index + "]";
}

// The longest line matched against the patterns: far longer than any
// connect, and far short of what the matcher's stack takes.
constexpr size_t kHocLongestPatternLine = 4096;

// The connects the loops of one file may make: far more than any cell's
// sections, and few enough to hold.
constexpr size_t kMaxHocLoopConnects = size_t(1) << 20;

const HocExpressions& Hoc() {
  static const HocExpressions expressions;
  return expressions;
}

// Raised for a line the reader cannot take, with the line.
struct HocLineError : std::runtime_error {
  HocLineError(size_t line, const std::string& why) : std::runtime_error(why), line(line) {}
  size_t line;
};

// Raised for a captured number the conversion rejects.
struct HocNumberError : HocLineError {
  HocNumberError(size_t line, const std::string& text)
      : HocLineError(line, "\"" + text + "\" is not a usable number") {}
};

// Whether the code ends in a backslash (blanks after it aside).
bool HocContinues(const std::string& code) {
  const size_t last = code.find_last_not_of(" \t");
  return last != std::string::npos && code[last] == '\\';
}

int32_t HocInteger(const std::string& text, size_t line) {
  try {
    return std::stoi(text);
  } catch (const std::logic_error&) {
    throw HocNumberError(line, text);
  }
}

float HocReal(const std::string& text, size_t line) {
  try {
    return std::stof(text);
  } catch (const std::logic_error&) {
    throw HocNumberError(line, text);
  }
}

// The ")" that closes the "(" at `open`, as calls nest them; npos when the
// code ends before it.
size_t HocClosingParenthesis(std::string_view code, size_t open) {
  size_t depth = 0;
  for (size_t at = open; at < code.size(); ++at) {
    if (code[at] == '(') ++depth;
    if (code[at] == ')' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// How much of a statement the reader cannot follow its message quotes.
constexpr size_t kHocQuotedStatement = 48;

std::string HocQuoted(std::string_view statement) {
  if (statement.size() <= kHocQuotedStatement) return "\"" + std::string(statement) + "\"";
  return "\"" + std::string(statement.substr(0, kHocQuotedStatement)) + "...\"";
}

// The four numbers of a pt3dadd's arguments (x, y, z, diameter); false for
// arguments of another form.
bool HocPointArguments(std::string_view arguments, size_t line, std::vector<float>& values) {
  values.clear();
  for (size_t from = 0; from <= arguments.size();) {
    const size_t comma = std::min(arguments.find(',', from), arguments.size());
    const std::string_view number = HocTrimmed(arguments.substr(from, comma - from));
    // from_chars reads "nan" and "inf" too, which hoc takes for names.
    const bool numeral = !number.empty() && (std::isdigit(static_cast<unsigned char>(number.back())) ||
                                             number.back() == '.');
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (!numeral || end != number.data() + number.size()) return false;
    if (error != std::errc()) throw HocNumberError(line, std::string(number));
    values.push_back(value);
    from = comma + 1;
  }
  return values.size() == 4;
}

}  // namespace

HocImporter::HocImporter(SWCP::Graph* target) : m_target(target) {
  for (const SWCTypeName& name : ReadSWCTypeNames())
    if (name.number) m_typeTable[name.name] = *name.number;
}

bool HocImporter::Import(const std::vector<std::string>& paths) {
  if (!Parse(paths)) return false;
  Build();
  return true;
}

bool HocImporter::Parse(const std::vector<std::string>& paths) {
  m_sections.clear();
  m_jointIds.clear();
  m_pointCounter = 0;
  for (const std::string& path : paths)
    if (!ParseFile(path)) return false;
  std::reverse(m_sections.begin(), m_sections.end());
  return true;
}

bool HocImporter::ParseFile(const std::string& path) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("The hoc file %s cannot be opened", path.c_str());
    return false;
  }
  const std::vector<std::string> lines = HocCodeLines(ReadFileToString(file));
  const int64_t firstPoint = m_pointCounter;
  const size_t firstSection = m_sections.size();
  FileState state;
  state.path = path;
  try {
    for (size_t index = 0; index < lines.size(); ++index) {
      const std::string& line = lines[index];
      ReadTypeLine(line, state);
      ReadPatternLine(line, index + 1, state);
      ReadCreateLine(lines, index, state);
      ReadAccessLine(line, state);
      ReadCodeLine(line, index + 1, state);
    }
    if (!state.braces.empty())
      throw HocLineError(state.braces.back().line, "its { is not closed by the end of the file");
  } catch (const HocLineError& error) {
    LOG_ERROR("The hoc file %s cannot be read: line %zu: %s", path.c_str(), error.line, error.what());
    return false;
  }
  if (state.pointsLeftOut != 0) {
    LOG_WARNING("The hoc file %s: %zu point%s of no section it can name (the first on line %zu) left out",
                path.c_str(), state.pointsLeftOut, state.pointsLeftOut == 1 ? "" : "s", state.firstPointLeftOut);
  }
  AddBlocklessSections(state);
  const HocJoints joints(state.connects, state.named, path);
  NumberPoints(firstSection);
  m_jointIds.merge(joints.JointIds());
  if (m_pointCounter == firstPoint) {
    LOG_ERROR("The hoc file %s holds no section with points (no \"sections[i] {\" block of pt3dadd lines)",
              path.c_str());
    return false;
  }
  return true;
}

// The standard library's matcher takes a call per character it matches:
// on lines far longer than code is written it ran out of stack.
void HocImporter::ReadPatternLine(const std::string& line, size_t lineNumber, FileState& state) {
  if (line.size() <= kHocLongestPatternLine) {
    ReadConnectLine(line, lineNumber, state);
  } else if (line.find("connect") != std::string::npos) {
    LOG_WARNING("The hoc file %s: line %zu is %zu characters long; its connects are not read", state.path.c_str(),
                lineNumber, line.size());
  }
}

// "dend.append()" alone: the accessed section, the one that follows, goes
// into the list. One after "forall", "forsec" or a section's name appends
// the sections so named, which their own names type.
void HocImporter::ReadTypeLine(const std::string& line, FileState& state) {
  const std::string_view code = HocTrimmed(line);
  const std::string_view list = HocFirstWord(code);
  if (list.empty() || code.substr(list.size(), 7) != ".append") return;
  state.type = TypeOfName(std::string(list));
  state.typeRead = true;
}

// As written in "swcTypes", or as the writer makes a type name that is no
// hoc name into one.
std::optional<int32_t> HocImporter::KnownType(const std::string& name) const {
  const auto found = m_typeTable.find(name);
  if (found != m_typeTable.end()) return found->second;
  for (const auto& [known, number] : m_typeTable)
    if (HocListName(known, number) == name) return number;
  return std::nullopt;
}

int32_t HocImporter::TypeOfName(const std::string& name) {
  if (const std::optional<int32_t> known = KnownType(name)) return *known;
  // The writer's name for a type without a name.
  if (const std::optional<int32_t> unknown = HocUnknownListType(name)) return *unknown;
  int32_t next = 0;
  for (const auto& [known, number] : m_typeTable) next = std::max(next, number + 1);
  m_typeTable[name] = next;
  return next;
}

// A create statement may go on over lines ended by a backslash.
void HocImporter::ReadCreateLine(const std::vector<std::string>& lines, size_t index, FileState& state) {
  const std::string_view code = HocTrimmed(lines[index]);
  const std::string_view word = HocFirstWord(code);
  if (word != "create" || word.size() == code.size() || (code[word.size()] != ' ' && code[word.size()] != '\t'))
    return;
  std::string created(code.substr(word.size()));
  for (size_t next = index + 1; HocContinues(created) && next < lines.size(); ++next) {
    created.erase(created.find_last_of('\\'));
    created += lines[next];
  }
  std::string name;
  std::string number;
  for (size_t start = 0; start <= created.size();) {
    const size_t end = std::min(created.find(',', start), created.size());
    std::string item = created.substr(start, end - start);
    std::erase_if(item, [](char c) { return c == ' ' || c == '\t'; });
    if (HocSectionToken(item, name, number)) {
      if (number.empty()) state.created.insert(name);
      else state.arrays[name] = HocInteger(number, index + 1);
    }
    start = end + 1;
  }
}

// A created array's bare name is its first section, as in NEURON.
std::string HocImporter::SectionName(const std::string& name, const std::string& index, const FileState& state) {
  return index.empty() && state.arrays.count(name) != 0 ? name + "[0]" : HocSectionName(name, index);
}

bool HocImporter::IsCreated(const std::string& name, const FileState& state) {
  if (state.created.count(name) != 0) return true;
  const size_t bracket = name.find('[');
  if (bracket == std::string::npos || bracket + 1 >= name.size()) return false;
  const auto array = state.arrays.find(name.substr(0, bracket));
  int64_t index = -1;
  const char* const last = name.data() + name.size() - 1;
  const auto [end, error] = std::from_chars(name.data() + bracket + 1, last, index);
  return array != state.arrays.end() && error == std::errc() && end == last && *last == ']' && index >= 0 &&
         index < array->second;
}

void HocImporter::AddBlocklessSections(FileState& state) {
  for (const HocConnect& connect : state.connects) {
    for (const std::string* name : {&connect.child, &connect.parent}) {
      if (state.named.count(*name) != 0 || !IsCreated(*name, state)) continue;
      auto section = std::make_shared<HocSection>();
      section->name = *name;
      state.named.emplace(*name, std::move(section));
    }
  }
}

void HocImporter::ReadConnectLine(const std::string& line, size_t lineNumber, FileState& state) {
  std::vector<std::string> sections;
  if (Hoc().connect.Search(line, sections)) {
    AddConnect(SectionName(sections[1], sections[2], state), SectionName(sections[3], sections[4], state),
               sections[5], lineNumber, state);
  } else if (Hoc().parentConnect.Search(line, sections)) {
    AddConnect(SectionName(sections[3], sections[4], state), SectionName(sections[1], sections[2], state),
               sections[5], lineNumber, state);
  } else if (Hoc().connectLoop.Search(line, sections)) {
    AddConnectLoop(sections, lineNumber, state);
  } else if (Hoc().anyConnect.Search(line, sections)) {
    LOG_WARNING("The hoc file %s: line %zu connects sections in a form it cannot read; left out", state.path.c_str(),
                lineNumber);
  }
}

void HocImporter::AddConnect(const std::string& child, const std::string& parent, const std::string& position,
                             size_t lineNumber, FileState& state) {
  const double x = HocReal(position, lineNumber);
  state.connects.push_back({child, parent, std::clamp(x, 0.0, 1.0), lineNumber});
}

// The loop's connects, one for each section of the child array from a to
// b that the file creates.
void HocImporter::AddConnectLoop(const std::vector<std::string>& loop, size_t lineNumber, FileState& state) {
  const auto array = state.arrays.find(loop[4]);
  if (array == state.arrays.end()) {
    LOG_WARNING("The hoc file %s: line %zu connects the sections of an array it does not create; left out",
                state.path.c_str(), lineNumber);
    return;
  }
  const int64_t first = HocInteger(loop[2], lineNumber);
  const int64_t last = std::min<int64_t>(HocInteger(loop[3], lineNumber), int64_t(array->second) - 1);
  if (last >= first && state.loopConnects + size_t(last - first + 1) > kMaxHocLoopConnects) {
    throw HocLineError(lineNumber, "its loops connect more than " + std::to_string(kMaxHocLoopConnects) + " sections");
  }
  std::string offset = loop[7];
  offset.erase(std::remove(offset.begin(), offset.end(), ' '), offset.end());
  const int64_t shift = offset.empty() ? 0 : HocInteger(offset, lineNumber);
  for (int64_t i = first; i <= last; ++i) {
    const std::string parent = !loop[6].empty()   ? HocSectionName(loop[5], std::to_string(i + shift))
                               : !loop[8].empty() ? HocSectionName(loop[5], loop[8])
                                                  : SectionName(loop[5], "", state);
    AddConnect(HocSectionName(loop[4], std::to_string(i)), parent, loop[9], lineNumber, state);
    ++state.loopConnects;
  }
}

// "access soma": the section whose points the statements outside any
// section's block add to.
void HocImporter::ReadAccessLine(const std::string& line, FileState& state) {
  const std::string_view code = HocTrimmed(line);
  if (HocFirstWord(code) != "access") return;
  std::string name;
  std::string index;
  if (!HocSectionToken(HocTrimmed(code.substr(6)), name, index)) return;
  state.accessed = SectionName(name, index, state);
  state.accessedSection = nullptr;
}

// The line's statements between its braces, each brace opening or closing
// a block as hoc nests them.
void HocImporter::ReadCodeLine(const std::string& line, size_t lineNumber, FileState& state) {
  const std::string_view code = line;
  size_t from = 0;
  for (size_t brace = code.find_first_of("{}"); brace != std::string_view::npos;
       brace = code.find_first_of("{}", from)) {
    const std::string_view statements = code.substr(from, brace - from);
    if (code[brace] == '{') {
      OpenBlock(HocTrimmed(statements), lineNumber, state);
    } else {
      ReadStatements(statements, lineNumber, state);
      if (state.braces.empty()) throw HocLineError(lineNumber, "a } closes no block");
      state.braces.pop_back();
    }
    from = brace + 1;
  }
  ReadStatements(code.substr(from), lineNumber, state);
}

// What the text before a brace opens: a section's block when it is a
// section's name alone, hoc's code after one of its words (or nothing),
// else a block of sections the reader cannot name ("forall", "dend[i]").
void HocImporter::OpenBlock(std::string_view head, size_t lineNumber, FileState& state) {
  std::string name;
  std::string index;
  OpenBrace brace{OpenBrace::Kind::Unnamed, nullptr, lineNumber};
  if (HocSectionToken(head, name, index)) {
    brace = {OpenBrace::Kind::Section, &SectionNamed(name, index, lineNumber, state), lineNumber};
  } else if (head.empty() || (HocCodeWord(HocFirstWord(head)) && !HocLoopOverSections(head))) {
    brace.kind = OpenBrace::Kind::Code;
  }
  state.braces.push_back(brace);
}

// The section that statements without a section's name before them add to:
// that of the innermost section's block, none inside a block the reader
// cannot name, and outside any the accessed one.
HocSection* HocImporter::CurrentSection(size_t lineNumber, FileState& state) {
  for (auto brace = state.braces.rbegin(); brace != state.braces.rend(); ++brace) {
    if (brace->kind == OpenBrace::Kind::Section) return brace->section;
    if (brace->kind == OpenBrace::Kind::Unnamed) return nullptr;
  }
  if (state.accessed.empty()) return nullptr;
  if (state.accessedSection == nullptr) {
    std::string name = state.accessed;
    std::string index;
    const size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
      index = name.substr(bracket + 1, name.size() - bracket - 2);
      name.erase(bracket);
    }
    state.accessedSection = &SectionNamed(name, index, lineNumber, state);
  }
  return state.accessedSection;
}

// The section a statement adds to: the one its last word names ("dend[2]
// pt3dadd(...)"), else the current one; none after "forall" or "forsec".
HocSection* HocImporter::TargetSection(std::string_view before, size_t lineNumber, FileState& state) {
  before = HocTrimmed(before);
  const size_t blank = before.find_last_of(" \t");
  const std::string_view last = blank == std::string_view::npos ? before : before.substr(blank + 1);
  std::string name;
  std::string index;
  if (HocSectionToken(last, name, index)) return &SectionNamed(name, index, lineNumber, state);
  for (const std::string_view every : {"forall", "forsec", "ifsec"})
    if (before.find(every) != std::string_view::npos) return nullptr;
  return CurrentSection(lineNumber, state);
}

// Each pt3dadd and pt3dclear call of `code`: a point of the section it
// adds to, or the end of that section's points before it. Other calls
// (pt3dstyle) are no points.
void HocImporter::ReadStatements(std::string_view code, size_t lineNumber, FileState& state) {
  size_t from = 0;
  for (size_t at = code.find("pt3d"); at != std::string_view::npos; at = code.find("pt3d", at)) {
    size_t end = at;
    while (end < code.size() && HocWordCharacter(code[end])) ++end;
    const size_t open = code.find_first_not_of(" \t", end);
    if ((at > 0 && HocWordCharacter(code[at - 1])) || open == std::string_view::npos || code[open] != '(') {
      at = end;
      continue;
    }
    const std::string_view call = code.substr(at, end - at);
    const size_t close = HocClosingParenthesis(code, open);
    if (close == std::string_view::npos) throw HocLineError(lineNumber, "its " + std::string(call) + "( is not closed");
    HocSection* section = call == "pt3dadd" || call == "pt3dclear"
                              ? TargetSection(code.substr(from, at - from), lineNumber, state)
                              : nullptr;
    if (section != nullptr && call == "pt3dclear") section->points.clear();
    std::vector<float> values;
    const bool point = call == "pt3dadd";
    if (point && !HocPointArguments(code.substr(open + 1, close - open - 1), lineNumber, values)) {
      throw HocLineError(lineNumber, HocQuoted(code.substr(at, close + 1 - at)) +
                                         " is no point of four numbers; the reader computes none");
    }
    if (point && section != nullptr) {
      section->points.emplace_back(0, section->type, values[0], values[1], values[2], values[3] * 0.5f);
    } else if (point && state.pointsLeftOut++ == 0) {
      state.firstPointLeftOut = lineNumber;
    }
    from = at = close + 1;
  }
}

// A block or a statement naming a section read before goes on with it, as
// NEURON adds a block's points to the section it names: its cell builder
// cuts a long section's points into several blocks.
HocSection& HocImporter::SectionNamed(const std::string& name, const std::string& index, size_t lineNumber,
                                      FileState& state) {
  const std::string fullName = SectionName(name, index, state);
  std::shared_ptr<HocSection>& section = state.named[fullName];
  if (!section) {
    section = std::make_shared<HocSection>();
    section->name = fullName;
    if (!index.empty()) section->number = HocInteger(index, lineNumber);
    m_sections.push_back(section);
  }
  if (section->points.empty()) section->type = state.typeRead ? state.type : KnownType(name).value_or(0);
  state.type = 0;
  state.typeRead = false;
  return *section;
}

void HocImporter::NumberPoints(size_t first) {
  for (size_t i = first; i < m_sections.size(); ++i)
    for (SWCP::Vertex& point : m_sections[i]->points) point.id = m_pointCounter++;
}

void HocImporter::Build() {
  m_target->vertices.clear();
  m_target->edges.clear();
  for (const auto& section : m_sections) {
    for (size_t i = 0; i < section->points.size(); ++i) {
      const SWCP::Vertex& point = section->points[i];
      m_target->vertices.push_back(point);
      if (i > 0) {
        m_target->edges.emplace_back(section->points[i - 1].id, point.id);
      } else if (const auto joint = m_jointIds.find(section.get()); joint != m_jointIds.end()) {
        m_target->edges.emplace_back(joint->second, point.id);
      }
    }
  }
}

std::map<int64_t, int32_t> HocImporter::GetSectionMapping() const {
  std::map<int64_t, int32_t> mapping;
  for (const auto& section : m_sections)
    for (const SWCP::Vertex& point : section->points) mapping[point.id] = section->number;
  return mapping;
}
