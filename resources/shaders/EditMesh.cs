#version 430
// Surface painting: one invocation per vertex of the mesh's vertex buffer
// (bound as storage at binding 3, u_stride words per vertex). Bit 7 of the
// material byte (byte 15 of the vertex) is the paint mark. u_hide 1 marks,
// 0 unmarks the vertices inside the sphere u_stroke (centre xyz, radius
// |w|); u_reset clears every mark. The atomic counter at binding 2 starts
// at the marked count before the pass and follows every change, so it holds
// the marked count afterwards.
layout(local_size_x = 64) in;

layout(std430, binding = 3) buffer Vertices { uint u_words[]; };
layout(binding = 2, offset = 0) uniform atomic_uint u_painted;

uniform uint u_vertexCount;
uniform uint u_stride;
uniform uint u_hide;
uniform vec4 u_stroke;
uniform uint u_reset;

const uint kPaintMark = 0x80000000u;

void main() {
  uvec3 groups = gl_NumWorkGroups;
  uint group = gl_WorkGroupID.x + groups.x * (gl_WorkGroupID.y + groups.y * gl_WorkGroupID.z);
  uint vertex = group * 64u + gl_LocalInvocationID.x;
  if (vertex >= u_vertexCount) return;
  uint base = vertex * u_stride;
  uint normalWord = u_words[base + 3u];
  bool marked = (normalWord & kPaintMark) != 0u;
  bool wanted = marked;
  if (u_reset != 0u) {
    wanted = false;
  } else {
    vec3 position = vec3(uintBitsToFloat(u_words[base]), uintBitsToFloat(u_words[base + 1u]),
                         uintBitsToFloat(u_words[base + 2u]));
    if (distance(position, u_stroke.xyz) <= abs(u_stroke.w)) wanted = u_hide != 0u;
  }
  if (wanted == marked) return;
  u_words[base + 3u] = wanted ? (normalWord | kPaintMark) : (normalWord & ~kPaintMark);
  if (wanted) {
    atomicCounterIncrement(u_painted);
  } else {
    atomicCounterDecrement(u_painted);
  }
}
