#version 430
// A check box drawn as its picture in the picture's own colours (a
// palette's strip, a render mode that cannot be chosen now): framed in the
// element's colour while checked; a disabled box fades towards grey at
// half its opacity.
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
const float kFadeToGrey = 0.6;
const float kFadedOpacity = 0.5;

void main() {
  vec4 picture = texture(u_texture, v_uv);
  bool enabled = u_enabled > 0.5;
  vec2 distanceToEdge = (1.0 - abs(v_local)) * u_dimensionsInPixels;
  if (enabled && u_checked > 0.5 && min(distanceToEdge.x, distanceToEdge.y) < kFramePixels) {
    o_color = vec4(u_color.rgb * u_focus, u_color.a);
    return;
  }
  float grey = dot(picture.rgb, vec3(0.299, 0.587, 0.114));
  vec3 rgb = enabled ? picture.rgb : mix(picture.rgb, vec3(grey), kFadeToGrey);
  o_color = vec4(rgb * u_focus, picture.a * (enabled ? 1.0 : kFadedOpacity));
}
