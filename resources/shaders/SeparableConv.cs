#version 430
// One axis of a separable Gaussian smoothing (sigma = kernel size / 4) of
// odd width u_kernelSize[u_pass]: pass 0 along x, 1 along y, 2 along z.
// Pass 0 reads channel u_channel of the source volume (u_inputSize voxels)
// in the region that starts at u_min, taking values below u_threshold as
// 0; passes 1 and 2 read the 8-bit intermediate. Taps beyond the input
// repeat its edge. One invocation per output voxel, 8 x 4 x 2 groups.
layout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;

layout(r8, binding = 1) writeonly uniform image3D u_output;

uniform sampler3D u_voxels;
uniform ivec3 u_kernelSize;
uniform ivec3 u_resultSize;
uniform ivec3 u_inputSize;
uniform ivec3 u_min;
uniform int u_channel;
uniform int u_pass;
uniform float u_threshold;

float Tap(ivec3 at) {
  vec4 texel = texelFetch(u_voxels, clamp(at, ivec3(0), u_inputSize - 1), 0);
  float value = texel[clamp(u_channel, 0, 3)];
  return value < u_threshold ? 0.0 : value;
}

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_resultSize))) return;
  int axis = clamp(u_pass, 0, 2);
  int size = max(u_kernelSize[axis], 1);
  int half_width = size / 2;
  float sigma = float(size) / 4.0;
  ivec3 step = ivec3(0);
  step[axis] = 1;
  ivec3 centre = voxel + u_min;
  float sum = 0.0;
  float weights = 0.0;
  for (int k = -half_width; k <= half_width; ++k) {
    float weight = exp(-float(k * k) / (2.0 * sigma * sigma));
    sum += weight * Tap(centre + k * step);
    weights += weight;
  }
  imageStore(u_output, voxel, vec4(sum / weights));
}
