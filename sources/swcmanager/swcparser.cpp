/*
 * Turns SWC text into vertices, edges, root ids and comments in one forward pass. The stream and
 * file variants only gather the bytes into a NUL-terminated buffer and hand it to the text
 * variant, which empties the graph, sets the cursor to the start and loops over comments and
 * samples until the NUL. Cursor, text end and line count are members shared by the private
 * readers. The number readers leave the cursor alone when they find no number, so the caller can
 * still report the symbol there.
 */
#include "swcmanager/swcparser.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace SWCP {

namespace {

constexpr size_t kSWCStreamBlockBytes = 4096;

// Only sizes the reservations, so it need not match the number of samples. A "\r\n" pair counts
// once, at its "\n": "a\r\nb" gives 2, as does "a\rb".
size_t CountSWCLines(const char* text) {
  size_t lines = 1;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n' || (*p == '\r' && p[1] != '\n')) ++lines;
  }
  return lines;
}

bool IsSWCWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Past the white space in front of a number, with the line breaks it holds.
const char* SkipSWCWhiteSpace(const char* p, int32_t& lineBreaks) {
  for (; IsSWCWhiteSpace(*p); ++p) {
    if (*p == '\n' || (*p == '\r' && p[1] != '\n')) ++lineBreaks;
  }
  return p;
}

// Plain decimal numbers, nearly every one in a file, go through
// from_chars; whatever it does not take the same way (a sign "+", octal
// and hexadecimal forms, numbers out of range) goes to the C library, whose
// syntax is the format's. Both return the end of the number, `text` when
// there is none; `textEnd` is the text's NUL.
const char* ReadSWCInteger(const char* text, const char* textEnd, int64_t& value) {
  const char* digits = *text == '-' ? text + 1 : text;
  // A leading 0 has to miss this branch: from_chars reads base 10 and would take "010" as 10 and
  // stop at the "x" of "0x10", where strtoll with base 0 gives 8 and 16.
  if (*digits >= '1' && *digits <= '9') {
    const auto [end, error] = std::from_chars(text, textEnd, value);
    if (error == std::errc()) return end;
  }
  char* end = nullptr;
  // A number beyond 64 bits is clamped to the nearest limit and its end still returned, so it
  // counts as read.
  const long long read = std::strtoll(text, &end, 0);
  if (end != text) value = read;
  return end;
}

const char* ReadSWCReal(const char* text, const char* textEnd, double& value) {
  if (*text != '+') {
    const auto [end, error] = std::from_chars(text, textEnd, value);
    // from_chars reads "0x10" as 0 and stops at the "x", so a number ending there is read again by
    // strtod, which gives 16. Looking at *end stays within the text, since end is at most the NUL.
    if (error == std::errc() && *end != 'x' && *end != 'X') return end;
  }
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  if (end != text) value = read;
  return end;
}

}  // namespace

bool Parser::ReadSWC(std::istream& in, Graph& graph) {
  std::string text;
  // A read that meets the end fails but may still have delivered bytes, hence the test of gcount:
  // 5000 bytes are appended as 4096 and then 904.
  char block[kSWCStreamBlockBytes];
  while (in.read(block, sizeof(block)) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
  return ReadSWC(text.c_str(), graph);
}

bool Parser::ReadSWCFromFile(const char* path, Graph& graph) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    // The graph keeps its former contents here, since only the text variant empties it.
    m_error << "Error: Can not open file: " << path << "\n";
    return false;
  }
  // One byte more than the file, which leaves room for the NUL even when the file is empty.
  std::vector<char> buffer(file.GetSize() + 1, '\0');
  size_t read = 0;
  file.Read(buffer.data(), buffer.size() - 1, &read);
  buffer[read] = '\0';
  return ReadSWC(buffer.data(), graph);
}

bool Parser::ReadSWC(const char* text, Graph& graph) {
  graph.vertices.clear();
  graph.edges.clear();
  graph.meta.clear();
  graph.rootIDs.clear();
  const size_t lines = CountSWCLines(text);
  graph.vertices.reserve(lines + 1);
  graph.edges.reserve(lines + 1);
  // Resets the stream's state flags only; the text of earlier reports stays.
  m_error.clear();
  m_position = text;
  m_end = text + std::strlen(text);
  m_line = 1;
  for (;;) {
    SkipBlanks();
    if (SkipLineBreak()) continue;
    // Comments are looked for only here, between samples: a "#" behind the parent field is a
    // comment, one among the fields makes the sample fail.
    if (*m_position == '#') {
      ReadComment(graph);
      continue;
    }
    int64_t id = 0;
    if (!ReadInteger(id)) {
      if (*m_position == '\0') return true;
      m_error << "Error at line: " << m_line << ", unexpected symbol:" << *m_position << "\n";
      return false;
    }
    if (!ReadSample(id, graph)) return false;
  }
}

// The six fields after the id; each number is followed by blanks and tabs.
bool Parser::ReadSample(int64_t id, Graph& graph) {
  SkipBlanks();
  int64_t type = 0;
  if (!ReadInteger(type)) return Fail(", wrong type. You need to specify a type as an integer value.");
  SkipBlanks();
  double position[3] = {0.0, 0.0, 0.0};
  for (double& coordinate : position) {
    if (!ReadReal(coordinate))
      return Fail(", wrong coordinates. You need to specify coordinates as three double values.");
    SkipBlanks();
  }
  double radius = 0.0;
  if (!ReadReal(radius)) return Fail(", wrong radius. You need to specify a radius as a float value.");
  SkipBlanks();
  int64_t parent = 0;
  if (!ReadInteger(parent))
    return Fail(", wrong parent. You need to specify an id of a perent, or -1 if there is no parent.");
  SkipBlanks();
  // Stored only once all seven fields are read, so a sample that fails leaves no vertex behind.
  graph.vertices.emplace_back(id, static_cast<int32_t>(type), position[0], position[1], position[2],
                              static_cast<float>(radius));
  if (parent == -1) {
    graph.rootIDs.push_back(id);
  } else {
    // Needs no vertex of that id yet, so a parent may stand later in the text than its child.
    graph.edges.emplace_back(parent, id);
  }
  return true;
}

void Parser::SkipBlanks() {
  while (*m_position == ' ' || *m_position == '\t') ++m_position;
}

bool Parser::SkipLineBreak() {
  if (*m_position == '\r') {
    m_position += m_position[1] == '\n' ? 2 : 1;
  } else if (*m_position == '\n') {
    ++m_position;
  } else {
    return false;
  }
  ++m_line;
  return true;
}

void Parser::ReadComment(Graph& graph) {
  const char* start = ++m_position;
  while (*m_position != '\0' && *m_position != '\r' && *m_position != '\n') ++m_position;
  graph.meta.emplace_back(start, m_position);
  SkipLineBreak();
}

bool Parser::ReadInteger(int64_t& value) {
  int32_t lineBreaks = 0;
  const char* start = SkipSWCWhiteSpace(m_position, lineBreaks);
  const char* end = ReadSWCInteger(start, m_end, value);
  if (end == start) return false;
  m_position = end;
  m_line += lineBreaks;
  return true;
}

bool Parser::ReadReal(double& value) {
  int32_t lineBreaks = 0;
  const char* start = SkipSWCWhiteSpace(m_position, lineBreaks);
  const char* end = ReadSWCReal(start, m_end, value);
  if (end == start) return false;
  m_position = end;
  m_line += lineBreaks;
  return true;
}

bool Parser::Fail(const char* what) {
  m_error << "Error at line: " << m_line << what << "\n";
  return false;
}

}  // namespace SWCP
