#version 430
// Front-to-back ray march through one volume block. The build writes one
// file per variant of the render schemes file, each with the variant's
// option macros defined after the version line:
//   COLORRGB   up to four channels coloured red, green, blue and white
//   ZMAP       colour by view depth within u_zRange in place of the palette
//   EMISSION, IMPROVED_EMISSION_MODEL   additive emission, without and
//              with absorption
//   MAXIMUM    maximum intensity projection (the render's own define)
//   MAXPROJECTION  the same, as an option of the volume render
//   GRAD       colour from the palette by the value's rate of change (a
//              gradient map); opacity as without it
//   COLORMAP   a value map: every sample that shows takes its value's
//              palette colour at full opacity
//   SLICE      one sample on the mid-plane of the view's clip volume: a
//              slice through the volume (the slab a slice camera frames)
//   CUT_PLANE  hide what lies on the negative side of any of the planes
//   ROI        keep samples inside the region of interest only
// and, outside the variants:
//   PER_SAMPLE_TRANSFER  classify every sample with the sliders and the
//              palette even where the transfer table could (for comparing)
//   TRANSFER_TABLE  draw the transfer table instead of marching (below)
//
// The single-channel variants without ZMAP and SLICE classify a sample
// with one fetch from the transfer table: for each of the 65,536 values a
// 16-bit voxel can hold, what a sample of that value adds to the ray (its
// premultiplied colour and its opacity, corrected to the step). The table
// is drawn by this file built with TRANSFER_TABLE and the variant's own
// macros, from the same Transfer and Contribution as the per-sample path,
// into a 256 x 256 float target: entry i at texel (i & 255, i >> 8). It
// saves the windowing, the opacity power and the palette fetch at every
// sample, which a software rasteriser pays in full.
//
// The blocks of a view are drawn nearest first into one colour target that
// holds premultiplied colour; each block reads what the blocks before it
// left (u_texture, the same target) and adds its own contribution behind
// it, so the march ends early where the view is already opaque. The
// maximum reads nothing: it writes the block's own maximum and the blending
// keeps the larger of it and the target's, so its draws wait for nothing.
//
// A software rasteriser runs both sides of every branch, so whatever can be
// settled once per ray is: the cut planes, the ROI and head clipping become
// one interval of the ray (the first two keep a convex part of it, the head
// sphere hides one stretch), and the loop samples, classifies and
// composites only.
//
// The ray caster's map (a picture of its grid of rays, texel (c, r) for the
// ray of column c and row r) stands in for the palette on the colour map's
// unit while u_useRayColorMap is set: a sample inside the caster's box
// ([-1, 1] cubed in its frame; u_rayTransform places it in the volume's
// model space) takes the colour of the ray it lies on, one outside it is
// shown grey. Only the programs that classify every sample with the
// palette read it; the driver draws with those while the map shows.
//
// Coordinates: the block's model space, centred on the block, the block
// spanning [-u_map, u_map]; u_IWVP takes clip space there.
//
// BLOCK_GROUP marches a group of sibling blocks as one draw over the
// bounds of its members. Each ray passes through the members in the order
// given, the order in which they would have been drawn one after the other,
// and through each as that member's own draw would: in the member's space,
// from its transform, cut planes, ROI bounds and head position, with its
// voxels, step and jitter, and each member's composite rounded as the
// colour target would hold it, so that the picture is the one of drawing
// the members in turn, without the wait between draws. A ray crosses each
// plane between members once, so an order nearest first by the draw list
// is an order along every ray. The BLOCK_ macros name the uniforms of the
// block being marched.
//
// FRAMEBUFFER_FETCH reads what is in front from the colour target's own
// pixel (the output's value on entry) instead of from u_texture. The GL
// orders those reads after the writes of the draws before, so the blocks
// of a view need neither a copy of the target nor a barrier between them
// and may go to the GL as one batch, which a software rasteriser spreads
// over its threads by screen tile.
#ifdef FRAMEBUFFER_FETCH
#extension GL_EXT_shader_framebuffer_fetch : require
#endif
#if defined(BLOCK_GROUP) && defined(GL_ARB_shader_group_vote)
#extension GL_ARB_shader_group_vote : enable
#endif
#if defined(MAXPROJECTION) && !defined(MAXIMUM)
#define MAXIMUM
#endif

