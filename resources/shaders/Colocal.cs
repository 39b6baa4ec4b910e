#version 430
// Colocalisation pass over one drawn block: three counters per block, the
// voxels shown in both channels u_chn1 and u_chn2, those shown in u_chn1 and
// those shown in u_chn2. The driver weights them by the block's voxel
// volume; the coefficients are the first over the second and over the third.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 2) buffer ColocCounts { uint u_counts[]; };

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_listItem;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
uniform int u_useMask;
uniform uint u_maskID;
uniform int u_chn1;
uniform int u_chn2;
uniform vec4 u_intensity;
uniform vec4 u_contrast;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform vec4 u_window_low;
uniform vec4 u_window_high;

// Whether the render shows a channel's value at all: inside the threshold,
// above the window's low end and bright enough to leave a trace.
bool Shown(float value, int c) {
  if (value < u_threshold_low[c] || value > u_threshold_high[c]) return false;
  float windowed = clamp((value - u_window_low[c]) / max(u_window_high[c] - u_window_low[c], 1e-6), 0.0, 1.0);
  return windowed > 0.0 && u_intensity[c] > 0.0;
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
  if (any(greaterThanEqual(voxel, size))) return;
  if (!Counted((vec3(voxel) + 0.5) / vec3(size))) return;
  vec4 value = texelFetch(u_voxels, voxel, 0);
  int first = clamp(u_chn1, 0, 3);
  int second = clamp(u_chn2, 0, 3);
  bool shownFirst = Shown(value[first], first);
  bool shownSecond = Shown(value[second], second);
  uint base = uint(u_listItem) * 3u;
  if (shownFirst && shownSecond) atomicAdd(u_counts[base], 1u);
  if (shownFirst) atomicAdd(u_counts[base + 1u], 1u);
  if (shownSecond) atomicAdd(u_counts[base + 2u], 1u);
}
