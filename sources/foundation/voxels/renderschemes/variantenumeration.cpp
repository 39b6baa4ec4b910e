/*
 * Walks the candidates from last to first, branching at each into a subset without it and then one
 * with it, and turns a finished subset into a leaf only if the rules let it through.
 */
#include "foundation/voxels/renderschemes/variantenumeration.h"

#include <algorithm>
#include <set>

namespace {

bool Contains(const std::set<std::string>& names, const std::string& name) {
  return names.count(name) != 0;
}

// Needs the finished subset: an option added later can still supply what an earlier option's rule
// demands, or break it. The empty subset has no option to fail, so it passes.
bool PassesRules(const std::vector<RenderOption>& chosen, const std::map<std::string, RenderRule>& rules) {
  std::set<std::string> names;
  for (const RenderOption& option : chosen) names.insert(option.name);
  for (const RenderOption& option : chosen) {
    const auto rule = rules.find(option.defines);
    if (rule == rules.end()) continue;
    const auto& on = rule->second.activated;
    const auto& off = rule->second.deactivated;
    if (!std::all_of(on.begin(), on.end(), [&](const std::string& n) { return Contains(names, n); })) return false;
    if (std::any_of(off.begin(), off.end(), [&](const std::string& n) { return Contains(names, n); })) return false;
  }
  return true;
}

void Enumerate(const std::string& defaultDefines, std::vector<RenderOption> chosen,
               std::vector<RenderOption> candidates, const std::map<std::string, RenderRule>& rules,
               std::vector<VariantLeaf>& leaves) {
  if (candidates.empty()) {
    if (!PassesRules(chosen, rules)) return;
    VariantLeaf leaf{defaultDefines, chosen};
    // Chosen holds later candidates first, so candidates A and C give the default text, then C's
    // defines, then A's.
    for (const RenderOption& option : chosen) leaf.defines += "-" + option.defines;
    leaves.push_back(std::move(leaf));
    return;
  }
  const RenderOption last = candidates.back();
  candidates.pop_back();
  // This call must copy both lists, because the branch that takes the option uses them again.
  Enumerate(defaultDefines, chosen, candidates, rules, leaves);
  chosen.push_back(last);
  Enumerate(defaultDefines, std::move(chosen), std::move(candidates), rules, leaves);
}

}  // namespace

std::vector<VariantLeaf> EnumerateVariants(const std::string& defaultDefines,
                                           const std::vector<RenderOption>& candidates,
                                           const std::map<std::string, RenderRule>& rules) {
  std::vector<VariantLeaf> leaves;
  Enumerate(defaultDefines, {}, candidates, rules, leaves);
  return leaves;
}
