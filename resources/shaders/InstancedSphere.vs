#version 430
// Marker spheres drawn in one instanced call: each instance takes its
// world matrix (four columns) and its colour from the texture buffers the
// mesh fills.
in vec3 a_pos;
in vec3 a_normal;

uniform mat4 u_VP;
uniform samplerBuffer u_model_matrix_tbo;
uniform samplerBuffer u_color_tbo;

out vec3 v_normal;
out vec4 v_color;

void main() {
  int column = gl_InstanceID * 4;
  mat4 world = mat4(texelFetch(u_model_matrix_tbo, column), texelFetch(u_model_matrix_tbo, column + 1),
                    texelFetch(u_model_matrix_tbo, column + 2), texelFetch(u_model_matrix_tbo, column + 3));
  v_normal = mat3(world) * a_normal;
  v_color = texelFetch(u_color_tbo, gl_InstanceID);
  gl_Position = u_VP * world * vec4(a_pos, 1.0);
}
