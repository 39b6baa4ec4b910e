#version 430
// Intensity against distance for the ray caster: every voxel of a drawn
// block that lies inside the ray caster's box ([-1, 1] cubed in the box's
// frame) is credited to the ray of the grid it falls on (the grid spans the
// box's x and z; ray = row x columns + column) and to the step along that
// ray (rays run from box y = +1 down to -1 in u_disIntervalCount steps).
// Three counters per (ray, step): the grey value (0 .. 255, the channel mean
// weighted by u_weights), the voxels the render's threshold keeps, and the
// voxels; each scaled by u_voxelWeight, the finest-level voxels one voxel of
// the block stands for. All blocks add into the same counters. A voxel
// with a NaN sample (a float source's "no value") in a weighted channel
// adds to none: it is neither material nor pore, as on the CPU.
//
// One buffer holds rays u_firstRay .. u_firstRay + u_rayCount - 1; the
// driver runs the blocks again for the next rays when the grid does not fit.
// Counters saturate instead of wrapping: a coarse voxel's weight grows as
// 8 to the power of its distance from the finest level.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 1) buffer ProfileCounts { uint u_counts[]; };

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
uniform int u_useMask;
uniform uint u_maskID;
uniform int u_disIntervalCount;
uniform mat4 u_boxITransform;
uniform vec3 u_objectDimensions;
uniform vec2 u_planeRes;
uniform vec4 u_weights;
uniform uint u_voxelWeight;
uniform int u_firstRay;
uniform int u_rayCount;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;

void SaturatingAdd(uint index, uint amount) {
  uint current = u_counts[index];
  for (;;) {
    uint next = current > 0xFFFFFFFFu - amount ? 0xFFFFFFFFu : current + amount;
    uint seen = atomicCompSwap(u_counts[index], current, next);
    if (seen == current) return;
    current = seen;
  }
}

uint Scaled(uint value) {
  return value != 0u && u_voxelWeight > 0xFFFFFFFFu / value ? 0xFFFFFFFFu : value * u_voxelWeight;
}

bool Counted(vec3 blockCoord) {
  vec3 inRoi = (u_roiITransform * vec4(mix(u_bbMin, u_bbMax, blockCoord), 1.0)).xyz;
  if (any(lessThan(inRoi, vec3(0.0))) || any(greaterThan(inRoi, vec3(1.0)))) return false;
  if (u_useMask == 0) return true;
  ivec3 maskSize = textureSize(u_mask, 0);
  ivec3 texel = clamp(ivec3(blockCoord * vec3(maskSize)), ivec3(0), maskSize - 1);
  return uint(texelFetch(u_mask, texel, 0).r * 65535.0 + 0.5) == u_maskID;
}

void main() {
  ivec3 size = textureSize(u_voxels, 0);
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, size)) || u_disIntervalCount <= 0) return;
  vec3 blockCoord = (vec3(voxel) + 0.5) / vec3(size);
  if (!Counted(blockCoord)) return;
  // Model space is centred on the volume.
  vec3 model = (mix(u_bbMin, u_bbMax, blockCoord) - 0.5) * u_objectDimensions;
  vec3 box = (u_boxITransform * vec4(model, 1.0)).xyz;
  if (any(lessThan(box, vec3(-1.0))) || any(greaterThan(box, vec3(1.0)))) return;
  ivec2 grid = max(ivec2(u_planeRes), ivec2(1));
  int column = clamp(int((box.x + 1.0) * 0.5 * float(grid.x)), 0, grid.x - 1);
  int row = clamp(int((box.z + 1.0) * 0.5 * float(grid.y)), 0, grid.y - 1);
  int ray = row * grid.x + column - u_firstRay;
  if (ray < 0 || ray >= u_rayCount) return;
  int step = clamp(int((1.0 - box.y) * 0.5 * float(u_disIntervalCount)), 0, u_disIntervalCount - 1);
  vec4 value = texelFetch(u_voxels, voxel, 0);
  for (int c = 0; c < 4; ++c)
    if (u_weights[c] > 0.0 && isnan(value[c])) return;
  uint grey = uint(clamp(dot(value, u_weights), 0.0, 1.0) * 255.0 + 0.5);
  bool kept = false;
  for (int c = 0; c < 4; ++c)
    kept = kept || (u_weights[c] > 0.0 && value[c] >= u_threshold_low[c] && value[c] <= u_threshold_high[c]);
  uint cell = uint(ray * u_disIntervalCount + step) * 3u;
  SaturatingAdd(cell, Scaled(grey));
  if (kept) SaturatingAdd(cell + 1u, u_voxelWeight);
  SaturatingAdd(cell + 2u, u_voxelWeight);
}
