#version 430
#extension GL_EXT_shader_framebuffer_fetch : require
// Marks the pixels of the colour target that are opaque (alpha above 0.99,
// where the volume programs stop marching and leave the pixel as it is) in
// the target's depth, nearer than the blocks' draws: their depth test,
// made before their program runs, then keeps the blocks drawn after the
// mark from running it there. A software rasteriser runs every statement
// of a program for a fragment that discards at once; a fragment that fails
// the depth test first costs a comparison. It is drawn with colour writes
// off: the colour stays as it is.
inout vec4 o_color;

void main() {
  if (o_color.a <= 0.99) discard;
}