#ifdef BLOCK_GROUP
#if defined(MAXIMUM) || defined(SLICE) || defined(TRANSFER_TABLE)
#error "a group marches an absorbing or emitting render only"
#endif
#define MAX_GROUP_MEMBERS 8
uniform sampler3D u_members[MAX_GROUP_MEMBERS];
uniform int u_memberCount;
// Per member what its own draw would set (u_IWVP, u_map, u_planeList,
// u_bbMin and u_bbMax, u_bbMinObj and u_bbMaxObj, u_headPosition), in .xyz
// of the vectors; its centre in the group's space and its ray jitter (.xy).
uniform mat4 u_memberIWVP[MAX_GROUP_MEMBERS];
uniform vec4 u_memberHalfExtents[MAX_GROUP_MEMBERS];
uniform vec4 u_memberPlanes[MAX_GROUP_MEMBERS * 10];
uniform vec4 u_memberBbMin[MAX_GROUP_MEMBERS];
uniform vec4 u_memberBbMax[MAX_GROUP_MEMBERS];
uniform vec4 u_memberBoxMin[MAX_GROUP_MEMBERS];
uniform vec4 u_memberBoxMax[MAX_GROUP_MEMBERS];
uniform vec4 u_memberHeads[MAX_GROUP_MEMBERS];
uniform vec4 u_memberCentres[MAX_GROUP_MEMBERS];
uniform vec4 u_memberJitters[MAX_GROUP_MEMBERS];
// Per member the bounds (x0, y0, x1, y1, normalised device coordinates) of
// the outline its own draw would cover.
uniform vec4 u_memberOutlineBounds[MAX_GROUP_MEMBERS];
// The member being marched; the same for every ray at any time.
int g_member = 0;
#define BLOCK_VOXELS u_members[g_member]
#define BLOCK_IWVP u_memberIWVP[g_member]
#define BLOCK_MAP u_memberHalfExtents[g_member].xyz
#define BLOCK_PLANE(i) u_memberPlanes[g_member * 10 + (i)]
#define BLOCK_BB_MIN u_memberBbMin[g_member].xyz
#define BLOCK_BB_MAX u_memberBbMax[g_member].xyz
#define BLOCK_BOX_MIN u_memberBoxMin[g_member].xyz
#define BLOCK_BOX_MAX u_memberBoxMax[g_member].xyz
#define BLOCK_HEAD u_memberHeads[g_member].xyz
#else
uniform sampler3D u_voxels;
#define BLOCK_VOXELS u_voxels
#define BLOCK_IWVP u_IWVP
#define BLOCK_MAP u_map
#define BLOCK_PLANE(i) u_planeList[i]
#define BLOCK_BB_MIN u_bbMin
#define BLOCK_BB_MAX u_bbMax
#define BLOCK_BOX_MIN u_bbMinObj
#define BLOCK_BOX_MAX u_bbMaxObj
#define BLOCK_HEAD u_headPosition
#endif
uniform sampler2D u_texture;
uniform sampler2D u_depth;
uniform sampler2D u_colormap;
uniform mat4 u_IWVP;
uniform mat4 u_View;
uniform mat4 u_W;
uniform mat4 u_colorMatrix;
uniform vec3 u_map;
uniform vec2 u_noise_vec2;
uniform vec2 u_zRange;
uniform int u_useHeadClipping;
uniform vec3 u_headPosition;
uniform float u_headClippingRadius;
uniform float u_scale;
uniform vec2 u_threshold;
uniform float u_contrast;
uniform float u_quality;
#if !defined(COLORRGB) && !defined(ZMAP) && !defined(GRAD) && !defined(SLICE) && !defined(PER_SAMPLE_TRANSFER) && \
    !defined(TRANSFER_TABLE)
