#version 430
// The first sample of a multisampled scene depth as the distance, in the
// volume's model units, from the near plane along each view ray: the
// volume passes stop marching there.
// Where the scene is empty the distance is practically infinite.
uniform sampler2DMS u_texture;
uniform vec2 u_size;
uniform mat4 u_IWV;
uniform mat4 u_IP;
in vec2 v_ndc;
out vec4 o_color;

float DistanceTo(float depth) {
  if (depth >= 1.0) return 1e30;
  vec4 nearView = u_IP * vec4(v_ndc, -1.0, 1.0);
  vec4 hitView = u_IP * vec4(v_ndc, depth * 2.0 - 1.0, 1.0);
  vec3 nearModel = (u_IWV * vec4(nearView.xyz / nearView.w, 1.0)).xyz;
  vec3 hitModel = (u_IWV * vec4(hitView.xyz / hitView.w, 1.0)).xyz;
  return distance(nearModel, hitModel);
}

void main() {
  ivec2 texel = clamp(ivec2((v_ndc * 0.5 + 0.5) * u_size), ivec2(0), ivec2(u_size) - 1);
  float depth = texelFetch(u_texture, texel, 0).r;
  o_color = vec4(DistanceTo(depth));
}
