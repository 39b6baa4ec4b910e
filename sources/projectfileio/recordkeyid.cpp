/*
 * Parses the key's last part with std::stoi and accepts it only when every character was consumed.
 */
#include "projectfileio/recordkeyid.h"

#include <stdexcept>

bool ParseRecordKeyId(const std::string& key, int32_t& id) {
  // Without a ':' npos + 1 wraps to 0, so the whole key is parsed.
  const std::string token = key.substr(key.find_last_of(':') + 1);
  try {
    size_t used = 0;
    // For "2x" this sets `id` to 2 although the result is false.
    id = std::stoi(token, &used);
    return used == token.size();
  } catch (const std::logic_error&) {
    return false;
  }
}
