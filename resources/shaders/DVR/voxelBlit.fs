#version 430
// The colour target holds premultiplied colour; the blit blend mode says
// how it lands on the view. u_distortion is the foveation warp (1 = none);
// the grid's vertices already undo it.
uniform sampler2D u_texture;
uniform float u_distortion;
in vec2 v_targetUV;
out vec4 o_color;

void main() { o_color = texture(u_texture, v_targetUV); }
