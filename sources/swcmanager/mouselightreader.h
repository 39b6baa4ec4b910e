#pragma once
// MouseLightReader: the neurons of a Mouselight JSON file as one skeleton
// graph for the manager to hold in memory.
//
// The file: {"neurons": [{"axon": [...], "dendrite": [...], "soma": {...}},
// ...]}, each sample {"sampleNumber", "parentNumber" (-1 for a root),
// "structureIdentifier", "x", "y", "z"}. A neuron's members are read in name
// order (axon, dendrite, soma; others are ignored). Positions are the file's
// less (5900, 4000, 6800); radii are 10 (axon), 14 (dendrite) and 22 (the
// soma, type 1, without edges). A number may also be written as a string
// that holds one ("6001.5", "3"). A type that is not a number (or not
// within 32 bits) reads as 0.
//
// Ids: each axon and dendrite array is a tree checked as an SWC file is
// (SWCSampleReader::CheckTree, with the JSON file's lines); a sample whose
// parent the array lacks becomes a root, with a warning. The first array
// keeps its numbers; each later array and each soma is shifted by the
// writer's running offset (a soma takes it as its id and adds one, an array
// adds the count of vertices read so far) or further when that would meet an
// id already read or -1 (SWCSampleReader::ShiftApart), so that arrays never
// share an id and no edge crosses from one to another.
//
// Failures: a file that cannot be opened, that is not JSON (or nests deeper
// than the parser goes), a neuron that is not an object, an axon or
// dendrite that is neither an array nor null, a sample whose
// sampleNumber or parentNumber is not an integer (within 9e15), a sample or
// soma whose x, y or z is missing or no finite float (1e300, 1e999), a broken
// tree, or ids that cannot be shifted apart: false, with one error naming
// the file (and the array, line and sample), and an empty graph. Stateless
// to callers; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "swcmanager/swcgraph.h"
#include "swcmanager/swcsamplereader.h"

namespace Json {
class Value;
}

class MouseLightReader {
 public:
  static bool Read(const std::string& path, SWCP::Graph& graph);

 private:
  MouseLightReader(const std::string& path, const std::string& text);
  bool ReadNeurons(const Json::Value& root, std::string& error);
  // `where` names the member in the messages ("the axon of neuron 2").
  bool ReadSoma(const Json::Value& soma, const std::string& where, std::string& error);
  bool ReadArray(const Json::Value& samples, float radius, const std::string& where, std::string& error);
  bool ReadSample(const Json::Value& sample, float radius, SWCSampleReader::Result& tree, std::string& error) const;
  // The 1-based line of the text where the value starts.
  size_t LineOf(const Json::Value& value) const;
  // Takes a tree's ids from `smallest` to `largest` past those read; none
  // when they cannot be.
  bool Shift(int64_t smallest, int64_t largest, int64_t& shift) const;
  void Add(const SWCP::Vertex& vertex);

  const std::string& m_path;
  // Where each line of the text starts.
  std::vector<size_t> m_lineStarts;
  SWCP::Graph m_graph;
  // The largest id read; none before the first vertex.
  std::optional<int64_t> m_largest;
  // The writer's running offset and count of vertices read.
  int64_t m_offset = 0;
  int64_t m_total = 0;
};
