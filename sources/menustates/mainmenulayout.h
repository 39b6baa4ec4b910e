#pragma once
// MainMenuLayout: where the main menu puts its list buttons. The list view
// is one column of rows 85 points apart; the grid view fills 80 % of the
// menu view's width with 200.5-point cells, as many as fit (at least one),
// the spare width shared out between them, the first row 50 points down.
// The grid's labels show the first 12 bytes of a name, the list's all of
// it. All lengths are points.
//
// Thread: any (plain values).
#include <cstddef>
#include <string>

struct GUIViewport;

class MainMenuLayout {
 public:
  static constexpr float kListPitch = 85.0f;
  static constexpr float kGridCell = 200.5f;
  static constexpr float kGridFirstRow = 50.0f;
  static constexpr size_t kGridLabelBytes = 12;
  // The grid does not snap: the smallest positive normal float.
  static constexpr float kGridSnap = 1.17549435e-38f;

  static MainMenuLayout ForList();
  static MainMenuLayout ForGrid(float widthPoints);
  // The menu view's width in points.
  static float WidthPoints(const GUIViewport& surface);

  bool IsGrid() const { return m_grid; }
  int GetColumns() const { return m_columns; }
  float GetPitch() const { return m_pitch; }
  float GetFirstRow() const { return m_grid ? kGridFirstRow : 0.0f; }
  float GetSnapInterval() const { return m_grid ? kGridSnap : kListPitch; }
  std::string LabelText(const std::string& name) const;
  // Moves the pen past the `index`-th placed button (from 1).
  void Advance(int index, float& x, float& y) const;
  // The list's scrolled length once the pen reached `y`: the pen itself in
  // the list, past the last row less half the visible height in the grid.
  float ScrollExtent(float y, const GUIViewport& surface) const;

 private:
  MainMenuLayout(bool grid, int columns, float pitch) : m_grid(grid), m_columns(columns), m_pitch(pitch) {}

  bool m_grid;
  int m_columns;
  float m_pitch;
};
