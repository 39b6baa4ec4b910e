#pragma once
// SWCSampleReader: the samples of one SWC text as the skeleton imports take
// them, checked as a tree before anything is stored.
//
// A UTF-8 byte order mark before the text is passed over. Lines end at LF,
// CR LF or a lone CR. "#" starts a comment anywhere on a line; empty and
// comment-only lines may stand anywhere. A "# OFFSET x y z"
// comment ahead of the first sample gives the offset that the importer adds
// to every position of the file. Every other line is a sample: fields
// separated by runs of blanks and tabs, at least seven (id, type, x, y, z,
// radius, parent; further columns, as some tracers write, are ignored).
// Ids, types and parents are integers (an integral real such as "-1.0" is
// taken); the other four are finite reals within float range.
//
// Topology: a parent of -1 makes a root. A sample whose parent the file
// does not hold becomes a root too, and is listed in `orphans` for the
// caller to warn about. A duplicate id, a sample that is its own parent, a
// chain of parents that comes back to where it started or an id of -1
// (which no parent can name, and which the tools read as no vertex)
// refuses the whole text, as does a text without any sample.
//
// Failures: Read returns false with `error` naming the 1-based line and the
// sample ("line 7: sample 5 is its own parent"), a field that is no number
// quoted by its first 32 characters. A line longer than 65536 characters is
// refused before it is split. Stateless; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

class SWCSampleReader {
 public:
  // The parent of a root; as an id, what the tools read as no vertex.
  static constexpr int64_t kNoParent = -1;

  struct Sample {
    size_t line = 0;
    int64_t id = 0;
    int32_t type = 0;
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    // -1 for a root, orphans included.
    int64_t parent = -1;
  };
  struct Orphan {
    size_t line;
    int64_t id;
    int64_t missingParent;
  };
  struct Result {
    // In file order.
    std::vector<Sample> samples;
    glm::vec3 offset{0.0f};
    std::vector<Orphan> orphans;
  };

  static bool Read(std::string_view text, Result& result, std::string& error);
  // The topology checks above, for samples that another format's reader
  // gathered (with the 1-based lines of its own text).
  static bool CheckTree(Result& result, std::string& error);
  // How far to shift the ids `smallest`..`largest` of a tree read after
  // others, whose largest id is `largestRead`: by `proposed` (at least 0),
  // or further when that would not take every id past `largestRead` and past
  // -1; none when the shifted ids would not fit in 64 bits.
  static std::optional<int64_t> ShiftApart(int64_t proposed, int64_t smallest, int64_t largest, int64_t largestRead);

 private:
  static bool ReadLine(std::string_view line, size_t number, Result& result, std::string& error);
  static bool ReadSample(const std::vector<std::string_view>& fields, size_t number, Result& result,
                         std::string& error);
  static bool ReadOffset(std::string_view comment, size_t number, Result& result, std::string& error);
  static bool CheckCycles(const Result& result, std::string& error);
};
