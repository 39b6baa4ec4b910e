#version 430
// Fills a stale mask block from its nearest up-to-date ancestor: every texel
// of the target (image unit 1) takes the ancestor's (image unit 0) id at the
// same place; u_bbMin..u_bbMax is the target's box inside the ancestor block
// in texture coordinates. Nearest texel: ids are labels, never blended.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16ui, binding = 0) uniform uimage3D u_ancestor;
layout(r16ui, binding = 1) uniform uimage3D u_target;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;

void main() {
  ivec3 size = imageSize(u_target);
  ivec3 texel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(texel, size))) return;
  ivec3 ancestorSize = imageSize(u_ancestor);
  vec3 at = mix(u_bbMin, u_bbMax, (vec3(texel) + 0.5) / vec3(size));
  ivec3 source = clamp(ivec3(floor(at * vec3(ancestorSize))), ivec3(0), ancestorSize - 1);
  imageStore(u_target, texel, imageLoad(u_ancestor, source));
}
