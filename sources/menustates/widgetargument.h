#pragma once
// The argument a GUI element sends with its action (a tool's name on the
// tool buttons); empty for an element that takes no input.
//
// Thread: render thread.
#include <string>

class GUIElement;

const std::string& WidgetArgument(const GUIElement& element);
