/*
 * Parses a Mouselight JSON file into one skeleton graph, handing the result over only when the
 * whole file was read. Read loads and parses the text, then a private reader walks the neurons and
 * appends each soma and each axon or dendrite array to its own graph. An array is gathered and
 * checked as a tree before its ids are shifted and its vertices added. The running offset, the
 * vertex count and the largest id carry over from one member to the next, so the order of reading
 * decides the final ids. Errors travel up as text, gaining the member's name on the way, and Read
 * logs them.
 */
#include "swcmanager/mouselightreader.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// Mouselight positions are shifted by this to sit about the volume centre.
const glm::vec3 kMouseLightShift(5900.0f, 4000.0f, 6800.0f);
constexpr float kMouseLightAxonRadius = 10.0f;
constexpr float kMouseLightDendriteRadius = 14.0f;
constexpr float kMouseLightSomaRadius = 22.0f;
constexpr int32_t kMouseLightSomaType = 1;
// Past this a number in the file may be a double that no longer holds
// every integer.
constexpr int64_t kMouseLightLargestNumber = 9'000'000'000'000'000;

// Indexing a JSON value that is not an object by name is an error in the JSON library, so such a
// value yields the shared null instead. A missing member gives null too, and callers need no
// separate test.
const Json::Value& MouseLightMember(const Json::Value& object, const char* name) {
  return object.isObject() ? object[name] : Json::Value::nullSingleton();
}

// A member's number: a JSON number, or a string that is one number whole (as
// writers that quote their numbers give it); none for anything else.
std::optional<double> MouseLightNumber(const Json::Value& object, const char* name) {
  const Json::Value& value = MouseLightMember(object, name);
  if (value.isNumeric()) return value.asDouble();
  if (!value.isString()) return std::nullopt;
  const std::string text = value.asString();
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // strtod alone is too lenient: it skips leading blanks, stops quietly at trailing text ("3abc"),
  // and for an empty string leaves `end` at the very end, which would pass as 0. Infinity and NaN
  // still get through, so callers must check the range.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || end != text.c_str() + text.size())
    return std::nullopt;
  return number;
}

// An integral number (3.0 and "3" are taken); none for anything else.
std::optional<int64_t> MouseLightInteger(const Json::Value& object, const char* name) {
  const std::optional<double> number = MouseLightNumber(object, name);
  const auto largest = static_cast<double>(kMouseLightLargestNumber);
  // NaN fails the floor comparison, and infinity, which equals its own floor, fails the size test.
  // Both tests have to precede the cast, which is undefined for values int64_t cannot hold.
  if (!number || std::floor(*number) != *number || std::abs(*number) > largest) return std::nullopt;
  return static_cast<int64_t>(*number);
}

// Never fails a sample. A fraction is cut off (3.7 gives 3), and the range is tested before the
// cast because an out-of-range conversion is undefined; NaN fails both comparisons and gives 0.
int32_t MouseLightType(const Json::Value& sample) {
  const double type = MouseLightNumber(sample, "structureIdentifier").value_or(0.0);
  const bool fits = type >= std::numeric_limits<int32_t>::min() && type <= std::numeric_limits<int32_t>::max();
  return fits ? static_cast<int32_t>(type) : 0;
}

// The position less the shift; none when an axis is missing, no number, or
// no finite float (before or after the shift): such a sample cannot be drawn.
std::optional<glm::vec3> MouseLightPosition(const Json::Value& sample) {
  glm::vec3 position(0.0f);
  const char* const axes[] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    const std::optional<double> number = MouseLightNumber(sample, axes[axis]);
    // Written as a negated "not above" test so that NaN, for which every comparison is false, is
    // refused along with infinity.
    if (!number || !(std::abs(*number) <= std::numeric_limits<float>::max())) return std::nullopt;
    // An x of 6001.5 becomes 101.5.
    position[axis] = static_cast<float>(*number) - kMouseLightShift[axis];
    if (!std::isfinite(position[axis])) return std::nullopt;
  }
  return position;
}