#define CLASSIFY_BY_TABLE
uniform sampler2D u_transferTable;
#endif
#ifdef SLICE
// A slice takes its render's sliders from the volume render in use, under
// the names the slice drawing gives them.
uniform float u_intensity;
uniform vec2 u_select;
#define BRIGHTNESS u_intensity
#define WINDOW u_select
#ifdef COLORRGB
uniform vec4 u_intensity_rgba;
uniform vec4 u_channelContrasts;
uniform vec4 u_channelThresholdsLow;
uniform vec4 u_channelThresholdsHigh;
uniform vec4 u_channelWindowsLow;
uniform vec4 u_channelWindowsHigh;
#define CHANNEL_BRIGHTNESS u_intensity_rgba
#define CHANNEL_CONTRAST u_channelContrasts
#define CHANNEL_THRESHOLD_LOW u_channelThresholdsLow
#define CHANNEL_THRESHOLD_HIGH u_channelThresholdsHigh
#define CHANNEL_WINDOW_LOW u_channelWindowsLow
#define CHANNEL_WINDOW_HIGH u_channelWindowsHigh
#endif
#else
uniform float u_brightness;
uniform vec2 u_window;
#define BRIGHTNESS u_brightness
#define WINDOW u_window
#ifdef COLORRGB
uniform vec3 u_brightnessRGB;
uniform float u_brightnessCh4;
uniform vec4 u_contrastRGBA;
uniform vec4 u_thresholdLow;
uniform vec4 u_thresholdHigh;
uniform vec4 u_windowLow;
uniform vec4 u_windowHigh;
#define CHANNEL_BRIGHTNESS vec4(u_brightnessRGB, u_brightnessCh4)
#define CHANNEL_CONTRAST u_contrastRGBA
#define CHANNEL_THRESHOLD_LOW u_thresholdLow
#define CHANNEL_THRESHOLD_HIGH u_thresholdHigh
#define CHANNEL_WINDOW_LOW u_windowLow
#define CHANNEL_WINDOW_HIGH u_windowHigh
#endif
#endif
#if !defined(MAXIMUM) && !defined(SLICE)
uniform float u_opacity;
#endif
#ifdef CUT_PLANE
uniform int u_planeSize;
uniform vec4 u_planeList[10];
#endif
#ifdef ROI
uniform mat4 u_roiITransform;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
#endif
#if !defined(COLORRGB) && !defined(ZMAP) && !defined(SLICE) && !defined(CLASSIFY_BY_TABLE) && \
    !defined(TRANSFER_TABLE)
#define RAY_COLOR_MAP
uniform int u_useRayColorMap;
uniform mat4 u_rayTransform;
// The block's corners in the volume's model space.
uniform vec3 u_bbMinObj;
uniform vec3 u_bbMaxObj;
// Model space to the caster's box, made once per ray in main.
mat4 g_modelToRayBox = mat4(1.0);
#endif

in vec2 v_ndc;
#ifdef FRAMEBUFFER_FETCH
// The depth test runs before the program (the draws write no depth): where
// the renderer has marked a pixel opaque (DVR/opaqueMark.fs) the program
// does not run at all, which is what it would have left there.
layout(early_fragment_tests) in;
inout vec4 o_color;
#else
out vec4 o_color;
#endif

float Shade(float value, vec2 window, vec2 threshold, float brightness, float contrast) {
  if (value < threshold.x || value > threshold.y) return 0.0;
  float windowed = clamp((value - window.x) / max(window.y - window.x, 1e-6), 0.0, 1.0);
  if (windowed <= 0.0) return 0.0;
  return brightness * pow(windowed, max(contrast, 1e-3));
}

// Colour (not premultiplied) and opacity of one sample; depth in 0..1.
// Compositing wants the colour as it is: no division per sample.
vec4 Transfer(vec4 voxel, float depth) {
#ifdef COLORRGB
  vec4 low = max(vec4(u_threshold.x), CHANNEL_THRESHOLD_LOW);
  vec4 high = min(vec4(u_threshold.y), CHANNEL_THRESHOLD_HIGH);
  vec4 windowLow = max(vec4(WINDOW.x), CHANNEL_WINDOW_LOW);
  vec4 windowHigh = min(vec4(WINDOW.y), CHANNEL_WINDOW_HIGH);
  vec4 brightness = BRIGHTNESS * CHANNEL_BRIGHTNESS;
  vec4 shaded;
  for (int i = 0; i < 4; ++i) {
    shaded[i] = Shade(voxel[i], vec2(windowLow[i], windowHigh[i]), vec2(low[i], high[i]), brightness[i],
                      u_contrast * CHANNEL_CONTRAST[i]);
  }
  // Column i of the colour matrix is channel i's colour (zero while the
  // channel is hidden), the fourth channel's included.
  vec3 color = clamp((u_colorMatrix * shaded).rgb, 0.0, 1.0);
  float opacity = max(max(color.r, color.g), color.b);
  return vec4(opacity > 0.0 ? color / opacity : vec3(0.0), opacity);
#else
  float shaded = clamp(Shade(voxel.r, WINDOW, u_threshold, BRIGHTNESS, u_contrast), 0.0, 1.0);
#ifdef ZMAP
  vec4 mapped = vec4(mix(vec3(1.0, 0.2, 0.0), vec3(0.0, 0.4, 1.0), clamp(depth, 0.0, 1.0)), 1.0);
#else
  // The map's alpha is the transfer function's opacity at the value; the
  // palettes are opaque.
  vec4 mapped = textureLod(u_colormap, vec2(0.5, shaded), 0.0);
#endif
#ifdef COLORMAP
  return vec4(mapped.rgb, shaded > 0.0 ? mapped.a : 0.0);
#else
  return vec4(mapped.rgb, shaded * mapped.a);
#endif
#endif
}

