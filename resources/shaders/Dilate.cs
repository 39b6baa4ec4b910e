#version 430
// Mask dilation over one mask block: every unlabelled texel inside the ROI
// whose value on channel u_channel lies in u_threshold takes the id of a
// labelled face neighbour (the smallest id when several touch it; only
// u_onlyID when that is set). Ids are read from copies taken before the
// step (the block's own and those of the same-level blocks beside its six
// faces), so one step grows exactly one layer whatever the order of the
// invocations and blocks. One invocation per texel, 4 x 4 x 4 groups.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16ui, binding = 0) uniform writeonly uimage3D u_maskImage;
// One flag per block of the pass, set when the block changed.
layout(std430, binding = 6) buffer Changed { uint u_changed[]; };

// The block before the step, and its face neighbours -x, +x, -y, +y, -z, +z
// (present when bit f of u_faces is set), all of the block's mask size.
uniform sampler3D u_before;
uniform sampler3D u_face0;
uniform sampler3D u_face1;
uniform sampler3D u_face2;
uniform sampler3D u_face3;
uniform sampler3D u_face4;
uniform sampler3D u_face5;
uniform int u_faces;
uniform sampler3D u_voxels;
uniform int u_channel;
uniform vec2 u_threshold;
uniform uint u_onlyID;
uniform int u_listItem;
// Boxes as fractions of the volume box.
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec3 u_roibbMin;
uniform vec3 u_roibbMax;

const ivec3 kFaceSteps[6] = ivec3[6](ivec3(-1, 0, 0), ivec3(1, 0, 0), ivec3(0, -1, 0), ivec3(0, 1, 0),
                                     ivec3(0, 0, -1), ivec3(0, 0, 1));

uint Id(vec4 texel) { return uint(texel.r * 65535.0 + 0.5); }

uint FaceId(int face, ivec3 texel) {
  switch (face) {
    case 0: return Id(texelFetch(u_face0, texel, 0));
    case 1: return Id(texelFetch(u_face1, texel, 0));
    case 2: return Id(texelFetch(u_face2, texel, 0));
    case 3: return Id(texelFetch(u_face3, texel, 0));
    case 4: return Id(texelFetch(u_face4, texel, 0));
    default: return Id(texelFetch(u_face5, texel, 0));
  }
}

// The id beside `texel` across `face`; 0 when no block lies there.
uint NeighbourId(ivec3 texel, int face, ivec3 size) {
  ivec3 beside = texel + kFaceSteps[face];
  if (all(greaterThanEqual(beside, ivec3(0))) && all(lessThan(beside, size)))
    return Id(texelFetch(u_before, beside, 0));
  if ((u_faces & (1 << face)) == 0) return 0u;
  // The same level's grid continues into the block beside.
  return FaceId(face, (beside + size) % size);
}

bool Admitted(vec3 blockCoord) {
  vec3 volumeCoord = mix(u_bbMin, u_bbMax, blockCoord);
  if (any(lessThan(volumeCoord, u_roibbMin)) || any(greaterThan(volumeCoord, u_roibbMax))) return false;
  ivec3 dataSize = textureSize(u_voxels, 0);
  ivec3 voxel = clamp(ivec3(blockCoord * vec3(dataSize)), ivec3(0), dataSize - 1);
  float value = texelFetch(u_voxels, voxel, 0)[u_channel];
  return value >= u_threshold.x && value <= u_threshold.y;
}

void main() {
  ivec3 size = textureSize(u_before, 0);
  ivec3 texel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(texel, size))) return;
  if (Id(texelFetch(u_before, texel, 0)) != 0u) return;
  if (!Admitted((vec3(texel) + 0.5) / vec3(size))) return;
  uint chosen = 0u;
  for (int face = 0; face < 6; ++face) {
    uint id = NeighbourId(texel, face, size);
    if (id == 0u || (u_onlyID != 0u && id != u_onlyID)) continue;
    if (chosen == 0u || id < chosen) chosen = id;
  }
  if (chosen == 0u) return;
  imageStore(u_maskImage, texel, uvec4(chosen));
  u_changed[u_listItem] = 1u;
}
