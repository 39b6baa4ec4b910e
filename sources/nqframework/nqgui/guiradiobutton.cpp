/*
 * Builds a grid of check boxes and keeps one of them chosen. Build and UpdateLabels both go
 * through Fill, which either moves the check mark or recreates the items with CreateItem. The
 * boxes handle clicks and toggle themselves; on release the group looks at their states, works out
 * which one was clicked and unchecks the rest. m_selectedIndex holds the choice, and an item's
 * index is its position among the children.
 */
#include "nqframework/nqgui/guiradiobutton.h"

#include <algorithm>

#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqguiloader.h"

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

namespace {

constexpr const char* kItemTemplate = "CheckBoxTemplate.xml";
constexpr const char* kDefaultColour = "AccentDark";

// Exact comparison works because -1 has an exact float form; one differing component makes it an
// ordinary colour.
bool IsDefaultColour(const glm::vec4& colour) { return colour == glm::vec4(-1.0f); }

}  // namespace

std::unique_ptr<GUIElement> RadioButton::CloneSelf() const {
  return std::unique_ptr<GUIElement>(new RadioButton(*this));
}

// Null also when the item has no such descendant or it is of another type, so callers test the
// result.
CheckBox* RadioButton::ItemCheckBox(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
  return dynamic_cast<CheckBox*>(m_children[static_cast<size_t>(index)]->FindChild("CheckBox"));
}

std::unique_ptr<GUIElement> RadioButton::CreateItem(const std::string& label, const glm::vec4& colour, int index) {
  std::unique_ptr<GUIElement> tree = GUILoader::GetInstance().LoadDOC(kItemTemplate);
  if (tree == nullptr || tree->GetChildCount() == 0) return nullptr;
  // Detached from the template tree, which is destroyed when this function returns.
  std::unique_ptr<GUIElement> item = tree->RemoveChild(tree->GetChild(0));
  if (auto* box = dynamic_cast<CheckBox*>(item->FindChild("CheckBox"))) {
    box->SetChecked(index == m_selectedIndex);
    box->GetRenderProxy().SetColor(colour);
    box->SetAction(m_action);
    box->SetArgument(std::to_string(index));
  }
  const int rows = std::max(m_rows, 1);
  const int columns = std::max(m_columns, 1);
  // Integer division picks the column and the remainder the row. With 3 rows and 2 columns, index
  // 4 lands in column 1, row 1: left 50%, top 33.3%. The lower limit of 1 above keeps both
  // divisions valid.
  item->AddAnchor(kAnchorLeft, kUnitPercent, static_cast<float>(index / rows) * 100.0f / static_cast<float>(columns));
  item->AddAnchor(kAnchorTop, kUnitPercent, static_cast<float>(index % rows) * 100.0f / static_cast<float>(rows));
  if (auto* text = dynamic_cast<Label*>(item->FindChild("CheckBoxLabel"))) {
    text->SetText(label);
    text->SetVisible(true);
  }
  return item;
}

void RadioButton::Fill(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels,
                       const std::function<glm::vec4(size_t)>& colourOf) {
  m_rows = grid.x;
  m_columns = grid.y;
  m_count = static_cast<int>(labels.size());
  m_selectedIndex = selectedIndex;
  // Compared with the children, not the previous count, so a group whose items could not all be
  // created is rebuilt on the next call. Items that are kept retain their text, colour and place.
  if (m_children.size() == labels.size()) {
    CheckOnly(m_selectedIndex);
    return;
  }
  DeleteChildren();
  for (size_t i = 0; i < labels.size(); ++i) {
    if (std::unique_ptr<GUIElement> item = CreateItem(labels[i], colourOf(i), static_cast<int>(i))) {
      AddChild(std::move(item));
    }
  }
}

void RadioButton::Build(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels,
                        const glm::vec4& colour) {
  // The palette is consulted inside the callback, so the lookup happens only when an item is
  // created.
  Fill(grid, selectedIndex, labels, [&colour](size_t) {
    return IsDefaultColour(colour) ? GUILoader::GetInstance().GetColorVariable(kDefaultColour) : colour;
  });
}

void RadioButton::UpdateLabels(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels,
                               const std::vector<glm::vec4>& colours) {
  // Labels beyond the end of the colour list get opaque white.
  Fill(grid, selectedIndex, labels, [&colours](size_t i) { return i < colours.size() ? colours[i] : glm::vec4(1.0f); });
}

// An index that matches no item leaves the whole group unchecked.
void RadioButton::CheckOnly(int index) {
  for (int i = 0; i < static_cast<int>(m_children.size()); ++i)
    if (CheckBox* box = ItemCheckBox(i)) box->SetChecked(i == index);
}

void RadioButton::Select(int index) {
  // The new item is checked for before the old one is cleared, so a bad index cannot leave the
  // group without a choice.
  if (index == m_selectedIndex || ItemCheckBox(index) == nullptr) return;
  if (CheckBox* previous = ItemCheckBox(m_selectedIndex)) previous->SetChecked(false);
  m_selectedIndex = index;
  ItemCheckBox(index)->SetChecked(true);
}

void RadioButton::SetLabelSide(int side) {
  // Offsets in points. Top anchors count downwards, so -60 lifts the label above the box and 60
  // drops it below.
  glm::vec2 place(75.0f, 0.0f);
  if (side == kLabelLeft) place = {-75.0f, 0.0f};
  if (side == kLabelAbove) place = {0.0f, -60.0f};
  if (side == kLabelBelow) place = {0.0f, 60.0f};
  for (const std::unique_ptr<GUIElement>& item : m_children) {
    GUIElement* label = item->FindChild("CheckBoxLabel");
    if (label == nullptr) continue;
    label->SetAnchor(kAnchorLeft, kUnitPoints, place.x);
    label->SetAnchor(kAnchorTop, kUnitPoints, place.y);
  }
}

void RadioButton::HideLastItems(int n) {
  for (int i = 0; i < static_cast<int>(m_children.size()); ++i) {
    GUIElement& item = *m_children[static_cast<size_t>(i)];
    // With 5 labels and n = 2, items 0 to 2 stay. An n of 5 or more hides everything; 0 brings
    // everything back.
    const bool shown = i < m_count - n;
    item.SetVisible(shown);
    item.SetActive(shown);
  }
}

void RadioButton::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  bool hovered = false;
  // The group has no hit area of its own and borrows the boxes' hover state. While inactive the
  // loop does not run, which clears the hover.
  for (int i = 0; m_active && i < static_cast<int>(m_children.size()); ++i) {
    const CheckBox* box = ItemCheckBox(i);
    hovered = hovered || (box != nullptr && box->IsHovered(move.cursor));
  }
  SetHovered(move.cursor, hovered);
}

void RadioButton::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  if (Hovered(button.cursor) && m_active && button.pressed) {
    m_pressed = true;
    return;
  }
  if (Hovered(button.cursor) && m_active && m_pressed) {
    // The clicked box has toggled itself already: its listener runs first.
    int chosen = m_selectedIndex;
    // With item 1 selected, a click on 3 leaves both checked and the search finds 3. A click on 1
    // has unchecked it and the search finds nothing, so 1 stays chosen and CheckOnly checks it
    // again.
    for (int i = 0; i < static_cast<int>(m_children.size()); ++i) {
      const CheckBox* box = ItemCheckBox(i);
      if (i != m_selectedIndex && box != nullptr && box->IsChecked()) {
        chosen = i;
        break;
      }
    }
    m_selectedIndex = chosen;
    CheckOnly(chosen);
  }
  // Cleared on releases elsewhere too, so a later release counts only after a new press over the
  // group.
  m_pressed = false;
}
