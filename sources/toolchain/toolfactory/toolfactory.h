#pragma once
// ToolSelector: the tools of a toolchain, built from the resource
// "Toolchain.xml" and kept by name. Every tool definition (element `tool`
// or `premium_tool` under `tools`) gives two independent Tools, one per
// hand, each with its own components created by class name through the
// tool class registry. Two sets are built from the file: the local set,
// which the user selects and equips, and the participant set, which shows
// the tools other participants of a room hold. A later definition of a
// name replaces the earlier one.
//
// Tool definition: attributes name, icon, displayName, voiceCmd, order
// (integer), a `description` child with a `text` attribute, and
// `component` children with class (a registered name; others are left
// out), inputmode ("queue", exactly, gives ToolComponent::kQueue; anything
// else kAlways) and priority (integer); each component reads the rest of
// its element itself. Integers are read as the XML library reads them
// (decimal or 0x hexadecimal, clamped to 32 bits, 0 for no number).
//
// The first hand's map holds the right hand's tools (isRight true), the
// second the left hand's. A local tool's scene is set up on its first
// GetTool/GetOtherHandTool; a participant tool's while loading.
//
// Ownership: owns the tools (shared with whoever was handed one); the Core,
// the registry and the toolchain (weak) are borrowed.
// Thread: render thread only; the maps are not locked.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolchain/tool.h"
#include "toolchain/toolchainregistry.h"

namespace pugi {
class xml_node;
}

class ToolSelector {
 public:
  static constexpr const char* kToolsFile = "Toolchain.xml";

  explicit ToolSelector(Core* core, const ToolchainRegistry& registry = ToolchainRegistry::GetInstance());

  // Builds the participant set, then the local set, each from its own
  // reading of the file; the second reading logs "Reading tools list:
  // Toolchain.xml". A file that cannot be opened leaves both sets empty; the
  // local reading then logs "Missing file: Toolchain.xml" with this file
  // and line. Called once, before any lookup.
  void LoadTools(const std::shared_ptr<Toolchain>& owner);

  // The local tool of that name for the right hand (GetTool) or the left
  // (GetOtherHandTool), after its first-use scene set-up; empty when none.
  std::shared_ptr<Tool> GetTool(const std::string& name) const;
  std::shared_ptr<Tool> GetOtherHandTool(const std::string& name) const;
  // The same without the set-up.
  std::shared_ptr<Tool> FindTool(const std::string& name) const;
  std::shared_ptr<Tool> FindOtherHandTool(const std::string& name) const;
  // The participant tool of that name for the right (true) or left hand.
  std::shared_ptr<Tool> GetRemoteTool(const std::string& name, bool right) const;
  // (name, order) of every local tool but "ToolSelector", by ascending
  // order; equal orders come in no defined order.
  std::vector<std::pair<std::string, int32_t>> ListTools() const;

 private:
  using ToolMap = std::map<std::string, std::shared_ptr<Tool>>;
  struct ToolSet {
    ToolMap firstHand;
    ToolMap secondHand;
  };

  // One reading of the file into `set`; false when it cannot be opened.
  bool ReadTools(ToolSet& set, bool participant, const std::shared_ptr<Toolchain>& owner) const;
  void ReadTool(ToolSet& set, bool participant, const std::shared_ptr<Toolchain>& owner,
                const pugi::xml_node& definition) const;
  // Adds the element's component to both tools, set up, with its input mode
  // and priority; nothing for a class the registry lacks.
  void AddComponent(Tool& first, Tool& second, const pugi::xml_node& element) const;
  static std::shared_ptr<Tool> Find(const ToolMap& map, const std::string& name);

  Core* m_core;
  const ToolchainRegistry& m_registry;
  ToolSet m_local;
  ToolSet m_participant;
};
