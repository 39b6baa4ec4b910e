#version 430
// A volume's intensity histogram: one bar per bin across the quad, the
// shown part of the intensity axis spread over its width. Each channel's
// bar is coloured through the colour matrix; channels switched off (weight
// 0) are hidden, and a switch of all zeros (never set) shows every channel.
// With the render's thresholds given, intensities outside a channel's
// threshold are drawn faint, as the volume hides them.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform vec4 u_histogram[256];
uniform mat4 u_colorMatrix;
uniform vec2 u_xThresholds;
uniform vec4 u_channelSwitch;
uniform vec4 u_thresholdLow;
uniform vec4 u_thresholdHigh;

out vec4 o_color;

void main() {
  vec2 position = v_local * 0.5 + 0.5;
  float intensity = mix(u_xThresholds.x, u_xThresholds.y, position.x);
  int bin = clamp(int(intensity * 256.0), 0, 255);
  vec4 weights = any(notEqual(u_channelSwitch, vec4(0.0))) ? u_channelSwitch : vec4(1.0);
  vec4 inside = step(u_thresholdLow, vec4(intensity)) * step(vec4(intensity), u_thresholdHigh);
  vec4 thresholded = vec4(notEqual(u_thresholdHigh, vec4(0.0)));
  vec4 shade = mix(vec4(1.0), mix(vec4(0.3), vec4(1.0), inside), thresholded);
  vec4 covered = step(vec4(position.y), u_histogram[bin]) * weights * shade;
  vec3 colour = (u_colorMatrix * covered).rgb;
  float coverage = clamp(max(max(covered.r, covered.g), max(covered.b, covered.a)), 0.0, 1.0);
  o_color = vec4(colour * u_color.rgb * u_focus, coverage * u_color.a);
}
