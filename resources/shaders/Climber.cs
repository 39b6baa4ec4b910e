#version 430
// One climber per texel of the result (u_resultSize): climber (i, j, k)
// starts at (i, j, k) x u_climberSpacingStride of the distance field
// (u_voxels, inRasterSize voxels) and climbs: each step moves to the mean
// position (rounded half up) of the voxels holding the largest value in
// the window +- the stride about it, until it stays put or after 201
// steps. It writes its end voxel and whether that voxel holds at least
// 128 of 255 (the rule of the CPU climb) into image 1 as
// (x, y, z, keep) in 16-bit units. 8 x 4 x 2 groups: climbers are
// independent, and a software rasteriser fills its SIMD lanes along x
// only, so a group narrower than eight leaves lanes idle.
layout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;

layout(rgba16, binding = 1) writeonly uniform image3D u_ends;

uniform sampler3D u_voxels;
uniform ivec3 u_resultSize;
uniform ivec3 u_climberSpacingStride;
uniform ivec3 inRasterSize;

const int kLastIteration = 200;

int FieldValue(ivec3 at) { return int(floor(texelFetch(u_voxels, at, 0).r * 255.0 + 0.5)); }

void main() {
  ivec3 climber = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(climber, u_resultSize))) return;
  ivec3 stride = max(u_climberSpacingStride, ivec3(1));
  ivec3 position = climber * u_climberSpacingStride;
  for (int iteration = 0;; ++iteration) {
    ivec3 low = max(ivec3(0), position - stride);
    ivec3 high = min(inRasterSize, position + stride + 1);
    // One read per voxel: a higher value restarts the sums, so the sums
    // left add the voxels holding the largest value in the same order as a
    // second pass over the window would.
    int highest = 0;
    vec3 sum = vec3(0.0);
    float count = 0.0;
    for (int z = low.z; z < high.z; ++z)
      for (int y = low.y; y < high.y; ++y)
        for (int x = low.x; x < high.x; ++x) {
          int value = FieldValue(ivec3(x, y, z));
          if (value > highest) {
            highest = value;
            sum = vec3(0.0);
            count = 0.0;
          }
          if (value == highest) {
            sum += vec3(x, y, z);
            count += 1.0;
          }
        }
    ivec3 next = ivec3(floor(sum / count + 0.5));
    if (all(equal(next, position)) || iteration >= kLastIteration) {
      position = next;
      break;
    }
    position = next;
  }
  float keep = FieldValue(position) >= 128 ? 1.0 : 0.0;
  imageStore(u_ends, climber, vec4(vec3(position) / 65535.0, keep));
}
