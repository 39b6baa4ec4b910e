#pragma once
// Positions that hosts and tools hand to the annotation managers, and the
// voxel sizes they give projects. A NaN or infinite position would be
// stored, drawn nowhere and written into exchange files as text that no
// import reads back ("nan", or JSON's 1e+9999); a voxel size of 0, below 0
// or not finite turns every physical length of a project into 0, a
// mirror image or NaN. Stateless; any thread.
#include <glm/vec3.hpp>

// True when all three coordinates are finite.
bool AreCoordinatesFinite(const glm::vec3& position);
// The same; when false, one logged line says that `what` ("A counting
// point", say) is refused.
bool IsFinitePosition(const glm::vec3& position, const char* what);
// `position` itself, for the importers, which refuse a file at its first
// number that does not convert: std::invalid_argument ("the position is
// not finite") when a coordinate is not.
glm::vec3 FiniteOrThrow(const glm::vec3& position);
// True when every axis of `size` is finite and above 0: a voxel size.
bool IsVoxelSize(const glm::vec3& size);
