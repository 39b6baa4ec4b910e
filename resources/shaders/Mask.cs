#version 430
// Mask cull over one drawn block: voxels that carry mask id u_cullValue but
// whose data lies outside the render's native thresholds lose the id (0 is
// written to image unit 2). The mask is read through u_mask (unit 6), the
// same texture the image writes.
//
// With mask preview (u_useMask 1) the image is the block's own mask block,
// covering the block; otherwise it is the renderer's mask volume, covering
// the whole volume, and u_bbMin .. u_bbMax place the block inside it.
//
// With MESH_PREPARATION defined the same file is the mesh preparation pass
// (see the second half): it rewrites a loaded raster as the inside test of
// the surface extraction.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

#ifndef MESH_PREPARATION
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
#else
// Mesh preparation over one node's raster (with its extra upper layer).
// Without split by id the output is the raster's bytes as an R8 image
// (unit 1, width x bytes per voxel): the byte at the channel's offset is
// 255 where the voxel is inside and every other byte 0. With split by id
// (unit 2, R16) each voxel gets a label: the voxel's own value with
// u_cullOnly (a segmentation), else the mask id where the mask is read,
// else 1 inside. The mask is read with u_positiveMask (painted ids) or in
// mask preview (u_maskType 1); in preview u_mask is the block's own mask
// block, covering the block without its padding layer, else the mask
// volume covering the whole volume. A voxel is outside beyond a range bound
// (bounds inclusive, -1 for none), outside the ROI or, where the mask is
// read, where it holds no id; so surfaces close at cut faces. The voxel's
// channel must lie within u_nativeThreshold (inclusive), except that a
// masked voxel skips that test unless u_cullPaint is set.
layout(r8, binding = 1) writeonly uniform image3D u_byteImage;
layout(r16, binding = 2) writeonly uniform image3D u_labelImage;

uniform sampler3D u_voxels;
uniform sampler3D u_mask;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform mat4 u_roiITransform;
uniform ivec3 u_rasterSize;
uniform ivec3 u_blockStart;
uniform ivec3 u_rangeMin;
uniform ivec3 u_rangeMax;
uniform int u_channelCount;
uniform int u_channel;
uniform int u_bpChn;
uniform int u_splitByID;
uniform int u_cullOnly;
uniform float u_maskType;
uniform float u_positiveMask;
uniform vec2 u_nativeThreshold;
uniform int u_cullPaint;

bool WithinRange(ivec3 voxel) {
  for (int a = 0; a < 3; ++a) {
    if (u_rangeMin[a] != -1 && voxel[a] < u_rangeMin[a]) return false;
    if (u_rangeMax[a] != -1 && voxel[a] > u_rangeMax[a]) return false;
  }
  return true;
}

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_rasterSize))) return;
  vec3 volumeCoord = mix(u_bbMin, u_bbMax, (vec3(voxel) + 0.5) / vec3(u_rasterSize));
  vec3 inRoi = (u_roiITransform * vec4(volumeCoord, 1.0)).xyz;
  bool kept = WithinRange(voxel) && all(greaterThanEqual(inRoi, vec3(0.0))) && all(lessThanEqual(inRoi, vec3(1.0)));
  vec4 value = texelFetch(u_voxels, voxel, 0);
  int channel = clamp(u_channel, 0, 3);
  bool readsMask = u_maskType > 0.5 || u_positiveMask > 0.5;
  int maskId = 0;
  if (readsMask) {
    ivec3 maskSize = textureSize(u_mask, 0);
    // The padding layers lie outside the block's own mask block; they take
    // the block's first or last layer there.
    ivec3 blockSize = max(u_rasterSize - 1 - u_blockStart, ivec3(1));
    vec3 at = u_maskType > 0.5 ? (vec3(voxel - u_blockStart) + 0.5) / vec3(blockSize) : volumeCoord;
    ivec3 texel = clamp(ivec3(at * vec3(maskSize)), ivec3(0), maskSize - 1);
    maskId = int(texelFetch(u_mask, texel, 0).r * 65535.0 + 0.5);
  }
  bool passes = value[channel] >= u_nativeThreshold.x && value[channel] <= u_nativeThreshold.y;
  bool inside = kept && (!readsMask ? passes : maskId != 0 && (u_cullPaint == 0 || passes));
  if (u_splitByID != 0) {
    int label = 0;
    if (u_cullOnly != 0) {
      label = kept ? int(value.r * 65535.0 + 0.5) : 0;
    } else if (inside) {
      label = readsMask ? maskId : 1;
    }
    imageStore(u_labelImage, voxel, vec4(float(label) / 65535.0));
    return;
  }
  int bytesPerVoxel = max(u_channelCount, 1) * max(u_bpChn, 1);
  int insideByte = channel * max(u_bpChn, 1);
  for (int b = 0; b < bytesPerVoxel; ++b) {
    float byteValue = (inside && b == insideByte) ? 1.0 : 0.0;
    imageStore(u_byteImage, ivec3(voxel.x * bytesPerVoxel + b, voxel.y, voxel.z), vec4(byteValue));
  }
}
#endif
