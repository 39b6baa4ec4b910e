#version 430
// A check box drawn as its icon: the icon's shape in the element's colour,
// lit and framed while checked, dimmed while unchecked; a disabled box is
// drawn at a third of its opacity.
in vec2 v_uv;
in vec2 v_local;

uniform sampler2D u_texture;
uniform vec4 u_color;
uniform float u_focus;
uniform float u_checked;
uniform float u_enabled;
uniform vec2 u_dimensionsInPixels;

out vec4 o_color;

const float kFramePixels = 3.0;
const float kUncheckedLight = 0.45;

void main() {
  vec4 icon = texture(u_texture, v_uv);
  bool checked = u_checked > 0.5;
  vec2 distanceToEdge = (1.0 - abs(v_local)) * u_dimensionsInPixels;
  bool frame = checked && min(distanceToEdge.x, distanceToEdge.y) < kFramePixels;
  float light = checked ? 1.0 : kUncheckedLight;
  vec4 shape = frame ? u_color : vec4(icon.rgb * u_color.rgb * light, icon.a * u_color.a);
  float opacity = u_enabled > 0.5 ? 1.0 : 0.33;
  o_color = vec4(shape.rgb * u_focus, shape.a * opacity);
}
