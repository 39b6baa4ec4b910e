#version 430
// A billboard: a view-facing rectangle of the texture's pixels, each pixel
// `size` world units across (the size is a world scale, so a wider text
// gets a wider billboard at the same letter height). u_textureTransform
// holds the texture's pixel size (xy) and the pixel that sits on the
// vertex (zw).
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform mat4 u_WV;
uniform mat4 u_P;
uniform vec4 u_textureTransform;

in vec4 v_color[];
in float v_size[];
out vec4 g_color;
out vec2 g_uv;

void main() {
  vec2 pixels = max(u_textureTransform.xy, vec2(1.0));
  vec4 centre = u_WV * gl_in[0].gl_Position;
  for (int i = 0; i < 4; ++i) {
    vec2 uv = vec2(i & 1, i >> 1);
    vec2 offset = (uv * pixels - u_textureTransform.zw) * v_size[0];
    g_color = v_color[0];
    g_uv = uv;
    gl_Position = u_P * (centre + vec4(offset, 0.0, 0.0));
    EmitVertex();
  }
  EndPrimitive();
}
