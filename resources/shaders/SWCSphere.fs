#version 430
// Traces the sphere along the view ray, writes its depth, drops what the
// clip planes (model space) cut away, and lights it with a sun and a sky.
uniform mat4 u_P;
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
flat in vec3 g_centre;
flat in float g_radius;
out vec4 o_color;

void main() {
  vec3 ray = normalize(g_viewPosition);
  float along = dot(ray, g_centre);
  float miss = dot(g_centre, g_centre) - along * along;
  float inside = g_radius * g_radius - miss;
  if (inside < 0.0) discard;
  vec3 hit = ray * (along - sqrt(inside));
  vec3 model = (u_IWV * vec4(hit, 1.0)).xyz;
  for (int i = 0; i < min(u_planeCount, 10); ++i) {
    if (dot(u_planeList[i].xyz, model) + u_planeList[i].w < 0.0) discard;
  }
  vec4 clip = u_P * vec4(hit, 1.0);
  gl_FragDepth = clip.z / clip.w * 0.5 + 0.5;
  vec3 normal = normalize(hit - g_centre);
  float sun = max(dot(normal, normalize(u_sunDirectionWV.xyz)), 0.0);
  float sky = 0.5 + 0.5 * dot(normal, normalize(u_skyDirectionWV.xyz));
  vec3 light = u_sunLuminance * sun + u_skyLuminance * sky;
  o_color = vec4(g_color.rgb * light, g_color.a * u_swcAlpha);
}
