#version 430
// Counting points into the mask volume: each invocation takes one point of
// the packed list (index from its place in the folded grid of at most 512
// per axis), maps it with u_iTransform into voxels of the block-sized grid
// over the ROI and writes mask id 1 there.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16, binding = 2) writeonly uniform image3D u_maskImage;
layout(std430, binding = 3) readonly buffer InjectedPoints {
  float u_points[];
};

uniform uint u_pointCount;
uniform mat4 u_iTransform;

void main() {
  uvec3 id = gl_GlobalInvocationID;
  if (id.x >= 512u || id.y >= 512u) return;
  uint index = id.x + 512u * id.y + 512u * 512u * id.z;
  if (index >= u_pointCount) return;
  vec3 point = vec3(u_points[3u * index], u_points[3u * index + 1u], u_points[3u * index + 2u]);
  ivec3 voxel = ivec3(floor((u_iTransform * vec4(point, 1.0)).xyz));
  imageStore(u_maskImage, voxel, vec4(1.0 / 65535.0));
}
