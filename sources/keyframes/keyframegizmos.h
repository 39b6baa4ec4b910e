#pragma once
// The drawings every key-frame view shares, queued into the Core's geometry
// renderer (room coordinates). Both draw nothing without an opened project,
// whose stored frustum projection shapes them.
//
// DrawKeyFrameCamera: a wire camera at a pose: the near face of the
// frustum as a closed line (5 vertices, alpha 75) and four edges that fade
// from alpha 75 to 0 a short way towards the far face; a non-empty label is
// a billboard of 40 x 32 pixels beside the near face's lower right corner.
// DrawKeyFramePreview: the preview picture (64 x 36 pixels) as a billboard
// beside the near face of the camera transform `camera`.
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class Core;

void DrawKeyFrameCamera(Core* core, const glm::vec3& position, const glm::quat& rotation, const glm::ivec3& colour,
                        const std::string& label);
void DrawKeyFramePreview(Core* core, const glm::mat4& camera, NQ::TexturePtr texture);
