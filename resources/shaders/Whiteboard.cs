#version 430
// One whiteboard stroke segment, or a clear: one invocation per pixel of the
// image on unit 0. A pixel within u_radius of the segment from
// u_lineSegmentPoint1 to u_lineSegmentPoint2 (a dot when both are equal)
// takes u_color; with u_clear 1 every pixel takes the whiteboard's clear
// colour, the white of the layout's "whiteboard.pvr".
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;

layout(rgba8ui, binding = 0) uniform uimage2D u_whiteboard;

uniform ivec2 u_lineSegmentPoint1;
uniform ivec2 u_lineSegmentPoint2;
uniform float u_radius;
uniform ivec4 u_color;
uniform int u_clear;

const uvec4 kClearColour = uvec4(255u, 255u, 255u, 255u);

float DistanceToSegment(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float length2 = dot(ab, ab);
  float t = length2 > 0.0 ? clamp(dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
  return distance(p, a + t * ab);
}

void main() {
  ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(pixel, imageSize(u_whiteboard)))) return;
  if (u_clear == 1) {
    imageStore(u_whiteboard, pixel, kClearColour);
    return;
  }
  if (DistanceToSegment(vec2(pixel), vec2(u_lineSegmentPoint1), vec2(u_lineSegmentPoint2)) <= u_radius) {
    imageStore(u_whiteboard, pixel, uvec4(clamp(u_color, 0, 255)));
  }
}
