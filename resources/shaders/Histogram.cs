#version 430
// Histogram pass over one drawn block: every voxel adds one to the bin its
// shaded value falls in, per channel, and voxels dark in every channel add
// one to the block's pore counter; NaN samples add nothing. The driver weights each block's counts by
// the volume one of its voxels covers.
//
// The same voxels' samples as stored, before any shading, are summed too,
// for their average: each sample as 16-bit steps of its 0 to 1 range, split
// into its high and its low byte, so that a block of up to 2^24 voxels
// cannot overflow a counter. NaN samples are counted apart.
//
// Layout of the buffer (one batch of blocks): block u_listItem's bins start
// at u_listItem x u_channelCount x u_resolution, channel after channel; the
// pore counters of the batch follow from u_offset on, one per block; the
// sample sums from u_sumOffset on, per block and channel the high bytes'
// sum, the low bytes' and the NaN samples.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(std430, binding = 4) buffer HistogramCounts { uint u_counts[]; };

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform int u_listItem;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
// The share of the volume box, from its low corner, that the image fills:
// the blocks' voxels beyond it are the padding of the last blocks.
uniform vec3 u_imageExtent;
uniform int u_useMask;
uniform uint u_maskID;
uniform int u_channelCount;
uniform int u_resolution;
uniform uint u_offset;
uniform uint u_sumOffset;
// Bin of value 1.0: 255 for display bins; the data's largest native value
// for the intensity list, so that every stored value has its own bin.
uniform float u_binScale;
uniform vec4 u_intensity;
uniform vec4 u_contrast;
uniform vec4 u_threshold_low;
uniform vec4 u_threshold_high;
uniform vec4 u_window_low;
uniform vec4 u_window_high;

// The value the render shows for one channel (as the volume shaders shade).
float Shade(float value, int c) {
  if (value < u_threshold_low[c] || value > u_threshold_high[c]) return 0.0;
  float windowed = clamp((value - u_window_low[c]) / max(u_window_high[c] - u_window_low[c], 1e-6), 0.0, 1.0);
  if (windowed <= 0.0) return 0.0;
  return clamp(u_intensity[c] * pow(windowed, max(u_contrast[c], 1e-3)), 0.0, 1.0);
}

bool Counted(ivec3 voxel, vec3 blockCoord) {
  vec3 inVolume = mix(u_bbMin, u_bbMax, blockCoord);
  if (any(greaterThan(inVolume, u_imageExtent))) return false;
  vec3 inRoi = (u_roiITransform * vec4(inVolume, 1.0)).xyz;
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
  if (!Counted(voxel, (vec3(voxel) + 0.5) / vec3(size))) return;
  vec4 value = texelFetch(u_voxels, voxel, 0);
  uint last = uint(u_resolution - 1);
  uint first = uint(u_listItem * u_channelCount * u_resolution);
  bool pore = true;
  for (int c = 0; c < u_channelCount && c < 4; ++c) {
    uint sums = u_sumOffset + uint((u_listItem * u_channelCount + c) * 3);
    // A float source's NaN sample holds no value: it is in no bin and no
    // sum (where a GPU would put it is its own), and its voxel is no pore.
    if (isnan(value[c])) {
      pore = false;
      atomicAdd(u_counts[sums + 2u], 1u);
      continue;
    }
    uint bin = min(uint(Shade(value[c], c) * u_binScale + 0.5), last);
    atomicAdd(u_counts[first + uint(c * u_resolution) + bin], 1u);
    pore = pore && bin == 0u;
    uint steps = uint(clamp(value[c], 0.0, 1.0) * 65535.0 + 0.5);
    atomicAdd(u_counts[sums], steps >> 8u);
    atomicAdd(u_counts[sums + 1u], steps & 255u);
  }
  if (pore) atomicAdd(u_counts[u_offset + uint(u_listItem)], 1u);
}
