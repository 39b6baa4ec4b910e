#version 430
// A channel's wire in the colour-switch menu: a smooth curve across the
// element from the channel block's height at its left edge to the end
// point, in the element's colour. u_splineParam is (start height, end
// height, end x), heights 0 at the element's top and 1 at its bottom, x 0
// at its left edge and 1 at its right; nothing is drawn past the end.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec3 u_splineParam;

out vec4 o_color;

const float kHalfWidthPixels = 2.0;

void main() {
  float x = (v_local.x + 1.0) * 0.5;
  float y = (1.0 - v_local.y) * 0.5;
  float endX = max(u_splineParam.z, 1e-4);
  float along = smoothstep(0.0, 1.0, clamp(x / endX, 0.0, 1.0));
  float offset = y - mix(u_splineParam.x, u_splineParam.y, along);
  // Distance to the curve in pixels, across the curve's slope.
  float pixels = abs(offset) / max(fwidth(offset), 1e-6);
  float coverage = x <= endX ? clamp(kHalfWidthPixels + 0.5 - pixels, 0.0, 1.0) : 0.0;
  o_color = vec4(u_color.rgb * u_focus, u_color.a * coverage);
}
