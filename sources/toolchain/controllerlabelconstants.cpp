#include "toolchain/controllerlabelconstants.h"

#include <pugixml.hpp>

#include "nqframework/nqbase/nqparameterreader.h"

namespace {

std::string LabelEntryKey(const pugi::xml_node& tool, const pugi::xml_node& entry) {
  const std::string state = entry.attribute("state").as_string();
  return std::string(tool.attribute("name").as_string()) + entry.attribute("name").as_string() +
         (state.empty() ? "0" : state);
}

glm::vec4 LabelVectorValue(const pugi::xml_node& entry) {
  glm::vec4 value(0.0f);
  NQ::ParameterReader(entry.attribute("value").as_string()).ParseVec4(value);
  return value;
}

}  // namespace

const ControllerLabelConstants::DefaultAction ControllerLabelConstants::kDefaultActions[5] = {
    {"menu_str_00", "Press", "Menu"},
    {"face_str0", "Press", "Switch Tool"},
    {"grip_str_00", "Press", "Switch Tool"},
    {"mic_str0", "Hold", "Voice Command"},
    {"menu_str_10", "Hold", "Voice Command"},
};

void ControllerLabelConstants::Load(const pugi::xml_node& constants, const Measure& measure) {
  LoadVectors(constants.child("colors"), "");
  const pugi::xml_node offsets = constants.child("offsets");
  for (const char* owner : {"device", "component"})
    for (const pugi::xml_node& group : offsets.children(owner)) LoadVectors(group, group.attribute("name").as_string());
  LoadStrings(constants.child("strings"), measure);
  LoadActions(constants.child("newStrings"));
  for (const pugi::xml_node& icon : constants.child("icons").children("icon"))
    m_icons[icon.attribute("name").as_string()] = icon.attribute("value").as_string();
}

void ControllerLabelConstants::LoadVectors(const pugi::xml_node& owner, const std::string& prefix) {
  for (const pugi::xml_node& entry : owner.children("vec4"))
    m_constants[prefix + entry.attribute("name").as_string()] = LabelVectorValue(entry);
}

void ControllerLabelConstants::LoadStrings(const pugi::xml_node& strings, const Measure& measure) {
  const glm::ivec4 colour(GetConstantOrZero("font_color"));
  for (const pugi::xml_node& tool : strings.children("tool")) {
    for (const pugi::xml_node& entry : tool.children("string")) {
      const std::string key = LabelEntryKey(tool, entry);
      const std::string value = entry.attribute("value").as_string();
      m_texts[key] = value;
      m_sizes[key] = measure ? measure(value, colour) : glm::ivec2(0);
    }
  }
}

void ControllerLabelConstants::LoadActions(const pugi::xml_node& newStrings) {
  for (const pugi::xml_node& tool : newStrings.children("tool")) {
    for (const pugi::xml_node& entry : tool.children("string")) {
      const std::string action = entry.attribute("action").as_string();
      if (!action.empty()) m_actions[LabelEntryKey(tool, entry)] = {action, entry.attribute("description").as_string()};
    }
    const std::string name = tool.attribute("name").as_string();
    for (const DefaultAction& fallback : kDefaultActions)
      m_actions[name + fallback.suffix] = {fallback.action, fallback.description};
  }
}

const glm::vec4* ControllerLabelConstants::FindConstant(const std::string& key) const {
  const auto found = m_constants.find(key);
  return found != m_constants.end() ? &found->second : nullptr;
}

glm::vec4 ControllerLabelConstants::GetConstantOrZero(const std::string& key) const {
  const glm::vec4* const value = FindConstant(key);
  return value != nullptr ? *value : glm::vec4(0.0f);
}

std::string ControllerLabelConstants::GetText(const std::string& key) const {
  const auto found = m_texts.find(key);
  return found != m_texts.end() ? found->second : std::string();
}

glm::ivec2 ControllerLabelConstants::GetSize(const std::string& key) const {
  const auto found = m_sizes.find(key);
  return found != m_sizes.end() ? found->second : glm::ivec2(0);
}

std::string ControllerLabelConstants::GetIconPath(const std::string& name) const {
  const auto found = m_icons.find(name);
  return found != m_icons.end() ? found->second : std::string();
}

const ControllerLabelConstants::Action* ControllerLabelConstants::FindAction(const std::string& key) const {
  const auto found = m_actions.find(key);
  return found != m_actions.end() ? &found->second : nullptr;
}
