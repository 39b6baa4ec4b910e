/*
 * Turns each tool definition of the XML resource into a pair of tools, one per hand, and answers
 * lookups by name from the resulting maps. LoadTools runs the same reader twice with a different
 * set and flag; ReadTools walks the definitions, ReadTool assembles a pair and AddComponent fills
 * both halves. The maps are written during loading only. The lookups share one map search and
 * differ in the map they pass and in whether they set up the scene first.
 */
#include "toolchain/toolfactory/toolfactory.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// A missing attribute reads as an empty string, not null, so strcmp gets a string either way and
// the mode becomes kAlways.
int ToolInputMode(const pugi::xml_node& component) {
  return std::strcmp(component.attribute("inputmode").as_string(), "queue") == 0 ? ToolComponent::kQueue
                                                                                  : ToolComponent::kAlways;
}

}  // namespace

ToolSelector::ToolSelector(Core* core, const ToolchainRegistry& registry) : m_core(core), m_registry(registry) {}

void ToolSelector::LoadTools(const std::shared_ptr<Toolchain>& owner) {
  // The result is dropped on purpose of a single message: if the file cannot be opened, the local
  // reading below reports it.
  ReadTools(m_participant, true, owner);
  Log(0, "Reading tools list: %s", kToolsFile);
  if (!ReadTools(m_local, false, owner)) LOG_ERROR("Missing file: %s", kToolsFile);
}

bool ToolSelector::ReadTools(ToolSet& set, bool participant, const std::shared_ptr<Toolchain>& owner) const {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(kToolsFile, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) return false;
  const std::string text = ReadFileToString(file);
  pugi::xml_document document;
  document.load_buffer(text.data(), text.size());
  for (const pugi::xml_node& definition : document.child("tools").children()) {
    const std::string element = definition.name();
    if (element == "tool" || element == "premium_tool") ReadTool(set, participant, owner, definition);
  }
  return true;
}

void ToolSelector::ReadTool(ToolSet& set, bool participant, const std::shared_ptr<Toolchain>& owner,
                            const pugi::xml_node& definition) const {
  const std::string name = definition.attribute("name").as_string();
  const std::string icon = definition.attribute("icon").as_string();
  const std::string displayName = definition.attribute("displayName").as_string();
  const std::string voiceCmd = definition.attribute("voiceCmd").as_string();
  const std::string description = definition.child("description").attribute("text").as_string();
  const int order = definition.attribute("order").as_int();

  auto first = std::make_shared<Tool>(m_core, name);
  auto second = std::make_shared<Tool>(m_core, name);
  // Order, voice command and owner are set before any component exists, so a component's Init runs
  // on a tool that already has them.
  for (Tool* tool : {first.get(), second.get()}) {
    tool->SetOrder(order);
    tool->SetVoiceCmd(voiceCmd);
    tool->SetOwner(owner);
  }
  for (const pugi::xml_node& component : definition.children("component")) AddComponent(*first, *second, component);
  // The hand must be known before SetUpScene below, which loads the controller model for that
  // hand.
  first->SetIsRight(true);
  second->SetIsRight(false);
  for (Tool* tool : {first.get(), second.get()}) {
    tool->RebuildDispatchList();
    if (participant) tool->SetUpScene();
    tool->SetNames(icon, displayName, description);
  }
  // Both maps are written together under one name, so they hold the same names.
  set.firstHand[name] = std::move(first);
  set.secondHand[name] = std::move(second);
}

void ToolSelector::AddComponent(Tool& first, Tool& second, const pugi::xml_node& element) const {
  const std::string className = element.attribute("class").as_string();
  const int inputMode = ToolInputMode(element);
  const int priority = element.attribute("priority").as_int();
  for (Tool* tool : {&first, &second}) {
    ToolComponent* const component = m_registry.Create(tool, className);
    // An unknown class already fails for the first tool, so neither hand gets the component.
    if (component == nullptr) return;
    component->Init(element);
    // Mode and priority come after Init, so the element's values win over anything Init assigned.
    component->SetInputMode(inputMode);
    component->SetPriority(priority);
  }
}

// Searches with find, not operator[]: an unknown name gives an empty pointer and adds no entry.
std::shared_ptr<Tool> ToolSelector::Find(const ToolMap& map, const std::string& name) {
  const auto found = map.find(name);
  return found != map.end() ? found->second : nullptr;
}

std::shared_ptr<Tool> ToolSelector::GetTool(const std::string& name) const {
  std::shared_ptr<Tool> tool = FindTool(name);
  // Every successful request reaches SetUpScene; nothing in this class remembers whether the scene
  // was set up before.
  if (tool) tool->SetUpScene();
  return tool;
}

std::shared_ptr<Tool> ToolSelector::GetOtherHandTool(const std::string& name) const {
  std::shared_ptr<Tool> tool = FindOtherHandTool(name);
  if (tool) tool->SetUpScene();
  return tool;
}

std::shared_ptr<Tool> ToolSelector::FindTool(const std::string& name) const { return Find(m_local.firstHand, name); }

std::shared_ptr<Tool> ToolSelector::FindOtherHandTool(const std::string& name) const {
  return Find(m_local.secondHand, name);
}

std::shared_ptr<Tool> ToolSelector::GetRemoteTool(const std::string& name, bool right) const {
  return Find(right ? m_participant.firstHand : m_participant.secondHand, name);
}

std::vector<std::pair<std::string, int32_t>> ToolSelector::ListTools() const {
  std::vector<std::pair<std::string, int32_t>> tools;
  // One hand's map is enough, because both halves of a pair share name and order. Orders 5, 1 and
  // 3 come back as 1, 3, 5.
  for (const auto& [name, tool] : m_local.firstHand)
    if (name != "ToolSelector") tools.emplace_back(name, tool->GetOrder());
  std::sort(tools.begin(), tools.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return tools;
}
