#version 430
// The sky-box cube map on the active texture unit (0), scaled by the
// "skyboxBrightness" setting.
in vec3 v_direction;

uniform samplerCube u_cubemap;
uniform float u_brightness;

out vec4 o_color;

void main() { o_color = vec4(texture(u_cubemap, v_direction).rgb * u_brightness, 1.0); }