vec4 Premultiplied(vec4 color) { return vec4(color.rgb * color.a, color.a); }

float Quality() { return u_quality > 0.0 ? u_quality : 1.0; }

#ifndef SLICE
// What one classified sample adds to the ray, in the form the march
// composites: premultiplied for the maximum, colour times weight and the
// opacity for emission, and otherwise premultiplied with the opacity
// corrected to the step.
vec4 Contribution(vec4 sampleColor) {
#if defined(MAXIMUM)
  return Premultiplied(sampleColor);
#elif defined(EMISSION)
  vec3 emitted = sampleColor.rgb * sampleColor.a / Quality();
#ifdef IMPROVED_EMISSION_MODEL
  return vec4(emitted, 1.0 - pow(1.0 - clamp(sampleColor.a * 0.5, 0.0, 0.999), 1.0 / Quality()));
#else
  return vec4(emitted, sampleColor.a);
#endif
#else
  float opacity = clamp(sampleColor.a * u_opacity, 0.0, 0.999);
  float alpha = 1.0 - pow(1.0 - opacity, 1.0 / Quality());
  return vec4(alpha * sampleColor.rgb, alpha);
#endif
}
#endif

vec3 TextureCoordinate(vec3 position) { return position / max(2.0 * BLOCK_MAP, vec3(1e-20)) + 0.5; }

#ifdef FLOAT_SAMPLES
// A float source's NaN samples (no value) draw as nothing, as 0: what a NaN
// becomes in the transfer and the blending is the GPU's, and one may spoil
// the whole ray. Integer textures hold no NaN, so only this variant tests.
vec4 NumbersOnly(vec4 voxel) { return mix(voxel, vec4(0.0), isnan(voxel)); }
#else
vec4 NumbersOnly(vec4 voxel) { return voxel; }
#endif

// Explicit level 0: the blocks have no mipmaps, and an implicit level costs
// derivatives at every sample.
vec4 Voxel(vec3 position) { return NumbersOnly(textureLod(BLOCK_VOXELS, TextureCoordinate(position), 0.0)); }

// Where a sample of the block lies in the space of the draw (u_W's).
#ifdef BLOCK_GROUP
vec3 DrawPosition(vec3 position) { return position + u_memberCentres[g_member].xyz; }
#else
vec3 DrawPosition(vec3 position) { return position; }
#endif

vec3 Unproject(float ndcZ) {
  vec4 point = BLOCK_IWVP * vec4(v_ndc, ndcZ, 1.0);
  return point.xyz / point.w;
}

#ifdef CLASSIFY_BY_TABLE
// The sample's value to the nearest of 65,536 levels: 16-bit data keeps its
// own level, and a threshold edge moves by less than one of them.
vec4 Classified(vec3 position) {
  int index = clamp(int(Voxel(position).r * 65535.0 + 0.5), 0, 65535);
  return texelFetch(u_transferTable, ivec2(index & 255, index >> 8), 0);
}
#endif

#ifdef GRAD
// The sample's colour from the palette at the value's rate of change:
// central differences one voxel either side, a rise of 1 over those two
// voxels reading 1.
vec4 Mapped(vec4 sampleColor, vec3 position) {
  vec3 voxel = 2.0 * BLOCK_MAP / vec3(textureSize(BLOCK_VOXELS, 0));
  vec3 rise = vec3(Voxel(position + vec3(voxel.x, 0.0, 0.0)).r - Voxel(position - vec3(voxel.x, 0.0, 0.0)).r,
                   Voxel(position + vec3(0.0, voxel.y, 0.0)).r - Voxel(position - vec3(0.0, voxel.y, 0.0)).r,
                   Voxel(position + vec3(0.0, 0.0, voxel.z)).r - Voxel(position - vec3(0.0, 0.0, voxel.z)).r);
  float rate = clamp(length(rise), 0.0, 1.0);
  return vec4(textureLod(u_colormap, vec2(0.5, rate), 0.0).rgb, sampleColor.a);
}
#else
vec4 Mapped(vec4 sampleColor, vec3 position) { return sampleColor; }
#endif

