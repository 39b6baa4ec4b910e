/*
 * Reads SWC text into a list of samples and then checks that list as a tree. Read cuts the text
 * into lines, ReadLine takes an offset comment and hands the fields to ReadSample, and the Result
 * they fill is passed on to CheckTree. The order of the checks matters: ids are proven unique
 * first, then unknown parents are turned into roots, and only then can CheckCycles follow parents
 * without meeting an id that is not there. The first failure ends the work with a message, and the
 * Result may then be partly filled.
 */
#include "swcmanager/swcsamplereader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace {

constexpr size_t kSWCSampleFields = 7;
// The longest line read: far more than a sample with the extra columns some
// tracers write, and short enough to split into fields (each field a piece
// of the line, 16 bytes), where a line of gigabytes ran out of memory.
constexpr size_t kSWCLongestLine = size_t(1) << 16;
// How much of a field that is not a number its message quotes.
constexpr size_t kSWCQuotedField = 32;
// The UTF-8 byte order mark that Windows editors put before a file's text.
constexpr std::string_view kSWCByteOrderMark = "\xEF\xBB\xBF";
// A cycle is named by at most this many of its samples.
constexpr size_t kSWCCycleShown = 8;
const char* const kSWCSampleFieldNames[kSWCSampleFields] = {"id", "type", "x", "y", "z", "radius", "parent"};

// Leaves out "\r" and "\n", at which Read has already cut the text.
bool SWCIsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The fields are views into `text` and hold only as long as it does. Runs of blanks, also at
// either end, give no empty fields: " 1  2 " gives "1" and "2".
std::vector<std::string_view> SWCSplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (true) {
    while (at < text.size() && SWCIsBlank(text[at])) ++at;
    if (at == text.size()) return fields;
    const size_t start = at;
    while (at < text.size() && !SWCIsBlank(text[at])) ++at;
    fields.push_back(text.substr(start, at - start));
  }
}

// A real within float range, the whole field; from_chars takes no "+".
std::optional<double> SWCReal(std::string_view field) {
  // A lone "+" is kept, so that from_chars refuses it.
  if (field.size() > 1 && field[0] == '+') field.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The end test refuses trailing characters as in "1.5mm", and isfinite the "inf" and "nan" that
  // from_chars accepts. The float limit keeps the callers' later casts to float in range.
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value) ||
      std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  return value;
}

// An integer, or a real with an integral value as some writers give them.
std::optional<int64_t> SWCInteger(std::string_view field) {
  std::string_view digits = field;
  if (digits.size() > 1 && digits[0] == '+') digits.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc() && end == digits.data() + digits.size()) return value;
  const std::optional<double> real = SWCReal(field);
  // "-1.0" gives -1 and "1e3" gives 1000, while "5.5" is refused. Up to 9.0e15, which is below
  // 2^53, a double holds every integer exactly, so no id is rounded to a neighbour. An integer too
  // long for 64 bits also arrives here and is refused by this limit.
  if (!real || std::trunc(*real) != *real || std::fabs(*real) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(*real);
}

std::string SWCLineText(size_t number) { return "line " + std::to_string(number) + ": "; }

std::string SWCQuoted(std::string_view field) {
  if (field.size() <= kSWCQuotedField) return "\"" + std::string(field) + "\"";
  return "\"" + std::string(field.substr(0, kSWCQuotedField)) + "...\"";
}

std::string SWCSampleText(const SWCSampleReader::Sample& sample) {
  return SWCLineText(sample.line) + "sample " + std::to_string(sample.id);
}

}  // namespace

bool SWCSampleReader::Read(std::string_view text, Result& result, std::string& error) {
  result = Result();
  if (text.substr(0, kSWCByteOrderMark.size()) == kSWCByteOrderMark) text.remove_prefix(kSWCByteOrderMark.size());
  size_t number = 1;
  size_t start = 0;
  // With "<=", text that is empty or ends in a line break still gives a last, empty line, which
  // ReadLine accepts; the break below then ends the loop.
  while (start <= text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    if (end - start > kSWCLongestLine) {
      error = "line " + std::to_string(number) + " is " + std::to_string(end - start) +
              " characters long; a sample line takes at most " + std::to_string(kSWCLongestLine);
      return false;
    }
    if (!ReadLine(text.substr(start, end - start), number, result, error)) return false;
    if (end == text.size()) break;
    // compare clamps its range at the end of the text, so a final "\r" is no overrun. For "a\r\nb"
    // end is 1 and the next line starts at 3.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++number;
  }
  if (result.samples.empty()) {
    error = "no samples";
    return false;
  }
  return CheckTree(result, error);
}

