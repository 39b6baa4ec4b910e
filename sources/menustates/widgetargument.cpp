/*
 * Finds an element's argument by a checked cast to GUIWidget; the fallback is static because a
 * reference to it is returned.
 */
#include "menustates/widgetargument.h"

#include "nqframework/nqgui/guiwidget.h"

const std::string& WidgetArgument(const GUIElement& element) {
  static const std::string kNoArgument;
  const auto* widget = dynamic_cast<const GUIWidget*>(&element);
  return widget != nullptr ? widget->GetArgument() : kNoArgument;
}