bool MouseLightParse(const std::string& path, const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return true;
  } catch (const Json::Exception& deep) {  // nesting past the stack limit is thrown, not returned
    errors = deep.what();
  }
  LOG_ERROR("The Mouselight file %s is not JSON: %s", path.c_str(), errors.c_str());
  return false;
}

}  // namespace

// Keeps a reference to `path`, which must outlive the reader. A line starts after "\n" or after a
// lone "\r", and "\r\n" counts once: "a\r\nb" gives the starts 0 and 3.
MouseLightReader::MouseLightReader(const std::string& path, const std::string& text) : m_path(path) {
  m_lineStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      m_lineStarts.push_back(i + 1);
  }
}

bool MouseLightReader::Read(const std::string& path, SWCP::Graph& graph) {
  // Cleared before anything can fail, so each early return leaves the caller an empty graph.
  graph = SWCP::Graph();
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("The Mouselight file %s cannot be opened", path.c_str());
    return false;
  }
  const std::string text = ReadFileToString(file);
  Json::Value root;
  if (!MouseLightParse(path, text, root)) return false;
  // Must get the same text the parser read, since LineOf looks up the parser's byte offsets in it.
  MouseLightReader reader(path, text);
  std::string error;
  if (!reader.ReadNeurons(root, error)) {
    LOG_ERROR("The Mouselight file %s cannot be imported: %s", path.c_str(), error.c_str());
    return false;
  }
  graph = std::move(reader.m_graph);
  return true;
}

bool MouseLightReader::ReadNeurons(const Json::Value& root, std::string& error) {
  const Json::Value& neurons = MouseLightMember(root, "neurons");
  // A file without a "neurons" array is no failure: it imports as an empty graph.
  if (!neurons.isArray()) return true;
  for (Json::ArrayIndex n = 0; n < neurons.size(); ++n) {
    const Json::Value& neuron = neurons[n];
    if (!neuron.isObject()) {
      error = "line " + std::to_string(LineOf(neuron)) + ": neuron " + std::to_string(n + 1) + " is not an object";
      return false;
    }
    for (const std::string& name : neuron.getMemberNames()) {
      const Json::Value& member = neuron[name];
      const std::string where = "the " + name + " of neuron " + std::to_string(n + 1);
      // Handled before the null test below, so a soma given as null is not skipped like a null
      // axon: it lacks a position and fails the import.
      if (name == "soma") {
        if (!ReadSoma(member, where, error)) return false;
        continue;
      }
      if ((name != "axon" && name != "dendrite") || member.isNull()) continue;
      if (!member.isArray()) {
        error = where + ": line " + std::to_string(LineOf(member)) + ": it is not an array of samples";
        return false;
      }
      const float radius = name == "axon" ? kMouseLightAxonRadius : kMouseLightDendriteRadius;
      if (!ReadArray(member, radius, where, error)) return false;
    }
  }
  return true;
}

bool MouseLightReader::ReadSoma(const Json::Value& soma, const std::string& where, std::string& error) {
  const std::optional<glm::vec3> position = MouseLightPosition(soma);
  if (!position) {
    error = where + ": line " + std::to_string(LineOf(soma)) + ": its x, y and z are not three finite numbers";
    return false;
  }
  int64_t id = 0;
  // The soma is treated as a tree whose single id is 0, so the shift found is itself the new id.
  if (!Shift(0, 0, id)) {
    error = where + ": its id cannot be shifted past the ids read before it";
    return false;
  }
  Add(SWCP::Vertex(id, kMouseLightSomaType, position->x, position->y, position->z, kMouseLightSomaRadius));
  ++m_total;
  m_offset = id + 1;
  return true;
}

