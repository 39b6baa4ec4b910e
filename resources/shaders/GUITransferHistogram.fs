#version 430
// The transfer-function editor's histogram: the volume's intensity
// histogram (the largest channel of each bin) filled with the function's
// colour table, under the opacity curve through the opacity points in
// u_opacityColor, each point marked by a dot. The points come in the order
// they were added, not by step: the curve joins each position's nearest
// points to the left and to the right and holds the end values beyond the
// outermost ones.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec4 u_histogram[256];
uniform vec4 u_colors[256];
uniform vec4 u_opacityColor;
uniform int u_numOpacityAnchors;
uniform vec2 u_opacityAnchors[64];

out vec4 o_color;

const float kDotRadius = 0.02;
const float kLineHalfWidth = 0.008;

float OpacityAt(float step) {
  int count = min(u_numOpacityAnchors, 64);
  if (count <= 0) return -1.0;
  vec2 left = vec2(-1.0, 0.0);
  vec2 right = vec2(2.0, 0.0);
  vec2 first = u_opacityAnchors[0];
  vec2 last = u_opacityAnchors[0];
  for (int i = 0; i < count; ++i) {
    vec2 point = u_opacityAnchors[i];
    if (point.x <= step && point.x > left.x) left = point;
    if (point.x >= step && point.x < right.x) right = point;
    if (point.x < first.x) first = point;
    if (point.x > last.x) last = point;
  }
  if (left.x < 0.0) return first.y;
  if (right.x > 1.5) return last.y;
  if (right.x <= left.x) return left.y;
  return mix(left.y, right.y, (step - left.x) / (right.x - left.x));
}

float NearestDot(vec2 position) {
  float nearest = 10.0;
  int count = min(u_numOpacityAnchors, 64);
  for (int i = 0; i < count; ++i) nearest = min(nearest, distance(position, u_opacityAnchors[i]));
  return nearest;
}

void main() {
  vec2 position = v_local * 0.5 + 0.5;
  int bin = clamp(int(position.x * 256.0), 0, 255);
  vec4 counts = u_histogram[bin];
  float height = max(max(counts.r, counts.g), max(counts.b, counts.a));
  vec4 table = u_colors[clamp(int(position.x * 255.0), 0, 255)];
  vec4 colour = position.y <= height ? vec4(table.rgb, 0.35 + 0.65 * table.a) : vec4(0.0);
  float curve = OpacityAt(position.x);
  if (curve >= 0.0 && abs(position.y - curve) < kLineHalfWidth) colour = u_opacityColor;
  if (NearestDot(position) < kDotRadius) colour = u_opacityColor;
  o_color = vec4(colour.rgb * u_color.rgb * u_focus, colour.a * u_color.a);
}
