#pragma once
// RadioButton ("RadioButton"): a group of mutually exclusive choices. The
// items are built at run time from label texts, each a copy of the item
// of "CheckBoxTemplate.xml" in the GUI root: its descendant "CheckBox"
// shows the choice and reports clicks itself (the group's action, the
// item's index as the argument), its descendant "CheckBoxLabel" shows the
// text. Items fill a grid of rows and columns column by column.
//
// After any release over the group and after Select exactly one item is
// checked. A grid of fewer than one row or column is laid out as one; an
// index that names no item is ignored.
//
// Thread: render thread only, with the GL context current while items are
// built.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqgui/guiwidget.h"

class CheckBox;

class RadioButton : public GUIWidget {
 public:
  // Where SetLabelSide puts the labels; any other value puts them right.
  static constexpr int kLabelLeft = 1;
  static constexpr int kLabelAbove = 4;
  static constexpr int kLabelBelow = 5;

  RadioButton() = default;

  std::unique_ptr<GUIElement> CloneSelf() const override;
  void OnEvent(const NQ::BasicEvents::GUICursorMove& move) override;
  void OnEvent(const NQ::BasicEvents::GUICursorButton& button) override;

  // Rows and columns as (x, y). Rebuilds the items when the number of
  // labels changed, else only moves the check mark. A colour of all -1
  // takes the palette's "AccentDark".
  void Build(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels, const glm::vec4& colour);
  // The same with one colour per label.
  void UpdateLabels(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels,
                    const std::vector<glm::vec4>& colours);
  // One item from the template; null when the template is missing.
  std::unique_ptr<GUIElement> CreateItem(const std::string& label, const glm::vec4& colour, int index);
  // Sends nothing.
  void Select(int index);
  int GetSelectedIndex() const { return m_selectedIndex; }
  int GetCount() const { return m_count; }
  void SetLabelSide(int side);
  // Shows the first count - n items and hides the rest.
  void HideLastItems(int n);
  // The check box of item `index`; null when there is none.
  CheckBox* ItemCheckBox(int index) const;

 protected:
  RadioButton(const RadioButton& other) = default;

 private:
  void Fill(glm::ivec2 grid, int selectedIndex, const std::vector<std::string>& labels,
            const std::function<glm::vec4(size_t)>& colourOf);
  void CheckOnly(int index);

  int m_rows = 0;
  int m_columns = 0;
  int m_selectedIndex = 0;
  int m_count = 0;
};
