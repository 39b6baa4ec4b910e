#pragma once
// ControllerLabelConstants: what the controller button labels are made of,
// read from the constants file (root element "constants"):
//
//   colors/vec4 (name, value)                 constant[name]
//   offsets/device/vec4, offsets/component/vec4
//                                             constant[owner name + name]
//   strings/tool/string (state, name, value)  text[key], size[key]
//   newStrings/tool/string (state, name, action, description)
//                                             action[key], when the action
//                                             is not empty
//   icons/icon (name, value)                  icon[name]
//
// where key is the tool's name, the string's name and its state ("0" when
// empty or absent). Values of vec4 entries read like vec4 tool parameters.
// Later entries replace earlier ones. After the strings of each newStrings
// tool the five default actions are stored under the tool's name followed
// by their suffix (kDefaultActions), over whatever the file said; the
// labels look action keys up with the button name ("_menu") right after the
// tool's name, so the file's newStrings tool names end in "_" to meet them.
// Action entries store no size.
//
// Thread: render thread (the measure callback may reach the text engine).
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace pugi {
class xml_node;
}

class ControllerLabelConstants {
 public:
  using Action = std::pair<std::string, std::string>;
  // The size in pixels of a text drawn in the label font and colour.
  using Measure = std::function<glm::ivec2(const std::string& text, const glm::ivec4& colour)>;

  struct DefaultAction {
    const char* suffix;
    const char* action;
    const char* description;
  };
  static const DefaultAction kDefaultActions[5];

  // Reads a parsed document's root; entries add to what is held.
  void Load(const pugi::xml_node& constants, const Measure& measure);

  // Null when absent.
  const glm::vec4* FindConstant(const std::string& key) const;
  // Zero when absent.
  glm::vec4 GetConstantOrZero(const std::string& key) const;
  // "" when absent.
  std::string GetText(const std::string& key) const;
  glm::ivec2 GetSize(const std::string& key) const;
  std::string GetIconPath(const std::string& name) const;
  // Null when absent.
  const Action* FindAction(const std::string& key) const;

  const std::map<std::string, std::string>& GetTexts() const { return m_texts; }
  const std::map<std::string, Action>& GetActions() const { return m_actions; }

 private:
  void LoadVectors(const pugi::xml_node& owner, const std::string& prefix);
  void LoadStrings(const pugi::xml_node& strings, const Measure& measure);
  void LoadActions(const pugi::xml_node& newStrings);

  std::map<std::string, glm::vec4> m_constants;
  std::map<std::string, std::string> m_texts;
  std::map<std::string, glm::ivec2> m_sizes;
  std::map<std::string, std::string> m_icons;
  std::map<std::string, Action> m_actions;
};
