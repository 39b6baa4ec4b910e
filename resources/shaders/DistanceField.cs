#version 430
// One pass of the distance field's separable search for the nearest
// background voxel, along the axis u_neighborStride (one voxel along x, y
// or z). Each voxel keeps, of the nearest background voxels held by itself
// and by the voxels up to kReach steps either side, the one nearest to it,
// measured in physical units (u_voxelSize). The squared distance adds up
// over the axes, so after one pass per axis, x then y then z, every voxel
// holds its nearest background voxel.
//
// Every candidate a steps away lies at least a steps away along the axis
// (the earlier passes ran along the other axes), so the search stops once
// the step alone is as far as the best found: a background voxel, its own
// nearest, reads one texel. kReach covers the depths the post-process
// tells apart (it saturates from 10 voxels on): a voxel whose nearest
// background voxel lies further keeps none or a farther one, and reads 255
// either way.
//
// Texels carry the voxel as (x, y, z) / 255 with alpha 1, or alpha 0 for
// none yet. Reads u_voxels, writes image 1.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(rgba8, binding = 1) writeonly uniform image3D u_flooded;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_neighborStride;
uniform vec3 u_voxelSize;

const int kReach = 10;

float DistanceTo(vec4 site, ivec3 voxel) {
  return length((floor(site.rgb * 255.0 + 0.5) - vec3(voxel)) * u_voxelSize);
}

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_resultSize))) return;
  vec4 best = texelFetch(u_voxels, voxel, 0);
  float bestDistance = best.a > 0.5 ? DistanceTo(best, voxel) : 1.0e30;
  float step = length(vec3(u_neighborStride) * u_voxelSize);
  for (int a = 1; a <= kReach && float(a) * step < bestDistance; ++a) {
    for (int side = -1; side <= 1; side += 2) {
      ivec3 at = voxel + side * a * u_neighborStride;
      if (any(lessThan(at, ivec3(0))) || any(greaterThanEqual(at, u_resultSize))) continue;
      vec4 candidate = texelFetch(u_voxels, at, 0);
      if (candidate.a < 0.5) continue;
      float distance = DistanceTo(candidate, voxel);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = candidate;
      }
    }
  }
  imageStore(u_flooded, voxel, best);
}
