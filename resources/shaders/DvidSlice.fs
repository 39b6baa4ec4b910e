#version 430
// A grayscale plane fetched from a DVID server. The image's x runs along
// the quad's second corner (GeometryPlane.gs gives it as v), its y along
// the third (u). u_textureTransform holds the image's size and half size in
// pixels.
uniform sampler2D u_texture;
uniform vec4 u_textureTransform;

in vec4 g_color;
in vec2 g_uv;
out vec4 o_color;

void main() {
  float grey = texture(u_texture, g_uv.yx).r;
  o_color = vec4(vec3(grey), 1.0);
}
