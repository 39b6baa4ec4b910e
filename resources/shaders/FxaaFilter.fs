#version 430
// Fast approximate anti-aliasing: finds the local edge direction from the
// luma of the four diagonal neighbours and blends along it, up to
// u_fxaaSpanMax pixels. A blend that leaves the local luma range (it
// crossed a second edge) falls back to the shorter one.
in vec2 v_uv;

uniform sampler2D u_filterTexture;
uniform vec3 u_inverseFilterTextureSize;
uniform float u_fxaaSpanMax;
uniform float u_fxaaReduceMin;
uniform float u_fxaaReduceMul;

out vec4 o_color;

float Luma(vec3 rgb) { return dot(rgb, vec3(0.299, 0.587, 0.114)); }

vec3 Fetch(vec2 uv) { return texture(u_filterTexture, uv).rgb; }

void main() {
  vec2 texel = u_inverseFilterTextureSize.xy;
  vec4 centre = texture(u_filterTexture, v_uv);
  float lumaNW = Luma(Fetch(v_uv + vec2(-1.0, -1.0) * texel));
  float lumaNE = Luma(Fetch(v_uv + vec2(1.0, -1.0) * texel));
  float lumaSW = Luma(Fetch(v_uv + vec2(-1.0, 1.0) * texel));
  float lumaSE = Luma(Fetch(v_uv + vec2(1.0, 1.0) * texel));
  float lumaM = Luma(centre.rgb);
  float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
  float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));

  vec2 direction = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
  float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * u_fxaaReduceMul, u_fxaaReduceMin);
  float scale = 1.0 / (min(abs(direction.x), abs(direction.y)) + reduce);
  direction = clamp(direction * scale, vec2(-u_fxaaSpanMax), vec2(u_fxaaSpanMax)) * texel;

  vec3 near = 0.5 * (Fetch(v_uv + direction * (1.0 / 3.0 - 0.5)) + Fetch(v_uv + direction * (2.0 / 3.0 - 0.5)));
  vec3 far = near * 0.5 + 0.25 * (Fetch(v_uv - direction * 0.5) + Fetch(v_uv + direction * 0.5));
  float lumaFar = Luma(far);
  o_color = vec4((lumaFar < lumaMin || lumaFar > lumaMax) ? near : far, centre.a);
}