#ifdef ZMAP
float ViewDepth(vec3 position) {
  float z = (u_View * (u_W * vec4(position, 1.0))).z;
  return (z - u_zRange.x) / (u_zRange.y - u_zRange.x == 0.0 ? 1.0 : u_zRange.y - u_zRange.x);
}
#else
float ViewDepth(vec3 position) { return 0.0; }
#endif

#ifdef ROI
// The ROI in block coordinates: the sample's place in the volume, taken
// into the ROI's unit cube. Affine, so rays stay straight there.
vec3 InRoi(vec3 position) {
  return (u_roiITransform * vec4(mix(BLOCK_BB_MIN, BLOCK_BB_MAX, TextureCoordinate(position)), 1.0)).xyz;
}
#endif

#ifdef RAY_COLOR_MAP
vec3 RayMapColor(vec3 position) {
  vec3 model = mix(BLOCK_BOX_MIN, BLOCK_BOX_MAX, TextureCoordinate(position));
  vec3 box = (g_modelToRayBox * vec4(model, 1.0)).xyz;
  if (any(greaterThan(abs(box), vec3(1.0)))) return vec3(1.0);
  return textureLod(u_colormap, box.xz * 0.5 + 0.5, 0.0).rgb;
}

vec4 Classified(vec3 position) {
  vec4 sampleColor = Mapped(Transfer(Voxel(position), ViewDepth(DrawPosition(position))), position);
  if (u_useRayColorMap != 0) sampleColor.rgb = RayMapColor(position);
  return Contribution(sampleColor);
}
#elif !defined(CLASSIFY_BY_TABLE) && !defined(SLICE)
vec4 Classified(vec3 position) {
  return Contribution(Mapped(Transfer(Voxel(position), ViewDepth(DrawPosition(position))), position));
}
#endif

#if defined(TRANSFER_TABLE)
// Entry i of the table: what a sample of value i / 65535 adds.
void main() {
  int index = int(gl_FragCoord.y) * 256 + int(gl_FragCoord.x);
  o_color = Contribution(Transfer(vec4(float(index) / 65535.0), 0.0));
}
#elif defined(SLICE)
bool HeadClipped(vec3 position) {
  return u_useHeadClipping != 0 && u_scale > 0.0 && distance(position, u_headPosition) < u_headClippingRadius / u_scale;
}

bool Visible(vec3 position) {
#ifdef CUT_PLANE
  for (int i = 0; i < min(u_planeSize, 10); ++i)
    if (dot(vec4(position, 1.0), u_planeList[i]) < 0.0) return false;
#endif
#ifdef ROI
  vec3 inRoi = InRoi(position);
  if (any(lessThan(inRoi, vec3(0.0))) || any(greaterThan(inRoi, vec3(1.0)))) return false;
#endif
  return !HeadClipped(position);
}

void main() {
  vec3 position = Unproject(0.0);
  vec3 coordinate = TextureCoordinate(position);
  if (any(lessThan(coordinate, vec3(0.0))) || any(greaterThan(coordinate, vec3(1.0))) || !Visible(position))
    discard;
  o_color = vec4(Premultiplied(Transfer(NumbersOnly(textureLod(u_voxels, coordinate, 0.0)), 0.0)).rgb, 1.0);
}
#else
float Hash(vec2 point) { return fract(sin(dot(point, vec2(12.9898, 78.233))) * 43758.5453); }

// Where the ray origin + t direction lies between the planes low and high
// of each axis. A zero component of direction keeps the whole ray when the
// origin lies between that axis's planes and none of it otherwise.
vec2 SlabInterval(vec3 origin, vec3 direction, vec3 low, vec3 high) {
  vec3 inverse = 1.0 / direction;
  vec3 a = (low - origin) * inverse;
  vec3 b = (high - origin) * inverse;
  bvec3 parallel = equal(direction, vec3(0.0));
  bvec3 inside = equal(step(low, origin) * step(origin, high), vec3(1.0));
  vec3 nearest = mix(min(a, b), mix(vec3(1e30), vec3(-1e30), inside), parallel);
  vec3 farthest = mix(max(a, b), mix(vec3(-1e30), vec3(1e30), inside), parallel);
  return vec2(max(max(nearest.x, nearest.y), nearest.z), min(min(farthest.x, farthest.y), farthest.z));
}

