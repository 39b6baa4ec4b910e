#version 430
// Mask octree program: paints, erases, clears, merges and probes 16-bit mask
// ids in one mask block (u_sampleMode 0), or recomputes a parent block from
// its children (u_sampleMode 1). One invocation per texel, 4 x 4 x 4 groups.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16ui, binding = 0) uniform uimage3D u_maskImage;
// One counter per mask id, filled while probing.
layout(std430, binding = 5) buffer ProbeCounts { uint u_counts[]; };

uniform uint u_sampleMode;

// Editing: boxes are fractions of the volume box.
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec3 u_roibbMin;
uniform vec3 u_roibbMax;
uniform vec3 u_volumeMin;  // model-space corner of the volume box
uniform vec3 u_scale;      // 1 / volume extent
uniform vec3 u_position;   // stroke centre, model space
uniform float u_radius;
uniform int u_erase;
uniform int u_clear;
uniform uint u_maskID;
uniform mat4 u_roiTransform;
uniform mat4 u_iCubeRotation;  // [3][3] holds the brush type's bits
uniform float u_flatStrokeScale;
uniform int u_planeSize;
uniform vec4 u_planeList[10];
uniform int u_probe;
uniform uvec2 u_idPair;
uniform int u_editCurrent;
uniform int u_paintVisible;
uniform int u_considerPlanes;
uniform int u_editPainted;
uniform sampler3D u_voxels;
uniform vec4 u_nativeThresholdLow;
uniform vec4 u_nativeThresholdHigh;

// Downsampling: the children on texture units 0 to 7.
uniform uint u_bitMask;
uniform int u_treeK;
uniform sampler3D u_mask0;
uniform sampler3D u_mask1;
uniform sampler3D u_mask2;
uniform sampler3D u_mask3;
uniform sampler3D u_mask4;
uniform sampler3D u_mask5;
uniform sampler3D u_mask6;
uniform sampler3D u_mask7;

uint ChildTexel(int child, ivec3 texel) {
  vec4 value;
  switch (child) {
    case 0: value = texelFetch(u_mask0, texel, 0); break;
    case 1: value = texelFetch(u_mask1, texel, 0); break;
    case 2: value = texelFetch(u_mask2, texel, 0); break;
    case 3: value = texelFetch(u_mask3, texel, 0); break;
    case 4: value = texelFetch(u_mask4, texel, 0); break;
    case 5: value = texelFetch(u_mask5, texel, 0); break;
    case 6: value = texelFetch(u_mask6, texel, 0); break;
    default: value = texelFetch(u_mask7, texel, 0); break;
  }
  return uint(value.r * 65535.0 + 0.5);
}

// The parent texel takes the id most of the child texels it covers hold;
// unpainted texels count only when nothing there is painted.
void DownSample(ivec3 texel, ivec3 size) {
  ivec3 half_size = size / 2;
  bvec3 upper = greaterThanEqual(texel, half_size);
  int child = (upper.x ? 1 : 0) + (upper.y ? 2 : 0) + (u_treeK == 8 && upper.z ? 4 : 0);
  if ((u_bitMask & (1u << uint(child))) == 0u) return;
  ivec3 step = ivec3(2, 2, u_treeK == 8 ? 2 : 1);
  ivec3 base = (texel - ivec3(upper) * ivec3(half_size.x, half_size.y, u_treeK == 8 ? half_size.z : 0)) * step;
  uint ids[8];
  int count = 0;
  for (int z = 0; z < step.z; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) ids[count++] = ChildTexel(child, base + ivec3(x, y, z));
  uint best = 0u;
  int bestVotes = 0;
  for (int i = 0; i < count; ++i) {
    if (ids[i] == 0u) continue;
    int votes = 0;
    for (int j = 0; j < count; ++j) votes += ids[j] == ids[i] ? 1 : 0;
    if (votes > bestVotes || (votes == bestVotes && ids[i] < best)) {
      best = ids[i];
      bestVotes = votes;
    }
  }
  imageStore(u_maskImage, texel, uvec4(best));
}

bool InsideBrush(vec3 model) {
  vec3 offset = model - u_position;
  if (u_flatStrokeScale > 0.0 && abs(offset.z) > u_flatStrokeScale) return false;
  int brush = floatBitsToInt(u_iCubeRotation[3][3]);
  if (brush == 1) {
    mat3 rotation = mat3(u_iCubeRotation);
    vec3 local = abs(transpose(rotation) * offset);
    return max(local.x, max(local.y, local.z)) <= u_radius;
  }
  if (u_flatStrokeScale > 0.0) offset.z = 0.0;
  return dot(offset, offset) <= u_radius * u_radius;
}

bool CutAway(vec3 model) {
  for (int i = 0; i < u_planeSize && i < 10; ++i) {
    if (dot(u_planeList[i].xyz, model) + u_planeList[i].w < 0.0) return true;
  }
  return false;
}

bool Visible(vec3 blockCoord) {
  vec4 value = texture(u_voxels, blockCoord);
  for (int c = 0; c < 4; ++c) {
    if (value[c] >= u_nativeThresholdLow[c] && value[c] <= u_nativeThresholdHigh[c]) return true;
  }
  return false;
}

// The block's texels stretch over its image block (the mask file's block
// layout), so a padded block is painted where its voxels are drawn.
void Edit(ivec3 texel, ivec3 size) {
  vec3 blockCoord = (vec3(texel) + 0.5) / vec3(size);
  vec3 volumeCoord = mix(u_bbMin, u_bbMax, blockCoord);
  uint current = imageLoad(u_maskImage, texel).r;
  if (u_clear != 0) {
    if (current == u_maskID) imageStore(u_maskImage, texel, uvec4(0u));
    return;
  }
  if (u_idPair.x != 0u && u_idPair.y != 0u) {
    // Merge: the second id becomes the first everywhere.
    if (current == u_idPair.y) imageStore(u_maskImage, texel, uvec4(u_idPair.x));
    return;
  }
  if (any(lessThan(volumeCoord, u_roibbMin)) || any(greaterThan(volumeCoord, u_roibbMax))) return;
  vec3 model = u_volumeMin + volumeCoord / u_scale;
  if (!InsideBrush(model)) return;
  if (u_considerPlanes != 0 && CutAway(model)) return;
  if (u_probe != 0) {
    if (current != 0u) atomicAdd(u_counts[current], 1u);
    return;
  }
  if (u_erase != 0) {
    if (u_editCurrent == 0 || current == u_maskID) imageStore(u_maskImage, texel, uvec4(0u));
    return;
  }
  if (u_editPainted != 0 && current == 0u) return;
  if (u_paintVisible != 0 && !Visible(blockCoord)) return;
  imageStore(u_maskImage, texel, uvec4(u_maskID));
}

void main() {
  ivec3 size = imageSize(u_maskImage);
  ivec3 texel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(texel, size))) return;
  if (u_sampleMode == 1u) {
    DownSample(texel, size);
  } else {
    Edit(texel, size);
  }
}
