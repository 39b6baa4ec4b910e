#pragma once
// The opened projects' share of the frame loop: the per-frame update of the
// main and the attached project (each streams its blocks from the view of
// the frame), and their drawing for one eye. A project takes part once its
// Init has run; one without an opened file draws no volume.
//
// Thread: render thread; the update once per frame before drawing, the
// drawing once per eye.
#include <cstdint>

class Core;
namespace NQ {
class Camera;
}

void UpdateOpenProjects(const Core& core, float seconds);
void DrawOpenProjects(const Core& core, uint32_t depthTexture, bool multisampled, NQ::Camera* camera);
// The highlighted meshes of the main, then the attached project, over the
// scene; once per eye.
void DrawHighlightedMeshes(const Core& core, const NQ::Camera& camera);
// While the room is shared: a mesh set moved here is sent (and its flag
// cleared); one moved by another user is taken from the world state.
void ExchangeMeshSetTransforms(const Core& core);
