#version 430
// Counted points into the mask volume: each point (three floats of the
// buffer at binding 3) goes through u_iTransform to voxel coordinates of
// the grid spanning the ROI, and the 3 x 3 x 3 voxels about it take mask
// id 1 (image 2, 16-bit). The host folds the points over up to three axes
// of at most 512, so the point of an invocation is
// x + 512 (y + 512 z); invocations at or past u_pointCount do nothing.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(r16, binding = 2) writeonly uniform image3D u_maskImage;
layout(std430, binding = 3) readonly buffer Points { float u_points[]; };

uniform uint u_pointCount;
uniform mat4 u_iTransform;

const uint kFoldedAxis = 512u;

void main() {
  uvec3 id = gl_GlobalInvocationID;
  if (id.x >= kFoldedAxis || id.y >= kFoldedAxis) return;
  uint index = id.x + kFoldedAxis * (id.y + kFoldedAxis * id.z);
  if (index >= u_pointCount) return;
  vec3 point = vec3(u_points[3u * index], u_points[3u * index + 1u], u_points[3u * index + 2u]);
  ivec3 centre = ivec3(floor((u_iTransform * vec4(point, 1.0)).xyz));
  ivec3 size = imageSize(u_maskImage);
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        ivec3 at = centre + ivec3(x, y, z);
        if (any(lessThan(at, ivec3(0))) || any(greaterThanEqual(at, size))) continue;
        imageStore(u_maskImage, at, vec4(1.0 / 65535.0));
      }
}
