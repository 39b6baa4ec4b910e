#version 430
// Front-to-back ray march through one volume block. The build writes one
// file per variant of the render schemes file, each with the variant's
// option macros defined after the version line:
//   COLORRGB   up to four channels coloured red, green, blue and white
//   ZMAP       colour by depth along the ray in place of the palette
//   EMISSION, IMPROVED_EMISSION_MODEL   additive emission, without and
//              with absorption
//   MAXIMUM    maximum intensity projection
//   SLICE      one sample at the surface point: a slice through the volume
//   CUT_PLANE  discard the half space in front of u_cutPlane
//   ROI        keep samples inside [u_roiMin, u_roiMax] only
// Voxels at texture unit 0, the palette or transfer function at unit 5.
uniform sampler3D u_volume;
uniform sampler2D u_colorMap;
uniform vec2 u_threshold;
uniform vec2 u_window;
uniform float u_brightness;
uniform float u_contrast;
uniform float u_quality;
#ifdef COLORRGB
uniform vec3 u_brightnessRGB;
uniform float u_brightnessCh4;
uniform vec4 u_contrastRGBA;
uniform vec4 u_thresholdLow;
uniform vec4 u_thresholdHigh;
uniform vec4 u_windowLow;
uniform vec4 u_windowHigh;
#endif
#if !defined(MAXIMUM) && !defined(SLICE)
uniform float u_opacity;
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

vec4 Classify(vec4 voxel, float depth) {
#ifdef COLORRGB
  vec4 low = max(vec4(u_threshold.x), u_thresholdLow);
  vec4 high = min(vec4(u_threshold.y), u_thresholdHigh);
  vec4 windowLow = max(vec4(u_window.x), u_windowLow);
  vec4 windowHigh = min(vec4(u_window.y), u_windowHigh);
  vec4 brightness = u_brightness * vec4(u_brightnessRGB, u_brightnessCh4);
  vec4 shaded;
  for (int i = 0; i < 4; ++i) {
    shaded[i] = Shade(voxel[i], vec2(windowLow[i], windowHigh[i]), vec2(low[i], high[i]), brightness[i],
                      u_contrast * u_contrastRGBA[i]);
  }
  vec3 color = shaded.rgb + vec3(shaded.a);
  return vec4(color, max(max(color.r, color.g), color.b));
#else
  float shaded = Shade(voxel.r, u_window, u_threshold, u_brightness, u_contrast);
#ifdef ZMAP
  vec3 color = mix(vec3(1.0, 0.2, 0.0), vec3(0.0, 0.4, 1.0), depth) * shaded;
#else
  vec3 color = texture(u_colorMap, vec2(0.5, shaded)).rgb * shaded;
#endif
  return vec4(color, shaded);
#endif
}

bool Visible(vec3 position) {
#ifdef CUT_PLANE
  if (dot(vec4(position, 1.0), u_cutPlane) > 0.0) return false;
#endif
#ifdef ROI
  if (any(lessThan(position, u_roiMin)) || any(greaterThan(position, u_roiMax))) return false;
#endif
  return true;
}

#ifdef SLICE
void main() {
  if (!Visible(v_texCoord)) discard;
  o_color = vec4(Classify(texture(u_volume, v_texCoord), 0.0).rgb, 1.0);
}
#else
void main() {
  int steps = int(clamp(128.0 * u_quality, 8.0, 1024.0));
  vec3 step = normalize(v_rayDirection) * (1.7320508 / float(steps));
  vec3 position = v_texCoord;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < steps; ++i) {
    if (any(lessThan(position, vec3(0.0))) || any(greaterThan(position, vec3(1.0)))) break;
    if (Visible(position)) {
      vec4 voxelColor = Classify(texture(u_volume, position), float(i) / float(steps));
#if defined(MAXIMUM)
      sum = max(sum, voxelColor);
#elif defined(EMISSION)
#ifdef IMPROVED_EMISSION_MODEL
      sum.rgb += (1.0 - sum.a) * voxelColor.rgb * u_opacity;
      sum.a += (1.0 - sum.a) * voxelColor.a * u_opacity * 0.5;
#else
      sum.rgb += voxelColor.rgb * u_opacity;
      sum.a = max(sum.a, voxelColor.a);
#endif
#else
      float alpha = voxelColor.a * u_opacity;
      sum.rgb += (1.0 - sum.a) * alpha * voxelColor.rgb;
      sum.a += (1.0 - sum.a) * alpha;
      if (sum.a > 0.99) break;
#endif
    }
    position += step;
  }
  o_color = sum;
}
#endif
