#version 430
// Shades the band as a round tube, drops what the clip planes (model
// space) cut away, and lights it with a sun and a sky.
uniform mat4 u_IWV;
uniform vec4 u_sunDirectionWV;
uniform vec4 u_skyDirectionWV;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_swcAlpha;
uniform int u_planeCount;
uniform vec4 u_planeList[10];

in vec4 g_color;
in vec3 g_viewPosition;
in float g_across;
in float g_radius;
flat in vec3 g_side;
out vec4 o_color;

void main() {
  float facing = sqrt(max(1.0 - g_across * g_across, 0.0));
  vec3 toViewer = -normalize(g_viewPosition);
  vec3 normal = normalize(g_side * g_across + toViewer * facing);
  vec3 surface = g_viewPosition - g_side * g_across * g_radius + normal * g_radius;
  vec3 model = (u_IWV * vec4(surface, 1.0)).xyz;
  for (int i = 0; i < min(u_planeCount, 10); ++i) {
    if (dot(u_planeList[i].xyz, model) + u_planeList[i].w < 0.0) discard;
  }
  float sun = max(dot(normal, normalize(u_sunDirectionWV.xyz)), 0.0);
  float sky = 0.5 + 0.5 * dot(normal, normalize(u_skyDirectionWV.xyz));
  vec3 light = u_sunLuminance * sun + u_skyLuminance * sky;
  o_color = vec4(g_color.rgb * light, g_color.a * u_swcAlpha);
}
