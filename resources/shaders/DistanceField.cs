#version 430
// One jump-flooding step of the distance field: each voxel keeps, of its
// own nearest background voxel and those of the 26 neighbours at
// +- u_neighborStride, the one nearest to it, measured in physical units
// (u_voxelSize). Texels carry the voxel as (x, y, z) / 255 with alpha 1,
// or alpha 0 for none yet. Reads u_voxels, writes image 1.
//
// Two kinds of voxel only copy their texel, since no neighbour can change
// what the post-process makes of it: a background voxel, its own nearest
// (distance 0), and every voxel in a pass whose strides all lie beyond the
// reach computed by PassCanChangeADepth.
layout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;

layout(rgba8, binding = 1) writeonly uniform image3D u_flooded;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_neighborStride;
uniform vec3 u_voxelSize;

// The post-process writes min(255, 96 + 16 d), d the distance in voxels to
// the nearest background voxel found; from d * d = 99 on (d >= 9.95) that
// is 255, the same as for none found. 98 is the last squared depth told
// apart.
const float kLastToldSquaredDepth = 98.0;

ivec3 SiteOf(vec4 texel) {
  return ivec3(texel.rgb * 255.0 + 0.5);
}

float SquaredDistance(ivec3 offset) {
  vec3 physical = vec3(offset) * u_voxelSize;
  return dot(physical, physical);
}

// A depth told apart comes from a site at most sqrt(98) voxels away, so at
// most sqrt(98) x the largest voxel side in physical units; a site that
// displaces it is nearer still. Along axis i such sites lie at most that
// many units, reach_i = sqrt(98) x max side / side_i voxels, away, and
// offsets up to reach_i are sums of the halving strides up to reach_i, so a
// pass whose stride on every axis exceeds its reach (or the region) is
// not needed for any depth below 255.
bool PassCanChangeADepth() {
  float reach = sqrt(kLastToldSquaredDepth) * max(max(u_voxelSize.x, u_voxelSize.y), u_voxelSize.z);
  for (int axis = 0; axis < 3; ++axis) {
    int stride = u_neighborStride[axis];
    if (stride < u_resultSize[axis] && float(stride) * u_voxelSize[axis] <= reach) return true;
  }
  return false;
}

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_resultSize))) return;
  vec4 best = texelFetch(u_voxels, voxel, 0);
  bool hasSite = best.a > 0.5;
  ivec3 own = SiteOf(best);
  if ((hasSite && own == voxel) || !PassCanChangeADepth()) {
    imageStore(u_flooded, voxel, best);
    return;
  }
  float bestDistance = hasSite ? SquaredDistance(own - voxel) : 1.0e30;
  // Neighbours outside the region are left out by the bounds of the loops.
  ivec3 stride = u_neighborStride;
  ivec3 low = ivec3(greaterThanEqual(voxel - stride, ivec3(0))) * -1;
  ivec3 high = ivec3(lessThan(voxel + stride, u_resultSize));
  for (int z = low.z; z <= high.z; ++z) {
    for (int y = low.y; y <= high.y; ++y) {
      for (int x = low.x; x <= high.x; ++x) {
        if (x == 0 && y == 0 && z == 0) continue;
        vec4 candidate = texelFetch(u_voxels, voxel + ivec3(x, y, z) * stride, 0);
        if (candidate.a < 0.5) continue;
        float distance = SquaredDistance(SiteOf(candidate) - voxel);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = candidate;
        }
      }
    }
  }
  imageStore(u_flooded, voxel, best);
}
