#pragma once
// "tag:name" of every setting element of a saved settings document, in the
// order written.
#include <regex>
#include <string>
#include <vector>

inline std::vector<std::string> SavedOrder(const std::string& text) {
  std::vector<std::string> order;
  const std::regex element("<(\\w+) name=\"([^\"]*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
    order.push_back((*it)[1].str() + ":" + (*it)[2].str());
  return order;
}
