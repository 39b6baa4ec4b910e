/*
 * Turns the XML text into plain option, slider and rule records. ReadSchemeDocument walks the
 * root's children and hands each render node to ReadRender, which builds a SchemeRender and fills
 * in its sliders, options and rules in document order. Nothing is compiled here.
 */
#include "foundation/voxels/renderschemes/schemedocument.h"

#include <pugixml.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqbase/nqparameterreader.h"

namespace {

// One overload per slider type, so that ReadSlider can parse min, max and default without knowing
// how many components T has.
void Parse(const char* text, float& value) { NQ::ParameterReader(text).ParseFloat(value); }
void Parse(const char* text, glm::vec2& value) { NQ::ParameterReader(text).ParseVec2(value); }
void Parse(const char* text, glm::vec3& value) { NQ::ParameterReader(text).ParseVec3(value); }
void Parse(const char* text, glm::vec4& value) { NQ::ParameterReader(text).ParseVec4(value); }

template <typename T>
RenderSlider<T> ReadSlider(const pugi::xml_node& node) {
  RenderSlider<T> slider;
  // A missing attribute reads as an empty text, not as a null pointer, so the strings can be
  // assigned unchecked.
  slider.name = node.attribute("name").value();
  slider.uniform = node.attribute("uniform").value();
  // Boolean attributes are true when they begin with 1, T, t, Y or y.
  slider.logScale = node.attribute("logScale").as_bool();
  slider.isDouble = node.attribute("double").as_bool();
  slider.unit = node.attribute("unit").as_bool();
  slider.multiChannel = node.attribute("multiChannel").as_bool();
  Parse(node.attribute("min").value(), slider.min);
  Parse(node.attribute("max").value(), slider.max);
  Parse(node.attribute("default").value(), slider.value);
  return slider;
}

// The kind decides which list receives the slider. Order within a list is the document's, and
// GetSliderUniformValues later reports values in that order.
void ReadParameter(const pugi::xml_node& node, SchemeRender& render) {
  const std::string type = node.attribute("type").value();
  if (type == "float") render.GetFloatVect().push_back(ReadSlider<float>(node));
  if (type == "vec2") render.GetVect2().push_back(ReadSlider<glm::vec2>(node));
  if (type == "vec3") render.GetVect3().push_back(ReadSlider<glm::vec3>(node));
  if (type == "vec4") render.GetVect4().push_back(ReadSlider<glm::vec4>(node));
}

RenderOption ReadOption(const pugi::xml_node& node) {
  // Filled by position, so the order here must follow the fields of RenderOption. The global
  // options below rely on the same order, with the defines in fourth place.
  return {node.attribute("name").value(),   node.attribute("text").value(),
          node.attribute("icon").value(),   node.attribute("defines").value(),
          node.attribute("hideif").value(), node.attribute("addDivider").value()};
}

RenderRule ReadRule(const pugi::xml_node& node) {
  RenderRule rule;
  rule.condition = node.attribute("condition").value();
  for (const pugi::xml_node& active : node.children("active")) rule.activated.push_back(active.attribute("name").value());
  for (const pugi::xml_node& inactive : node.children("inactive"))
    rule.deactivated.push_back(inactive.attribute("name").value());
  return rule;
}

SchemeRender ReadRender(const pugi::xml_node& node) {
  Log(0, "render: %s", node.attribute("name").value());
  // Without a "defaultDefines" child, pugixml returns an empty node whose attribute reads as "",
  // so the render gets an empty list.
  SchemeRender render(node.attribute("name").value(), node.attribute("fshader").value(),
                      node.attribute("vshader").value(), node.child("defaultDefines").attribute("list").value());
  for (const pugi::xml_node& parameter : node.children("parameter")) ReadParameter(parameter, render);
  for (const pugi::xml_node& option : node.children("option")) render.AddOption(ReadOption(option));
  for (const pugi::xml_node& rule : node.children("option_rule")) render.SetRule(ReadRule(rule));
  return render;
}

}  // namespace

bool ReadSchemeDocument(const std::string& text, SchemeDocument& out) {
  pugi::xml_document document;
  document.load_buffer(text.data(), text.size());
  // With pugixml's default parsing, the XML declaration and comments are left out of the tree, so
  // the first child is the root element even when they precede it.
  const pugi::xml_node root = document.first_child();
  if (!root) {
    LOG_ERROR("No root node in document!");
    return false;
  }
  for (const pugi::xml_node& option : root.children("global_option")) {
    // Entries are appended, so what the caller already had in out is kept.
    out.globalOptions.push_back({option.attribute("name").value(), "", "", option.attribute("defines").value(), "", ""});
  }
  Log(0, "loading: renderArray");
  for (const pugi::xml_node& render : root.children("render")) out.renders.push_back(ReadRender(render));
  return true;
}