// The graph, offset and count change only after the whole array has been read, checked and found
// shiftable. An empty array leaves them as they were.
bool MouseLightReader::ReadArray(const Json::Value& samples, float radius, const std::string& where,
                                 std::string& error) {
  SWCSampleReader::Result tree;
  for (const Json::Value& sample : samples) {
    if (!ReadSample(sample, radius, tree, error)) {
      error = where + ": " + error;
      return false;
    }
  }
  if (tree.samples.empty()) return true;
  int64_t shift = 0;
  const auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
  // These are iterators into tree.samples and are used again after CheckTree, so that call must
  // not reallocate or reorder the samples.
  const auto [smallest, largest] = std::minmax_element(tree.samples.begin(), tree.samples.end(), byId);
  if (!SWCSampleReader::CheckTree(tree, error)) {
    error = where + ": " + error;
    return false;
  }
  if (!Shift(smallest->id, largest->id, shift)) {
    error = where + ": its numbers cannot be shifted past the ids read before it";
    return false;
  }
  for (const SWCSampleReader::Orphan& orphan : tree.orphans) {
    // Logged after the last check that can fail, so a rejected array reports its error without
    // warnings about roots that were never imported.
    LOG_WARNING("The Mouselight file %s: %s: line %zu: sample %lld names the parent %lld, which the array does not "
                "hold; it is imported as a root",
                m_path.c_str(), where.c_str(), orphan.line, static_cast<long long>(orphan.id),
                static_cast<long long>(orphan.missingParent));
  }
  for (const SWCSampleReader::Sample& sample : tree.samples) {
    const int64_t id = sample.id + shift;
    // Both ends move by the same shift, which keeps the tree's shape. The no-parent mark is tested
    // first because, once shifted, it would look like a real id.
    if (sample.parent != SWCSampleReader::kNoParent) m_graph.edges.emplace_back(sample.parent + shift, id);
    Add(SWCP::Vertex(id, sample.type, sample.position.x, sample.position.y, sample.position.z, sample.radius));
  }
  // The count is raised first because the offset includes this array. Three samples at shift 0
  // leave count and offset at 3; two more placed at shift 3 make the count 5 and the offset 8.
  m_total += static_cast<int64_t>(tree.samples.size());
  m_offset = shift + m_total;
  return true;
}

bool MouseLightReader::ReadSample(const Json::Value& sample, float radius, SWCSampleReader::Result& tree,
                                  std::string& error) const {
  SWCSampleReader::Sample read;
  read.line = LineOf(sample);
  const std::optional<int64_t> number = MouseLightInteger(sample, "sampleNumber");
  // A root has to state its parent number as well; a missing one is an error, not a root.
  const std::optional<int64_t> parent = MouseLightInteger(sample, "parentNumber");
  if (!number || !parent) {
    error = "line " + std::to_string(read.line) + ": the " + (number ? "parentNumber" : "sampleNumber") +
            " of the sample is not an integer";
    return false;
  }
  const std::optional<glm::vec3> position = MouseLightPosition(sample);
  if (!position) {
    error = "line " + std::to_string(read.line) + ": sample " + std::to_string(*number) +
            ": its x, y and z are not three finite numbers";
    return false;
  }
  read.id = *number;
  read.parent = *parent;
  read.type = MouseLightType(sample);
  read.position = *position;
  read.radius = radius;
  tree.samples.push_back(read);
  return true;
}

size_t MouseLightReader::LineOf(const Json::Value& value) const {
  const size_t offset = static_cast<size_t>(std::max<ptrdiff_t>(value.getOffsetStart(), 0));
  return static_cast<size_t>(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset) -
                             m_lineStarts.begin());
}

bool MouseLightReader::Shift(int64_t smallest, int64_t largest, int64_t& shift) const {
  // Nothing has been read yet, so there is no id to collide with and the offset is still 0: the
  // first tree keeps its numbers.
  if (!m_largest) {
    shift = m_offset;
    return true;
  }
  const std::optional<int64_t> apart = SWCSampleReader::ShiftApart(m_offset, smallest, largest, *m_largest);
  if (apart) shift = *apart;
  return apart.has_value();
}

// Vertices must enter the graph through here, since Shift relies on m_largest covering all of
// them. The first vertex is compared with its own id, so no invented starting value can win.
void MouseLightReader::Add(const SWCP::Vertex& vertex) {
  m_largest = std::max(m_largest.value_or(vertex.id), vertex.id);
  m_graph.vertices.push_back(vertex);
}
