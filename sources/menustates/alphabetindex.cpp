#include "menustates/alphabetindex.h"

#include <cctype>

#include "nqframework/nqgui/guilayout.h"

namespace {

constexpr float kIndexRowPitch = 35.0f;
constexpr float kIndexColumnLeft = 2.0f;
constexpr float kIndexColumnRight = 6.0f;
constexpr int kIndexLetters = 26;
constexpr const char* kTopInitial = "^";

// The top of the r-th row in percent of "AlphabetContent".
float IndexRowTop(int row) { return static_cast<float>(row) * kIndexRowPitch * 10.0f / 49.0f + 20.0f / 49.0f + 1.0f; }

}  // namespace

std::vector<AlphabetIndex::Placement> AlphabetIndex::ButtonPlacements() {
  std::vector<Placement> placements;
  placements.reserve(kButtonCount);
  placements.push_back({"^", kIndexColumnLeft, IndexRowTop(0)});
  placements.push_back({"#", kIndexColumnRight, IndexRowTop(0)});
  for (int i = 0; i < kIndexLetters; ++i) {
    placements.push_back({std::string(1, static_cast<char>('A' + i)), i % 2 == 0 ? kIndexColumnLeft : kIndexColumnRight,
                          IndexRowTop(i / 2 + 1)});
  }
  return placements;
}

std::string AlphabetIndex::DimmedLabel(const std::string& initial) { return "<c#ffffff99>" + initial + "</c>"; }

std::string AlphabetIndex::BoldLabel(const std::string& initial) { return "<b>" + initial + "</b>"; }

std::string AlphabetIndex::InitialOf(const std::string& name) {
  if (name.empty()) return {};
  const auto c = static_cast<unsigned char>(name[0]);
  if (c >= 128) return {};
  if (std::isdigit(c)) return "#";
  return std::string(1, static_cast<char>(std::toupper(c)));
}

void AlphabetIndex::Record(const std::string& name, float y) {
  const std::string initial = InitialOf(name);
  if (!initial.empty()) m_positions.emplace(initial, y);
}

std::optional<float> AlphabetIndex::JumpPosition(const std::string& letter) const {
  const auto own = m_positions.find(letter);
  if (own != m_positions.end()) return own->second;
  if (letter == "^" || letter == "#") return 0.0f;
  // "^" sorts after the letters but stands for the top: it is no next letter.
  const auto first = static_cast<unsigned char>(letter.empty() ? 0 : letter[0]);
  for (const auto& [initial, position] : m_positions) {
    if (initial != kTopInitial && static_cast<unsigned char>(initial[0]) > first) return position;
  }
  // Past the last initial: the one furthest down, compared in whole points.
  std::optional<float> furthest;
  float reached = 0.0f;
  for (const auto& [initial, position] : m_positions) {
    if (position > reached) {
      furthest = position;
      reached = static_cast<float>(static_cast<int>(position));
    }
  }
  return furthest;
}

// Of two initials, the one whose entries come first in the list: the lower
// position, and in one row the first in the sort order; "^" stands above
// every initial at its place, so that they are taken before it.
bool AlphabetIndex::ListsBefore(const Entry& a, const Entry& b, bool descending) {
  if (a.second != b.second) return a.second < b.second;
  if ((a.first == kTopInitial) != (b.first == kTopInitial)) return a.first == kTopInitial;
  return descending ? b.first < a.first : a.first < b.first;
}

std::string AlphabetIndex::InitialInView(float points, bool descending) const {
  if (m_positions.empty()) return {};
  const Entry* taken = nullptr;
  const Entry* topmost = nullptr;
  for (const Entry& entry : m_positions) {
    if (topmost == nullptr || ListsBefore(entry, *topmost, descending)) topmost = &entry;
    if (entry.second - 1.0f > points) continue;
    if (taken == nullptr || ListsBefore(*taken, entry, descending)) taken = &entry;
  }
  return (taken != nullptr ? taken : topmost)->first;
}

float AlphabetIndex::ScrollOffsetOf(float points, const GUIViewport& surface) {
  return points * 2.0f / static_cast<float>(surface.heightPx) / surface.pointsPerPixelY;
}

float AlphabetIndex::PointsOf(float offset, const GUIViewport& surface) {
  return offset / (2.0f / static_cast<float>(surface.heightPx) / surface.pointsPerPixelY);
}
