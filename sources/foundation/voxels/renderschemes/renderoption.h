#pragma once
// The on/off options of a render scheme and the rules that tie them
// together. An option's `name` is what rules, saved settings and callers
// use; its `defines` text names the fragment shader file of every variant
// it is on in. The other four texts are user-interface hints passed on
// unchanged. Plain values; any thread.
#include <string>
#include <vector>

struct RenderOption {
  std::string name;
  std::string text;
  std::string icon;
  std::string defines;
  std::string hideif;
  std::string addDivider;
};

// While the option the rule is keyed by is on, every option of `activated`
// must be on and every option of `deactivated` off.
struct RenderRule {
  std::string condition;
  std::vector<std::string> activated;
  std::vector<std::string> deactivated;
};
