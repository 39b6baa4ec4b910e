#version 430
// A scroll window's scroll bar: a thumb along the right edge (vertical
// windows) or the bottom edge (horizontal ones), a tenth of the bar long
// and placed by the offset's share of the content; the bar's track shows
// while a cursor is over it. The rest of the window is transparent.
in vec2 v_uv;
in vec2 v_local;

uniform vec4 u_color;
uniform float u_focus;
uniform float u_offset;
uniform float u_scrollingLength;
uniform int u_scrollBarDirection;
uniform int u_showBackground;
uniform vec2 u_dimensionsInPixels;

out vec4 o_color;

void main() {
  bool vertical = u_scrollBarDirection == 1;
  // Along the axis from the start (top or left) 0..1, and across it from
  // the bar's edge in pixels.
  float along = vertical ? 0.5 - v_local.y * 0.5 : v_local.x * 0.5 + 0.5;
  float across = vertical ? (1.0 - v_local.x) * u_dimensionsInPixels.x : (v_local.y + 1.0) * u_dimensionsInPixels.y;
  const float share = 0.1;
  float start = clamp(u_offset / max(u_scrollingLength, 1e-6), 0.0, 1.0) * (1.0 - share);
  bool inBar = across < 10.0;
  bool onThumb = inBar && along >= start && along <= start + share;
  float opacity = onThumb ? 1.0 : (inBar && u_showBackground == 1 ? 0.33 : 0.0);
  o_color = vec4(u_color.rgb * u_focus, u_color.a * opacity);
}
