#version 430
// A ring in the element's colour: the circle inscribed in the quad, its
// band three pixels wide.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec2 u_dimensionsInPixels;

out vec4 o_color;

const float kRingPixels = 3.0;

void main() {
  float radius = length(v_local);
  float band = 2.0 * kRingPixels / max(min(u_dimensionsInPixels.x, u_dimensionsInPixels.y), 1.0);
  float coverage = (radius <= 1.0 && radius >= 1.0 - band) ? 1.0 : 0.0;
  o_color = vec4(u_color.rgb * u_focus, u_color.a * coverage);
}
