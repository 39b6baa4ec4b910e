#pragma once
// AlphabetIndex: the main menu's 28 index buttons ("^" for the top, "#" for
// names starting with a digit, "A" to "Z") and the letter positions behind
// them: for each initial, the row position in points of the first listed
// entry with that initial, in list order. A rebuild of the list clears the
// positions, records every listed project and presentation as it places
// it, and finishes with "^" at 0 unless an entry already gave "^" a place.
//
// Positions are points down the list; the list's scroll offset is in
// layout units of the menu view (2 units over the view's height in pixels).
//
// Thread: render thread, with the main menu; plain values otherwise.
#include <map>
#include <optional>
#include <string>
#include <vector>

struct GUIViewport;

class AlphabetIndex {
 public:
  static constexpr int kButtonCount = 28;

  // Where an index button sits in "AlphabetContent", in percent of it.
  struct Placement {
    std::string initial;
    float left = 0.0f;
    float top = 0.0f;
  };
  // "^", "#", then "A" to "Z": two buttons a row, rows 35 apart.
  static std::vector<Placement> ButtonPlacements();
  // The dimmed label of a button, and the bold one of the letter in view.
  static std::string DimmedLabel(const std::string& initial);
  static std::string BoldLabel(const std::string& initial);

  // "#" for a digit, the upper-cased character below 128, "" for none.
  static std::string InitialOf(const std::string& name);

  void Clear() { m_positions.clear(); }
  // Keeps the first position an initial gets.
  void Record(const std::string& name, float y);
  void FinishBuild() { m_positions.emplace("^", 0.0f); }
  const std::map<std::string, float>& GetPositions() const { return m_positions; }

  // The position "letter" scrolls to: the letter's own, the top for "^"
  // and "#" without entries, else the next initial after it (not "^"),
  // else the initial furthest down; none when no initial lies below the
  // top.
  std::optional<float> JumpPosition(const std::string& letter) const;
  // The initial whose entries are at `points` down the list, for the list
  // sorted ascending or descending: of the initials whose first entry lies
  // at most a point below, the one listed last; the topmost when the list
  // is pulled above its start; "" without positions. ("^" sorts after "Z",
  // so a walk in the map's order would take it for the last letter.)
  std::string InitialInView(float points, bool descending) const;

  // Points down the list and the scroll offset of the list on `surface`.
  static float ScrollOffsetOf(float points, const GUIViewport& surface);
  static float PointsOf(float offset, const GUIViewport& surface);

 private:
  using Entry = std::pair<const std::string, float>;
  static bool ListsBefore(const Entry& a, const Entry& b, bool descending);

  std::map<std::string, float> m_positions;
};
