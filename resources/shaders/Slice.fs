#version 430
// A data slice: the slice image as the slice render classified it with the
// current render's sliders, brightness included (premultiplied, alpha 0
// where no block was drawn). The brightness is the slice render's to
// apply: per channel it comes before the channel colours, which the image
// has already mixed. For palette colouring the colour matrix turns the
// image's colour. The image's x runs along the second corner's edge, its y
// along the third's (GeometryPlane.gs gives those as v and u).
uniform sampler2D u_texture;
uniform int u_mapMode;
uniform int u_rgbaMode;
uniform mat4 u_colorMatrix;
in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() {
  vec4 image = texture(u_texture, g_uv.yx);
  if (image.a <= 0.0) discard;
  vec3 color = image.rgb / image.a;
  if (u_rgbaMode == 0 && u_mapMode == 0) color = (u_colorMatrix * vec4(color, 0.0)).rgb;
  o_color = vec4(clamp(color, 0.0, 1.0), 1.0);
}
