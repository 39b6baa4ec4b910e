#version 430
// Filled with the proxy's colour, its opacity pulsing between a quarter and
// full once a second: a cursor that waits for something to be placed.
uniform vec4 u_color;
uniform float u_time;

out vec4 o_color;

void main() {
  float pulse = 0.625 + 0.375 * cos(6.2831853 * u_time);
  o_color = vec4(u_color.rgb, u_color.a * pulse);
}
