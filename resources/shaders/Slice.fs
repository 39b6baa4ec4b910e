#version 430
// A data slice: the slice image (already classified by the slice render,
// premultiplied, alpha 0 where no block was drawn) scaled by the current
// render's brightness and, for palette colouring, turned by the channel
// colour matrix. The image's x runs along the second corner's edge, its y
// along the third's (GeometryPlane.gs gives those as v and u).
uniform sampler2D u_texture;
uniform int u_mapMode;
uniform int u_rgbaMode;
uniform mat4 u_colorMatrix;
uniform vec4 u_intensity_rgba;
uniform float u_intensity;
in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() {
  vec4 image = texture(u_texture, g_uv.yx);
  if (image.a <= 0.0) discard;
  vec3 color = image.rgb / image.a;
  if (u_rgbaMode == 1) {
    color *= u_intensity_rgba.rgb;
  } else {
    color *= u_intensity;
    if (u_mapMode == 0) color = (u_colorMatrix * vec4(color, 0.0)).rgb;
  }
  o_color = vec4(clamp(color, 0.0, 1.0), 1.0);
}
