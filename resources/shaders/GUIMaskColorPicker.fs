#version 430
// The mask colour picker's shade square for one hue (u_color, full
// saturation and brightness): saturation grows from white on the left to
// the hue on the right, darkness from none at the top to black at the
// bottom. Both run over the band from 5 % to 95 % of the side with a
// smoothstep, so the square shows the colour the picker applies at each
// cursor position.
in vec2 v_uv;
in vec2 v_local;

uniform vec3 u_color;

out vec4 o_color;

float Band(float x) { return smoothstep(0.0, 1.0, clamp((x - 0.05) / 0.9, 0.0, 1.0)); }

void main() {
  // v_local runs from -1 to 1, upwards.
  float saturation = Band(v_local.x * 0.5 + 0.5);
  float darkness = Band(0.5 - v_local.y * 0.5);
  o_color = vec4(((u_color - 1.0) * saturation + 1.0) * (1.0 - darkness), 1.0);
}
