#version 430
// A freehand stroke's node, already in world coordinates: its width, the
// brush's orientation there and its colour (bytes 0 to 255, not
// normalised). The geometry stage builds the brush from each segment.
in vec3 a_pos;
in float a_weight;
in vec3 a_normal;
in vec4 a_color;

out vec3 v_normal;
out float v_width;
out vec4 v_color;

void main() {
  gl_Position = vec4(a_pos, 1.0);
  v_normal = a_normal;
  v_width = a_weight;
  v_color = a_color / 255.0;
}
