#version 430
// A surface mesh lit by the sun and the sky, with an optional rim and
// specular highlight, coloured by the mesh, its vertices or its layered
// material texture, and clipped by the cut planes.
in vec3 v_worldPosition;
in vec3 v_setPosition;
in vec3 v_normal;
in vec3 v_color;
in vec2 v_uv;
flat in float v_layer;

uniform vec4 u_color;
// 1/255 when u_color is on the 0 to 255 scale, else 1.
uniform float u_colorScale;
uniform float u_hasColor;
uniform float u_hasTexture;
uniform float u_texLuminanceOff;
uniform float u_specularOff;
uniform float u_mtlCount;
uniform sampler3D u_texture;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform float u_rimlight;
uniform vec3 u_eyePosition;
uniform vec4 u_planeDirections[10];
uniform vec4 u_planePoints[10];
uniform int u_planeCount;
uniform float u_cutOffset;

out vec4 o_color;

void main() {
  for (int i = 0; i < u_planeCount; ++i) {
    if (dot(v_setPosition - u_planePoints[i].xyz, u_planeDirections[i].xyz) < u_cutOffset) discard;
  }
  vec3 normal = normalize(v_normal);
  if (!gl_FrontFacing) normal = -normal;
  vec3 toEye = normalize(u_eyePosition - v_worldPosition);
  vec3 light = u_skyLuminance + u_sunLuminance * max(dot(normal, u_sunDirection), 0.0);
  vec3 base = u_hasColor > 0.5 ? v_color : u_color.rgb * u_colorScale;
  vec3 lit = base * light;
  if (u_hasTexture > 0.5) {
    float count = max(u_mtlCount, 1.0);
    vec3 material = texture(u_texture, vec3(v_uv, (v_layer + 0.5) / count)).rgb;
    lit = u_texLuminanceOff > 0.5 ? material : material * light;
  }
  if (u_specularOff < 0.5) {
    vec3 halfway = normalize(toEye + u_sunDirection);
    lit += u_sunLuminance * 0.4 * pow(max(dot(normal, halfway), 0.0), 32.0);
  }
  lit += vec3(u_rimlight * pow(1.0 - abs(dot(normal, toEye)), 2.0));
  o_color = vec4(lit, u_color.a);
}
