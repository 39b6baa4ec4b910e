#version 430
// One jump-flooding step of the distance field: each voxel keeps, of its
// own nearest background voxel and those of the 26 neighbours at
// +- u_neighborStride, the one nearest to it, measured in physical units
// (u_voxelSize). Texels carry the voxel as (x, y, z) / 255 with alpha 1,
// or alpha 0 for none yet. Reads u_voxels, writes image 1.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(rgba8, binding = 1) writeonly uniform image3D u_flooded;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_neighborStride;
uniform vec3 u_voxelSize;

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_resultSize))) return;
  vec4 best = texelFetch(u_voxels, voxel, 0);
  float bestDistance = 1.0e30;
  if (best.a > 0.5) bestDistance = length((floor(best.rgb * 255.0 + 0.5) - vec3(voxel)) * u_voxelSize);
  for (int z = -1; z <= 1; ++z) {
    for (int y = -1; y <= 1; ++y) {
      for (int x = -1; x <= 1; ++x) {
        ivec3 at = voxel + ivec3(x, y, z) * u_neighborStride;
        if (any(lessThan(at, ivec3(0))) || any(greaterThanEqual(at, u_resultSize))) continue;
        vec4 candidate = texelFetch(u_voxels, at, 0);
        if (candidate.a < 0.5) continue;
        float distance = length((floor(candidate.rgb * 255.0 + 0.5) - vec3(voxel)) * u_voxelSize);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = candidate;
        }
      }
    }
  }
  imageStore(u_flooded, voxel, best);
}
