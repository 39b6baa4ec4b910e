#version 430
// Mask cull over one drawn block: voxels that carry mask id u_cullValue but
// whose data lies outside the render's native thresholds lose the id (0 is
// written to image unit 2). The mask is read through u_mask (unit 6), the
// same texture the image writes.
//
// With mask preview (u_useMask 1) the image is the block's own mask block,
// covering the block; otherwise it is the renderer's mask volume, covering
// the whole volume, and u_bbMin .. u_bbMax place the block inside it.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16, binding = 2) writeonly uniform image3D u_maskImage;

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
uniform int u_useMask;
uniform int u_channelCount;
uniform int u_cullOnly;
uniform int u_cullValue;
uniform int u_cullPaint;
uniform float u_positiveMask;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;
uniform vec2 u_nativeThreshold;

bool Inside(vec4 value) {
  if (u_channelCount <= 1) return value.r >= u_nativeThreshold.x && value.r <= u_nativeThreshold.y;
  for (int c = 0; c < u_channelCount && c < 4; ++c) {
    if (u_nativeThresholdHigh[c] > u_nativeThresholdLow[c] && value[c] >= u_nativeThresholdLow[c] &&
        value[c] <= u_nativeThresholdHigh[c])
      return true;
  }
  return false;
}

void main() {
  ivec3 size = textureSize(u_voxels, 0);
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, size)) || u_cullOnly == 0 || u_cullPaint == 0) return;
  vec3 blockCoord = (vec3(voxel) + 0.5) / vec3(size);
  vec3 volumeCoord = mix(u_bbMin, u_bbMax, blockCoord);
  vec3 inRoi = (u_roiITransform * vec4(volumeCoord, 1.0)).xyz;
  if (any(lessThan(inRoi, vec3(0.0))) || any(greaterThan(inRoi, vec3(1.0)))) return;
  ivec3 maskSize = imageSize(u_maskImage);
  vec3 at = u_useMask != 0 ? blockCoord : volumeCoord;
  ivec3 texel = clamp(ivec3(at * vec3(maskSize)), ivec3(0), maskSize - 1);
  int id = int(texelFetch(u_mask, texel, 0).r * 65535.0 + 0.5);
  if (u_positiveMask > 0.0 && id == u_cullValue && !Inside(texelFetch(u_voxels, voxel, 0)))
    imageStore(u_maskImage, texel, vec4(0.0));
}
