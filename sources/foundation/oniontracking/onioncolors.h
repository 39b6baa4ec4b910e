#pragma once
// The palette of the onion tracking series: indices 0 to 6 name the seven
// marker colours (the counting colours' triples), 7 "Eraser" and 8
// "Unknown" have names but no colour. The tracking tool and the host show
// and pick series colours through these. Stateless; any thread.
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

// The index named `name` exactly (case-sensitive); 8 when none is.
int32_t GetOnionColorByName(const std::string& name);
// The first index 0 to 6 whose colour is `value`; 8 when none is.
int32_t GetOnionColorByValue(const glm::ivec3& value);
// The name of index 0 to 8; empty for any other index.
std::string GetOnionColorName(int32_t index);
// The colour of index 0 to 6; (0, 0, 0) for any other index.
glm::ivec3 GetOnionColorValue(int32_t index);
// The unit of point sizes in the onion drawing.
float GetOnionPointRadius();
