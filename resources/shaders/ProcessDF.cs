#version 430
// The ends of the distance field's jump flooding.
//
// u_preProcess 1: voxels of the smoothed volume (image 1) at or above
// u_threshold x 255 are object voxels and start without a nearest
// background voxel (alpha 0); every other voxel is background and is its
// own nearest background voxel: (x, y, z) / 255 with alpha 1 (image 2).
//
// u_preProcess 0: from the flooded texture (image 2), writes the depth of
// each voxel into image 1: 0 for background, min(255, 96 + 16 d) / 255
// inside an object, d the distance in voxels to the nearest background
// voxel (255 when the region holds no background at all).
layout(local_size_x = 8, local_size_y = 4, local_size_z = 2) in;

layout(r8, binding = 1) uniform image3D u_field;
layout(rgba8, binding = 2) uniform image3D u_sites;

uniform ivec3 u_resultSize;
uniform float u_threshold;
uniform int u_preProcess;

void main() {
  ivec3 voxel = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(voxel, u_resultSize))) return;
  if (u_preProcess != 0) {
    float value = floor(imageLoad(u_field, voxel).r * 255.0 + 0.5);
    bool object = value >= u_threshold * 255.0;
    imageStore(u_sites, voxel, object ? vec4(0.0) : vec4(vec3(voxel) / 255.0, 1.0));
    return;
  }
  vec4 site = imageLoad(u_sites, voxel);
  float depth = 255.0;
  if (site.a > 0.5) {
    vec3 nearest = floor(site.rgb * 255.0 + 0.5);
    float d = length(nearest - vec3(voxel));
    depth = d == 0.0 ? 0.0 : min(255.0, 96.0 + 16.0 * d);
  }
  imageStore(u_field, voxel, vec4(depth / 255.0));
}
