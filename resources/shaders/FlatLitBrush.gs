#version 430
// One segment of a freehand stroke (the middle two vertices of a line strip
// with adjacency; the outer two only shape the curve) as a piece of brush:
// a flat ribbon across the stroke normal (u_brushMode 0, "Plane") or a
// square tube around the stroke (1, "Cube"). The segment follows a
// Catmull-Rom curve through its neighbours in u_smoothing steps (at most
// 8); the tube is closed at the first segment and at segment u_lastPoint.
// Lit per vertex with the sun and the sky, both sides alike.
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 80) out;

uniform mat4 u_WVP;
uniform vec3 u_sunDirection;
uniform vec3 u_sunLuminance;
uniform vec3 u_skyLuminance;
uniform int u_brushMode;
uniform int u_smoothing;
uniform int u_lastPoint;

in vec3 v_normal[];
in float v_width[];
in vec4 v_color[];
out vec4 g_color;

const int kMaxSteps = 8;

vec3 p[kMaxSteps + 1];
vec3 side[kMaxSteps + 1];
vec3 up[kMaxSteps + 1];
float halfWidth[kMaxSteps + 1];
vec4 color[kMaxSteps + 1];

vec3 Curve(float t) {
  vec3 p0 = gl_in[0].gl_Position.xyz;
  vec3 p1 = gl_in[1].gl_Position.xyz;
  vec3 p2 = gl_in[2].gl_Position.xyz;
  vec3 p3 = gl_in[3].gl_Position.xyz;
  float t2 = t * t;
  float t3 = t2 * t;
  return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t2 +
                (3.0 * p1 - p0 - 3.0 * p2 + p3) * t3);
}

vec4 Lit(vec3 normal, vec4 base) {
  float sun = length(normal) > 0.0 ? abs(dot(normalize(normal), normalize(u_sunDirection))) : 0.0;
  return vec4(min(base.rgb * (u_skyLuminance + u_sunLuminance * sun), vec3(1.0)), base.a);
}

void Emit(vec3 position, vec3 normal, vec4 base) {
  g_color = Lit(normal, base);
  gl_Position = u_WVP * vec4(position, 1.0);
  EmitVertex();
}

void Sample(int steps) {
  vec3 segment = gl_in[2].gl_Position.xyz - gl_in[1].gl_Position.xyz;
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    p[i] = Curve(t);
    vec3 tangent = Curve(min(t + 0.01, 1.0)) - Curve(max(t - 0.01, 0.0));
    tangent = length(tangent) > 0.0 ? normalize(tangent) : (length(segment) > 0.0 ? normalize(segment) : vec3(1.0, 0.0, 0.0));
    vec3 normal = mix(v_normal[1], v_normal[2], t);
    vec3 across = normal - dot(normal, tangent) * tangent;
    if (length(across) < 1e-6) across = abs(tangent.y) < 0.9 ? cross(tangent, vec3(0.0, 1.0, 0.0)) : cross(tangent, vec3(1.0, 0.0, 0.0));
    side[i] = normalize(across);
    up[i] = cross(tangent, side[i]);
    halfWidth[i] = 0.5 * mix(v_width[1], v_width[2], t);
    color[i] = mix(v_color[1], v_color[2], t);
  }
}

vec3 Corner(int i, int k) {
  float s = (k == 0 || k == 3) ? -1.0 : 1.0;
  float u = (k < 2) ? -1.0 : 1.0;
  return (side[i] * s + up[i] * u) * halfWidth[i];
}

void Cap(int i) {
  vec3 normal = cross(side[i], up[i]);
  Emit(p[i] + Corner(i, 0), normal, color[i]);
  Emit(p[i] + Corner(i, 1), normal, color[i]);
  Emit(p[i] + Corner(i, 3), normal, color[i]);
  Emit(p[i] + Corner(i, 2), normal, color[i]);
  EndPrimitive();
}

void main() {
  int steps = clamp(u_smoothing, 1, kMaxSteps);
  Sample(steps);
  if (u_brushMode == 0) {
    for (int i = 0; i <= steps; ++i) {
      Emit(p[i] - side[i] * halfWidth[i], up[i], color[i]);
      Emit(p[i] + side[i] * halfWidth[i], up[i], color[i]);
    }
    EndPrimitive();
    return;
  }
  for (int face = 0; face < 4; ++face) {
    int next = (face + 1) % 4;
    for (int i = 0; i <= steps; ++i) {
      vec3 normal = Corner(i, face) + Corner(i, next);
      Emit(p[i] + Corner(i, face), normal, color[i]);
      Emit(p[i] + Corner(i, next), normal, color[i]);
    }
    EndPrimitive();
  }
  if (gl_PrimitiveIDIn == 0) Cap(0);
  if (gl_PrimitiveIDIn == u_lastPoint) Cap(steps);
}