// The stretch of the ray (unit direction) that the cut planes and the ROI
// keep (the first two keep a convex part of it); all of it without them.
vec2 ClipInterval(vec3 origin, vec3 direction) {
  vec2 kept = vec2(-1e30, 1e30);
#ifdef CUT_PLANE
  for (int i = 0; i < min(u_planeSize, 10); ++i) {
    float start = dot(vec4(origin, 1.0), BLOCK_PLANE(i));
    float rate = dot(direction, BLOCK_PLANE(i).xyz);
    float crossing = -start / rate;
    if (rate > 0.0) kept.x = max(kept.x, crossing);
    else if (rate < 0.0) kept.y = min(kept.y, crossing);
    else if (start < 0.0) kept.y = -1e30;
  }
#endif
#ifdef ROI
  vec3 roiOrigin = InRoi(origin);
  vec2 roi = SlabInterval(roiOrigin, InRoi(origin + direction) - roiOrigin, vec3(0.0), vec3(1.0));
  kept = vec2(max(kept.x, roi.x), min(kept.y, roi.y));
#endif
  return kept;
}

// The stretch of the ray (unit direction) that shows anything of this
// block: inside it, inside the ROI and on the kept side of every cut plane.
vec2 KeptInterval(vec3 origin, vec3 direction) {
  vec2 inside = SlabInterval(origin, direction, -BLOCK_MAP, BLOCK_MAP);
  vec2 clip = ClipInterval(origin, direction);
  return vec2(max(inside.x, clip.x), min(inside.y, clip.y));
}

// The stretch of the ray (unit direction) within reach of the head, which
// head clipping hides; empty (x >= y) without it.
vec2 HeadInterval(vec3 origin, vec3 direction) {
  if (u_useHeadClipping == 0 || u_scale <= 0.0) return vec2(1.0, 0.0);
  float radius = u_headClippingRadius / u_scale;
  vec3 offset = origin - BLOCK_HEAD;
  float b = dot(offset, direction);
  float discriminant = b * b - (dot(offset, offset) - radius * radius);
  if (discriminant <= 0.0) return vec2(1.0, 0.0);
  float root = sqrt(discriminant);
  return vec2(-b - root, -b + root);
}

// Ray length per sample: one sample per voxel the ray crosses along its
// direction at quality 1, so anisotropic blocks are not oversampled along
// their coarse axes.
float StepLength(vec3 direction) {
  vec3 voxel = 2.0 * BLOCK_MAP / vec3(textureSize(BLOCK_VOXELS, 0));
  return max(1.0 / (length(direction / voxel) * Quality()), 1e-6);
}

// A ray stops where its composite is opaque, alpha above 0.99 (Opaque) as
// the colour target stores it, in 8 bits: above 252.6 of 255, which the
// target rounds to 253 (0.992). Stopping at 0.99 itself would leave many
// rays at 252 (0.988), which every block behind would march again to add
// less than a level.
const float kStopAlpha = 252.6 / 255.0;

// What the ray adds over `interval` behind `before`, what lies in front.
// The loops test at the bottom: a software rasteriser leaves a loop only
// at the end of a pass through its body once no lane runs, so a loop
// tested at the top makes one more pass with every lane masked, a whole
// sample (here) or a whole member's setup and march (in main) for nothing.
vec4 March(vec4 before, vec3 origin, vec3 direction, vec2 interval, vec2 hidden, vec2 jitter) {
  float stepLength = StepLength(direction);
  float t = interval.x + stepLength * Hash(gl_FragCoord.xy + jitter * 1024.0);
  vec4 sum = vec4(0.0);
  if (!(t < interval.y)) return sum;
  int i = 0;
  do {
    if (!(t > hidden.x && t < hidden.y)) {
      vec4 added = Classified(origin + direction * t);
#if defined(MAXIMUM)
      sum = max(sum, added);
#elif defined(EMISSION) && defined(IMPROVED_EMISSION_MODEL)
      sum += (1.0 - sum.a) * added;
#elif defined(EMISSION)
      sum.rgb += added.rgb;
      sum.a = max(sum.a, added.a);
#else
      sum += (1.0 - sum.a) * added;
      if (before.a + (1.0 - before.a) * sum.a > kStopAlpha) break;
#endif
    }
    ++i;
    t += stepLength;
  } while (i < 4096 && t < interval.y);
  return sum;
}