bool SWCSampleReader::ReadLine(std::string_view line, size_t number, Result& result, std::string& error) {
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos && result.samples.empty() &&
      !ReadOffset(line.substr(hash), number, result, error)) {
    return false;
  }
  // Without a "#", hash is npos and substr takes the whole line.
  const std::vector<std::string_view> fields = SWCSplitFields(line.substr(0, hash));
  if (fields.empty()) return true;
  return ReadSample(fields, number, result, error);
}

bool SWCSampleReader::ReadOffset(std::string_view comment, size_t number, Result& result, std::string& error) {
  // Another comment is passed over, but one that starts this way must be complete, or the whole
  // text is refused. A later offset replaces an earlier one.
  if (comment.rfind("# OFFSET", 0) != 0) return true;
  const std::vector<std::string_view> pieces = SWCSplitFields(comment);
  std::optional<double> values[3];
  // "# OFFSET 10 0 -5" splits into "#", "OFFSET", "10", "0" and "-5", so the axes start at piece
  // 2.
  for (size_t axis = 0; axis < 3; ++axis)
    if (pieces.size() > axis + 2) values[axis] = SWCReal(pieces[axis + 2]);
  if (!values[0] || !values[1] || !values[2]) {
    error = SWCLineText(number) + "the offset needs three numbers";
    return false;
  }
  result.offset = glm::vec3(static_cast<float>(*values[0]), static_cast<float>(*values[1]),
                            static_cast<float>(*values[2]));
  return true;
}

bool SWCSampleReader::ReadSample(const std::vector<std::string_view>& fields, size_t number, Result& result,
                                 std::string& error) {
  if (fields.size() < kSWCSampleFields) {
    error = SWCLineText(number) + "a sample needs seven fields (id, type, x, y, z, radius, parent), this line has " +
            std::to_string(fields.size());
    return false;
  }
  // Both arrays are indexed by field, and a field fills just one of them: id, type and parent the
  // integers, the rest the reals.
  std::optional<int64_t> integers[kSWCSampleFields];
  std::optional<double> reals[kSWCSampleFields];
  for (size_t i = 0; i < kSWCSampleFields; ++i) {
    const bool integral = i == 0 || i == 1 || i == 6;
    if (integral) integers[i] = SWCInteger(fields[i]);
    else reals[i] = SWCReal(fields[i]);
    if (integral ? integers[i].has_value() : reals[i].has_value()) continue;
    error = SWCLineText(number) + "the " + kSWCSampleFieldNames[i] + " " + SWCQuoted(fields[i]) + " is not " +
            (integral ? "an integer" : "a finite number");
    return false;
  }
  // SWCInteger allows 64 bits, so the type is checked before it is narrowed.
  if (*integers[1] < std::numeric_limits<int32_t>::min() || *integers[1] > std::numeric_limits<int32_t>::max()) {
    error = SWCLineText(number) + "the type " + std::string(fields[1]) + " is out of range";
    return false;
  }
  Sample sample;
  sample.line = number;
  sample.id = *integers[0];
  sample.type = static_cast<int32_t>(*integers[1]);
  sample.position = glm::vec3(static_cast<float>(*reals[2]), static_cast<float>(*reals[3]),
                              static_cast<float>(*reals[4]));
  sample.radius = static_cast<float>(*reals[5]);
  sample.parent = *integers[6];
  result.samples.push_back(sample);
  return true;
}

