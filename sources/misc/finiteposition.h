#pragma once
// Positions that hosts and tools hand to the annotation managers. A NaN or
// infinite one would be stored, drawn nowhere and written into exchange
// files as text that no import reads back ("nan", or JSON's 1e+9999).
// Stateless; any thread.
#include <glm/vec3.hpp>

// True when all three coordinates are finite; otherwise false, with one
// logged line saying that `what` ("A counting point", say) is refused.
bool IsFinitePosition(const glm::vec3& position, const char* what);
