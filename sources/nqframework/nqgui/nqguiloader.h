#pragma once
// GUILoader: the process-wide reader of GUI files, and keeper of the GUI
// palette (the colour variables). Every menu, panel and prompt is an XML
// file below the GUI root ("Menus/" in the application), read by LoadDOC
// into a tree of GUI elements that the caller owns.
//
// GUI file: one top-level element (any name) holding a `body` element, the
// root of the tree; its descendants are `element` nodes nested to any
// depth. Each may carry the attributes name, class, action, argument,
// actor, checked (CheckBox), text, font, align0 and align1 (Label), min,
// max and increment (sliders), minIncrement, minDecrement, maxIncrement
// and maxDecrement (double sliders), internalLengthPt and direction
// (scroll windows), seconds (Timeline), a
// `proxy` child (how it is drawn: shader, texture0..3, color, uv0, uvt,
// radius) and a `position` child whose attributes are anchors
// ("left.rel"="10": the left edge 10 % of the parent's width in). Unknown
// nodes and attributes are ignored; an unknown class gives a plain element
// without a quad. The palette file is
// "_ColorVariables.xml" in the GUI root: `color` elements with a name and
// a value "r,g,b,a" on a 0..255 scale; a GUI file refers to one as
// color="$Name".
//
// Bad input never throws: a missing file or one without `body` gives null
// with a logged error; a bad colour is reported and the element keeps its
// default colour; a palette entry that is not four numbers is reported and
// skipped; elements nested more than kMaxDepth levels deep are reported and
// dropped.
//
// Thread: GetInstance from any thread; the rest on the render thread, with
// the GL context current while files with `proxy` nodes load.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "nqframework/nqgui/guielement.h"

namespace pugi {
class xml_node;
}

class GUILoader {
 public:
  static GUILoader& GetInstance();

  // The folder GUI files are read from; also reloads the palette there.
  void SetRootPath(const std::string& folder);
  const std::string& GetRootPath() const { return m_rootPath; }

  // Reads root + "_ColorVariables.xml" from the resources; a missing file
  // leaves the palette empty without a message.
  void LoadColorVariables();
  // Replaces the palette by the document's entries (a later name wins).
  void ParseColorVariables(std::string_view document);
  // (0, 0, 0, 0) with a logged error for a name the palette lacks.
  glm::vec4 GetColorVariable(const std::string& name) const;
  bool HasColorVariable(const std::string& name) const { return m_colors.count(name) != 0; }

  // A new tree from root + `file`, owned by the caller; null (after the
  // message) when the file is missing or has no `body`.
  std::unique_ptr<GUIElement> LoadDOC(const std::string& file);
  // The same from a document in memory.
  std::unique_ptr<GUIElement> ParseDocument(std::string_view document);
  // One element and its subtree; never null.
  std::unique_ptr<GUIElement> ParseElement(const pugi::xml_node& node);

 private:
  // Levels of `element` nodes below `body` that are read; deeper ones are
  // dropped with a report.
  static constexpr int kMaxDepth = 64;

  GUILoader() = default;
  std::unique_ptr<GUIElement> ParseElementAt(const pugi::xml_node& node, int depth);
  // A `$Name` colour becomes the palette text of Name (reported when
  // missing); any other text is returned as it is.
  std::string ColourText(const std::string& text) const;
  // The quad of a `proxy` node with its material, textures and colour.
  NQ::RenderProxy ParseProxy(const pugi::xml_node& node, const std::string& elementName) const;

  std::map<std::string, glm::vec4> m_colors;
  std::map<std::string, std::string> m_colorTexts;
  std::string m_rootPath;
};
