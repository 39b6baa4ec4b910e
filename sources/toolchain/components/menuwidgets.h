#pragma once
// Small setters of a tool menu's widgets by element name, for the menu
// handlers: each finds the element below `root` and does nothing when the
// root is null or the element is missing or of another class, so that a
// menu layout without an element still works.
//
// Thread: render thread only.
#include <string>

class GUIElement;

// One tab of a tabbed tool menu: its button, its content, the label on the
// button and the label's plain and selected (bold) texts.
struct MenuTabNames {
  const char* button;
  const char* content;
  const char* label;
  const char* plain;
  const char* selected;
};

void SetMenuLabelText(GUIElement* root, const char* name, const std::string& text);
void SetMenuCheckBox(GUIElement* root, const char* name, bool checked);
void SetMenuSliderRange(GUIElement* root, const char* name, float minimum, float maximum);
void SetMenuSliderValue(GUIElement* root, const char* name, float value);
// The element's proxy takes the GUI loader's colour variable.
void SetMenuElementColor(GUIElement* root, const char* name, const char* variable);
// Shows or hides the element and switches its input with it.
void ShowMenuElement(GUIElement* root, const char* name, bool shown);
// A button that can be used is active with "Accent"; one that cannot is
// inactive with "InactiveLightGray".
void SetMenuButtonUsable(GUIElement* root, const char* name, bool usable);
// A tabbed menu's tabs all shown unselected ("FaintBackground", content
// hidden and without input, plain label), and one tab opened ("Background",
// content shown, bold label).
void ResetMenuTabs(GUIElement* root, const MenuTabNames* tabs, int count);
void OpenMenuTab(GUIElement* root, const MenuTabNames& tab);