bool SWCSampleReader::CheckTree(Result& result, std::string& error) {
  // Filled completely before a parent is looked up, because a parent may stand after its child. It
  // keeps the first line of an id, which the message for a duplicate names.
  std::unordered_map<int64_t, size_t> lineOf;
  for (const Sample& sample : result.samples) {
    if (sample.id == SWCSampleReader::kNoParent) {
      error = SWCSampleText(sample) + ": -1 is the parent of a root, never a sample's id";
      return false;
    }
    const auto [found, added] = lineOf.emplace(sample.id, sample.line);
    if (!added) {
      error = SWCSampleText(sample) + " repeats the id of line " + std::to_string(found->second);
      return false;
    }
  }
  for (Sample& sample : result.samples) {
    // Checked ahead of the lookup, which would find the sample itself and accept the parent.
    if (sample.parent == sample.id) {
      error = SWCSampleText(sample) + " is its own parent";
      return false;
    }
    if (sample.parent == SWCSampleReader::kNoParent || lineOf.count(sample.parent)) continue;
    // The missing id is recorded before it is overwritten. After this loop each parent is either
    // kNoParent or the id of a sample, which CheckCycles relies on.
    result.orphans.push_back({sample.line, sample.id, sample.parent});
    sample.parent = SWCSampleReader::kNoParent;
  }
  return CheckCycles(result, error);
}

std::optional<int64_t> SWCSampleReader::ShiftApart(int64_t proposed, int64_t smallest, int64_t largest,
                                                   int64_t largestRead) {
  // The shifted ids have to start above this value, which is -1 when only smaller ids were read.
  const int64_t floor = std::max(largestRead, SWCSampleReader::kNoParent);
  int64_t shift = proposed;
  int64_t shifted = 0;
  if (__builtin_add_overflow(smallest, proposed, &shifted)) return std::nullopt;
  // Too small a proposal is replaced by floor - smallest + 1, which puts the smallest id right
  // after floor. For ids 1..5 after a largest id of 100, a proposal of 50 reaches only 51, so the
  // shift becomes 100 and the ids 101..105; a proposal of 200 is kept.
  if (shifted <= floor && (__builtin_sub_overflow(floor, smallest, &shift) || __builtin_add_overflow(shift, 1, &shift)))
    return std::nullopt;
  // When the largest id fits after the shift, so do those below it.
  if (__builtin_add_overflow(largest, shift, &shifted)) return std::nullopt;
  return shift;
}

// Each sample has one parent, so a cycle is a walk up the parents that
// meets itself. Every sample is walked once: a walk stops at a sample that
// an earlier walk settled.
bool SWCSampleReader::CheckCycles(const Result& result, std::string& error) {
  std::unordered_map<int64_t, const Sample*> byId;
  for (const Sample& sample : result.samples) byId.emplace(sample.id, &sample);
  // 0 unseen, 1 on the current walk, 2 settled (reaches a root).
  std::unordered_map<int64_t, int> state;
  for (const Sample& start : result.samples) {
    std::vector<const Sample*> walk;
    const Sample* at = &start;
    // operator[] enters an unseen id as 0. The walk ends at a root's missing parent, at a settled
    // sample or at one of its own.
    while (at != nullptr && state[at->id] == 0) {
      state[at->id] = 1;
      walk.push_back(at);
      at = at->parent == SWCSampleReader::kNoParent ? nullptr : byId.at(at->parent);
    }
    // The sample met again is on the cycle, though the walk may have begun outside it: with 5 -> 6
    // -> 7 -> 6, starting at 5, the message names 6 and shows "6 -> 7 -> 6".
    if (at != nullptr && state[at->id] == 1) {
      std::string members;
      size_t shown = 0;
      const Sample* member = at;
      do {
        members += std::to_string(member->id) + " -> ";
        member = byId.at(member->parent);
      } while (member != at && ++shown < kSWCCycleShown);
      // Back at the first member, the cycle is closed with its id; otherwise the limit cut it off
      // after eight ids.
      members += member == at ? std::to_string(at->id) : "...";
      error = SWCSampleText(*at) + " is its own ancestor (" + members + ")";
      return false;
    }
    // Reached only when the walk ended at a root or at a settled sample, so its samples lead to a
    // root too and later walks may stop at them.
    for (const Sample* settled : walk) state[settled->id] = 2;
  }
  return true;
}
