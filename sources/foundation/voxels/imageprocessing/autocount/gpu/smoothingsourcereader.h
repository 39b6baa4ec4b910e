#pragma once
// SmoothingSourceReader: the voxels the CPU smoothing of automatic counting
// reads, taken from a node's texture: one channel of a box of texture
// voxels, as the compute pass would sample it (through the texture's
// swizzle, so a one-channel texture reads alike on channels 0 to 2 and 0
// on channel 3). Textures of 8 bits a channel come back as R8, float ones
// (16 or 32 bits) as RF, so values outside 0..1 that a float project's
// blocks hold reach the smoothing as the compute pass samples them, and
// all others as R16.
//
// Thread: the thread that holds the GL context.
#include <glm/vec3.hpp>

#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"

class VolumeTexture;

class SmoothingSourceReader {
 public:
  // The box SourceBox gives for the region [origin, origin + size) and
  // `kernelSize`, channel `channel` (clamped to 0..3).
  static TileSmoothing::Source Read(const VolumeTexture& texture, int channel, const glm::ivec3& origin,
                                    const glm::ivec3& size, const glm::ivec3& kernelSize);
};