// `before` with what a block added behind it.
vec4 Composited(vec4 before, vec4 sum) {
#if defined(MAXIMUM)
  return sum;
#elif defined(EMISSION)
  return vec4(min(before.rgb + (1.0 - before.a) * sum.rgb, vec3(1.0)), before.a + (1.0 - before.a) * sum.a);
#else
  return before + (1.0 - before.a) * sum;
#endif
}

bool Opaque(vec4 color) {
#if !defined(MAXIMUM) && !defined(EMISSION)
  return color.a > 0.99;
#else
  return false;
#endif
}

vec4 Before() {
#if defined(MAXIMUM)
  return vec4(0.0);
#elif defined(FRAMEBUFFER_FETCH)
  return o_color;
#else
  return texelFetch(u_texture, ivec2(gl_FragCoord.xy), 0);
#endif
}

float SceneDistance() { return texelFetch(u_depth, ivec2(gl_FragCoord.xy), 0).r; }

// What the block adds behind `before` along this fragment's ray, in
// `sum`; false where the ray keeps nothing of the block.
bool MarchBlock(vec4 before, float sceneDistance, vec2 jitter, out vec4 sum) {
  vec3 origin = Unproject(-1.0);
  vec3 ray = Unproject(1.0) - origin;
  float rayLength = length(ray);
  vec3 direction = ray / rayLength;
  vec2 interval = KeptInterval(origin, direction);
  interval.x = max(interval.x, 0.0);
  interval.y = min(interval.y, min(rayLength, sceneDistance));
  sum = vec4(0.0);
  if (interval.x >= interval.y) return false;
  sum = March(before, origin, direction, interval, HeadInterval(origin, direction), jitter);
  return true;
}

#ifdef BLOCK_GROUP
// What the colour target (8 bits per channel) holds where a draw wrote
// `color`: each member reads what it would have read between two draws.
vec4 Stored(vec4 color) { return round(clamp(color, 0.0, 1.0) * 255.0) / 255.0; }

// Whether the member's own draw could have covered this fragment: it lies
// within the bounds of that draw's outline (with a margin far below a
// pixel for the rounding of v_ndc).
bool MayCover(int member) {
  vec4 bounds = u_memberOutlineBounds[min(member, MAX_GROUP_MEMBERS - 1)];
  return all(greaterThanEqual(v_ndc, bounds.xy - 1e-5)) && all(lessThanEqual(v_ndc, bounds.zw + 1e-5));
}

// The first member from `member` on that the draw of some fragment still
// marching (`marching`) beside this one could have covered; `count` when
// there is none. A software rasteriser runs the fragments of a few pixels
// side by side through every statement, masking the lanes it does not
// need, so a member none of them needs costs its whole setup and a masked
// sample unless it is passed over here. Without the vote every member is
// marched in turn.
#ifdef GL_ARB_shader_group_vote
int NextMember(int member, int count, bool marching) {
  while (member < count && !anyInvocationARB(marching && MayCover(member))) ++member;
  return member;
}
#else
int NextMember(int member, int count, bool marching) { return member; }
#endif
#endif

void main() {
  vec4 before = Before();
  if (Opaque(before)) discard;
#ifdef RAY_COLOR_MAP
  if (u_useRayColorMap != 0) g_modelToRayBox = inverse(u_rayTransform);
#endif
  float sceneDistance = SceneDistance();
  vec4 sum;
#ifdef BLOCK_GROUP
  // `before` is not opaque. The group's outline bounds its members' shown
  // parts as one box, so it may hold fragments no member's own draw covers
  // (members shown in opposite corners): those keep `before`, and index no
  // member past the last.
  vec4 composite = before;
  int count = min(u_memberCount, MAX_GROUP_MEMBERS);
  int member = NextMember(0, count, true);
  if (member < count) {
    do {
      g_member = member;
      if (MarchBlock(composite, sceneDistance, u_memberJitters[member].xy, sum))
        composite = Stored(Composited(composite, sum));
      member = NextMember(member + 1, count, !Opaque(composite));
    } while (member < count && !Opaque(composite));
  }
  o_color = composite;
#else
  if (!MarchBlock(before, sceneDistance, u_noise_vec2, sum)) discard;
  o_color = Composited(before, sum);
#endif
}
#endif
