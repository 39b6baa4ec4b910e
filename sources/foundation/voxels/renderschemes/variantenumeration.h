#pragma once
// Which shader variants a render scheme has: every subset of its candidate
// options that its rules allow, with the defines text that names the
// variant's fragment shader file. The engine compiles these variants and
// the build generates their files from the same list, so both agree on
// every name. Pure; any thread.
#include <map>
#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/renderoption.h"

struct VariantLeaf {
  // defaultDefines, then "-" and the defines of each chosen option.
  std::string defines;
  // The options that are on, from later to earlier candidates.
  std::vector<RenderOption> chosen;
};

// Subsets in a fixed order: for candidates A, B, C the order is {}, {A},
// {B}, {B, A}, {C}, {C, A}, {C, B}, {C, B, A}. A subset is left out when an
// option in it has a rule (looked up by the option's defines text) whose
// activated options are not all in the subset, or whose deactivated
// options are not all outside it.
std::vector<VariantLeaf> EnumerateVariants(const std::string& defaultDefines,
                                           const std::vector<RenderOption>& candidates,
                                           const std::map<std::string, RenderRule>& rules);
