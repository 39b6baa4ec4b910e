#version 430
// The brush's colour as the geometry stage lit it.
in vec4 g_color;
out vec4 fragColor;

void main() { fragColor = g_color; }
