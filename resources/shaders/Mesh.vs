#version 430
// A surface mesh: position and normal to the room, the point in the mesh
// set's frame for the cut planes, colour and material coordinates.
in vec3 a_pos;
in vec4 a_normal;  // x, y, z as signed bytes, w the material byte
in vec3 a_color;   // 0 to 255
in vec2 a_uv;

uniform mat4 u_WVP;
uniform mat4 u_W;
uniform mat4 u_meshSetTransform;

out vec3 v_worldPosition;
out vec3 v_setPosition;
out vec3 v_normal;
out vec3 v_color;
out vec2 v_uv;
flat out float v_layer;

void main() {
  vec4 world = u_W * vec4(a_pos, 1.0);
  v_worldPosition = world.xyz;
  // The set's frame: where the mesh's own transform puts the point before
  // the set is placed.
  v_setPosition = (inverse(u_meshSetTransform) * world).xyz;
  v_normal = mat3(u_W) * (a_normal.xyz / 127.0);
  v_color = a_color / 255.0;
  // Stored coordinates count v from the image's bottom row, as OBJ and FBX
  // files do (glTF's are turned so on import); the texture's rows start at
  // the image's top.
  v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
  // The low seven bits of the material byte; bit 7 marks painting.
  v_layer = float(int(a_normal.w) & 127);
  gl_Position = u_WVP * vec4(a_pos, 1.0);
}
