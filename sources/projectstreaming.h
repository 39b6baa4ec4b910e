#pragma once
// The opened projects' share of the frame loop: the per-frame update of the
// main and the attached project (each streams its blocks from the view of
// the frame), and their drawing for one eye. A project takes part once its
// Init has run; one without an opened file draws no volume.
//
// Thread: render thread; the update once per frame before drawing, the
// drawing once per eye.
#include <cstdint>

#include <glm/vec3.hpp>

class Core;
namespace NQ {
class Camera;
}

void UpdateOpenProjects(const Core& core, float seconds);
void DrawOpenProjects(const Core& core, uint32_t depthTexture, bool multisampled, NQ::Camera* camera);
// The highlighted meshes of the main, then the attached project, over the
// scene; once per eye.
void DrawHighlightedMeshes(const Core& core, const NQ::Camera& camera);
// The placements of the main, then the attached project and their mesh
// sets: one moved here is sent (and its flag cleared), so the room sees it
// and a narration records it; one moved by another user or by a replay
// (the world state came from outside this frame) is taken from the world
// state. Offline the client keeps what is sent in its own world state.
void ExchangeProjectTransforms(const Core& core);
// The head the main and the attached project's volumes stream and draw
// around in place of the headset's (a camera that films them: a panorama's
// eye, the studio camera), and whether they use it.
void PlaceVolumeHeads(const Core& core, const glm::vec3& position);
void UseVolumeHeads(const Core& core, bool substitute);
