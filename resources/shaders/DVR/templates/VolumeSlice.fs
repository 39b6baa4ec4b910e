#version 430
// One slice through the volume: the voxel at the surface point, windowed,
// thresholded and coloured as the volume render does. The build writes one
// file per variant (COLORRGB, CUT_PLANE, ROI as in Volume.fs).
uniform sampler3D u_volume;
uniform sampler2D u_colorMap;
uniform vec2 u_threshold;
uniform vec2 u_window;
uniform float u_brightness;
uniform float u_contrast;
#ifdef COLORRGB
uniform vec3 u_brightnessRGB;
uniform float u_brightnessCh4;
uniform vec4 u_contrastRGBA;
uniform vec4 u_thresholdLow;
uniform vec4 u_thresholdHigh;
uniform vec4 u_windowLow;
uniform vec4 u_windowHigh;
#endif
#ifdef CUT_PLANE
uniform vec4 u_cutPlane;
#endif
#ifdef ROI
uniform vec3 u_roiMin;
uniform vec3 u_roiMax;
#endif

in vec3 v_texCoord;
in vec3 v_rayDirection;
out vec4 o_color;

float Shade(float value, vec2 window, vec2 threshold, float brightness, float contrast) {
  if (value < threshold.x || value > threshold.y) return 0.0;
  float windowed = clamp((value - window.x) / max(window.y - window.x, 1e-6), 0.0, 1.0);
  return brightness * pow(windowed, contrast);
}

void main() {
#ifdef CUT_PLANE
  if (dot(vec4(v_texCoord, 1.0), u_cutPlane) > 0.0) discard;
#endif
#ifdef ROI
  if (any(lessThan(v_texCoord, u_roiMin)) || any(greaterThan(v_texCoord, u_roiMax))) discard;
#endif
  vec4 voxel = texture(u_volume, v_texCoord);
#ifdef COLORRGB
  vec4 brightness = u_brightness * vec4(u_brightnessRGB, u_brightnessCh4);
  vec4 shaded;
  for (int i = 0; i < 4; ++i) {
    shaded[i] = Shade(voxel[i], vec2(max(u_window.x, u_windowLow[i]), min(u_window.y, u_windowHigh[i])),
                      vec2(max(u_threshold.x, u_thresholdLow[i]), min(u_threshold.y, u_thresholdHigh[i])),
                      brightness[i], u_contrast * u_contrastRGBA[i]);
  }
  o_color = vec4(shaded.rgb + vec3(shaded.a), 1.0);
#else
  float shaded = Shade(voxel.r, u_window, u_threshold, u_brightness, u_contrast);
  o_color = vec4(texture(u_colorMap, vec2(0.5, shaded)).rgb * shaded, 1.0);
#endif
}
