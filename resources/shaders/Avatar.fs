#version 430
// Base colour lit by a head light from the eye, with a little ambient; the
// normal texture, when the material has one, bends the normal in view
// space well enough for a face. The base colour is the material's colour
// factor times its base-colour texture, or the factor alone for a material
// without one (an unbound unit would sample black).
in vec3 v_normal;
in vec3 v_world;
in vec2 v_uv;

uniform vec3 u_eyePosition;
uniform sampler2D u_texture;
uniform sampler2D u_normalTexture;
uniform int u_useNormalTexture;
uniform int u_baseColourOnly;
uniform vec4 u_baseColour;

out vec4 fragColor;

void main() {
  vec4 base = u_baseColourOnly == 1 ? u_baseColour : u_baseColour * texture(u_texture, v_uv);
  vec3 normal = normalize(v_normal);
  if (u_useNormalTexture == 1) {
    vec3 bend = texture(u_normalTexture, v_uv).xyz * 2.0 - 1.0;
    normal = normalize(normal + 0.3 * vec3(bend.xy, 0.0));
  }
  vec3 toEye = normalize(u_eyePosition - v_world);
  float light = 0.35 + 0.65 * max(dot(normal, toEye), 0.0);
  fragColor = vec4(base.rgb * light, base.a);
}
