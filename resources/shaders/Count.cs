#version 430
// Volume count over one drawn block: 65,536 counters per block, one per mask
// id, each counting the block's voxels (inside the image and the ROI) that
// carry the id in the block's mask on unit 6. Without a mask bound
// (u_useMask 0) nothing is counted: the volumes then stay zero rather than
// crediting id 0 with whatever the unit holds.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 3) buffer VolumeCounts { uint u_counts[]; };

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_listItem;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
// The share of the volume box, from its low corner, that the image fills:
// the blocks' voxels beyond it are the padding of the last blocks, which a
// brush may have painted.
uniform vec3 u_imageExtent;
uniform int u_useMask;

void main() {
  ivec3 size = textureSize(u_voxels, 0);
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (u_useMask == 0 || any(greaterThanEqual(voxel, size))) return;
  vec3 blockCoord = (vec3(voxel) + 0.5) / vec3(size);
  vec3 inVolume = mix(u_bbMin, u_bbMax, blockCoord);
  if (any(greaterThan(inVolume, u_imageExtent))) return;
  vec3 inRoi = (u_roiITransform * vec4(inVolume, 1.0)).xyz;
  if (any(lessThan(inRoi, vec3(0.0))) || any(greaterThan(inRoi, vec3(1.0)))) return;
  ivec3 maskSize = textureSize(u_mask, 0);
  ivec3 texel = clamp(ivec3(blockCoord * vec3(maskSize)), ivec3(0), maskSize - 1);
  uint id = min(uint(texelFetch(u_mask, texel, 0).r * 65535.0 + 0.5), 65535u);
  atomicAdd(u_counts[uint(u_listItem) * 65536u + id], 1u);
}
