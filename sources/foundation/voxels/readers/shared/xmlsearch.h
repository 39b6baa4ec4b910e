#pragma once
// Element searches of the vendor readers' XML metadata (pugixml).
#include <cstring>
#include <pugixml.hpp>

// The first element named `name` below `root`, depth-first in document
// order; the empty node when there is none.
inline pugi::xml_node FindElement(pugi::xml_node root, const char* name) {
  return root.find_node([name](pugi::xml_node node) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
  });
}
