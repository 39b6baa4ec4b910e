// The GUI elements as hosts see them: a tree the engine made and owns (the
// prompt view's, through MenuStateMachine.GetPromptRoot), searched by name,
// its elements shown, hidden or selected, and its labels' texts read and
// changed. Hosts make, delete, lay out and draw none of them, and hold an
// element only while its tree stands: the prompt's goes when the next
// prompt opens. Declared here as the hosts' part of the engine's classes.
%{
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
%}

%nodefaultctor GUIElement;
%nodefaultdtor GUIElement;
class GUIElement {
 public:
  const std::string& GetName() const;
  // This element or the first below it of that name, or null.
  GUIElement* FindChild(const std::string& name);
  size_t GetChildCount() const;
  void SetVisible(bool visible);
  bool IsVisible() const;
  void SetSelected(bool selected);
  bool IsSelected() const;
};

%nodefaultctor Label;
%nodefaultdtor Label;
class Label : public GUIElement {
 public:
  void SetText(const std::string& text);
  const std::string& GetText() const;
};

%extend GUIElement {
  // Null past the last child, where the engine's own call may not go.
  GUIElement* GetChild(size_t index) const { return index < $self->GetChildCount() ? $self->GetChild(index) : nullptr; }
  // The element as a label, null when it is another kind.
  Label* AsLabel() { return dynamic_cast<Label*>($self); }
}
