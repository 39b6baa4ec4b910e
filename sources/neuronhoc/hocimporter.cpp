#include "neuronhoc/hocimporter.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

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
  const TextPattern type{R"(([A-Za-z_][A-Za-z0-9_]*)\.append)"};
// A section: a name, or an array's name and index ("sections[3]").
#define VELQUOR_HOC_SECTION R"(([A-Za-z_][A-Za-z0-9_]*)(?:\[([0-9]+)\])?)"
// A real with an optional exponent, so that 1.5e-05 reads whole.
#define VELQUOR_HOC_REAL R"((-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?))"
// A comma between arguments, with or without blanks about it.
#define VELQUOR_HOC_COMMA R"(\s*,\s*)"
  // A block's first line, "soma {" or "sections[3] {pt3dclear()": the
  // section and all that follows its brace.
  const TextPattern block{R"(^\s*)" VELQUOR_HOC_SECTION R"(\s*\{([\s\S]*))"};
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
  // "create soma, dend[4]": what follows "create".
  const TextPattern create{R"(^\s*create\s+([\s\S]*))"};
  const TextPattern createdSection{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[\s*([0-9]+)\s*\])?\s*$)"};
  // A connect statement of any other form, which those above cannot read.
  const TextPattern anyConnect{R"((?:^|[^A-Za-z0-9_])connect\s)"};
  const TextPattern point{R"(pt3dadd\s*\(\s*)" VELQUOR_HOC_REAL VELQUOR_HOC_COMMA VELQUOR_HOC_REAL
                              VELQUOR_HOC_COMMA VELQUOR_HOC_REAL VELQUOR_HOC_COMMA VELQUOR_HOC_REAL R"(\s*\))"};
#undef VELQUOR_HOC_COMMA
#undef VELQUOR_HOC_REAL
#undef VELQUOR_HOC_SECTION
};

// hoc's own blocks, which are no sections.
bool HocKeyword(const std::string& name) { return name == "forall" || name == "else"; }

// The name a section is referred to by: "soma", "dend[0]".
std::string HocSectionName(const std::string& name, const std::string& index) {
  return index.empty() ? name : name + "[" + index + "]";
}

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
      ReadCreateLine(lines, index, state);
      ReadConnectLine(line, index + 1, state);
      std::vector<std::string> block;
      if (Hoc().block.Search(line, block) && !HocKeyword(block[1])) ReadBlock(lines, index, block, state);
    }
  } catch (const HocLineError& error) {
    LOG_ERROR("The hoc file %s cannot be read: line %zu: %s", path.c_str(), error.line, error.what());
    return false;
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

void HocImporter::ReadTypeLine(const std::string& line, FileState& state) {
  std::vector<std::string> type;
  if (!Hoc().type.Search(line, type)) return;
  state.type = TypeOfName(type[1]);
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
  std::vector<std::string> create;
  if (!Hoc().create.Search(lines[index], create)) return;
  const size_t lineNumber = index + 1;
  for (size_t next = index + 1; HocContinues(create[1]) && next < lines.size(); ++next) {
    create[1].erase(create[1].find_last_of('\\'));
    create[1] += lines[next];
  }
  std::vector<std::string> section;
  for (size_t start = 0; start <= create[1].size();) {
    const size_t end = std::min(create[1].find(',', start), create[1].size());
    if (Hoc().createdSection.Search(create[1].substr(start, end - start), section)) {
      if (section[2].empty()) state.created.insert(section[1]);
      else state.arrays[section[1]] = HocInteger(section[2], lineNumber);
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

void HocImporter::ReadBlock(const std::vector<std::string>& lines, size_t& index,
                            const std::vector<std::string>& block, FileState& state) {
  HocSection& section = SectionOfBlock(block, index + 1, state);
  std::string code = block[3];
  for (;;) {
    const size_t end = code.find('}');
    ReadBlockCode(code.substr(0, end), index + 1, section);
    if (end != std::string::npos || ++index == lines.size()) break;
    code = lines[index];
  }
  state.type = 0;
  state.typeRead = false;
}

// A block naming a section read before goes on with it, as NEURON adds a
// block's points to the section it names: its cell builder cuts a long
// section's points into several blocks.
HocSection& HocImporter::SectionOfBlock(const std::vector<std::string>& block, size_t lineNumber,
                                        FileState& state) {
  const std::string name = SectionName(block[1], block[2], state);
  std::shared_ptr<HocSection>& section = state.named[name];
  if (!section) {
    section = std::make_shared<HocSection>();
    section->name = name;
    if (!block[2].empty()) section->number = HocInteger(block[2], lineNumber);
    m_sections.push_back(section);
  }
  if (section->points.empty()) section->type = state.typeRead ? state.type : KnownType(block[1]).value_or(0);
  return *section;
}

// Every pt3dadd of a block's line; a pt3dclear() drops the points before it.
void HocImporter::ReadBlockCode(std::string code, size_t lineNumber, HocSection& section) const {
  const size_t clear = code.rfind("pt3dclear");
  if (clear != std::string::npos) {
    section.points.clear();
    code.erase(0, clear);
  }
  std::vector<std::string> point;
  while (Hoc().point.Search(code, point)) {
    section.points.emplace_back(0, section.type, HocReal(point[1], lineNumber), HocReal(point[2], lineNumber),
                                HocReal(point[3], lineNumber), HocReal(point[4], lineNumber) * 0.5f);
    code.erase(0, code.find(point[0]) + point[0].size());
  }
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
