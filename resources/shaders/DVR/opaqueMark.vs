#version 430
// A block's outline on the colour target of the volume passes, at the near
// end of the depth range, nearer than the blocks' own draws (opaqueMark.fs).
in vec2 a_pos;

void main() { gl_Position = vec4(a_pos, -1.0, 1.0); }
