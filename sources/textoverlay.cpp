/*
 * Bakes a bitmap font into one texture and holds the shader program, unit quad and palette colours
 * needed to draw text cell by cell; nothing here issues a draw call, the handles are read through
 * getters. Glyph rows are rasterised once per process, then spread into a texel image that each
 * overlay uploads for itself. The constructor makes texture, program and quad in turn and looks up
 * the uniforms last, since they exist only in a linked program. Colour calls made through
 * TextOverlayColors end in TextOverlay::SetColor, which updates both the drawing colours and the
 * recorded indices.
 */
#include "textoverlay.h"

#include <epoxy/gl.h>

#include <array>
#include <vector>

// The glyphs come from stb's quad font; only its print function is used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace {

// Sixteen RGB entries: 0 to 7 the normal half, 8 to 15 the bright half.
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},  {0, 0, 170},    {170, 0, 170},
    {0, 170, 170}, {170, 170, 170}, {85, 85, 85},   {255, 85, 85}, {85, 255, 85},  {255, 255, 85},
    {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255}};

// posoffset places the quad: xy is the offset and zw the scale of the unit square, both in clip
// space.
const char* const kVertexShader =
    "attribute vec2 in_position; \n"
    "attribute vec2 in_coord; \n"
    "varying vec2 out_coord; \n"
    "uniform vec4 posoffset; \n"
    "void main(void) {\n"
    "\tgl_Position = vec4(vec3(posoffset.xy + posoffset.zw * in_position, 0.0), 1.0); \n"
    "\tout_coord = in_coord; \n"
    "}\n";

// textoffset selects the part of the font texture. Glyph 65 sits in column 1, row 4 of the grid,
// so its cell is xy = (1/16, 4/16) with zw = (1/16, 1/16). Texels are 0 or 1 after normalisation,
// so the mix yields exactly one of the two colours, alpha included.
const char* const kFragmentShader =
    "#ifdef GL_ES \n"
    "precision highp float; \n"
    "#endif \n"
    "varying vec2 out_coord; \n"
    "uniform sampler2D text; \n"
    "uniform vec4 textoffset; \n"
    "uniform vec4 textColor; \n"
    "uniform vec4 backgroundColor; \n"
    "void main(void) {\n"
    "\tvec2 baseCoord = textoffset.xy + textoffset.zw * out_coord; \n"
    "\tfloat c = texture2D(text, baseCoord).r; \n"
    "\tgl_FragColor = mix(backgroundColor, textColor, vec4(c)); \n"
    "}\n";

// Two triangles over the unit square: x, y, u, v.
constexpr float kQuad[6][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0},
                               {0, 0, 0, 1}, {1, 1, 1, 0}, {1, 0, 1, 1}};

constexpr int kGlyphCount = 256;
using GlyphTable = std::array<uint8_t, kGlyphCount * TextOverlay::kGlyphHeight>;

// Sets the cell pixels the quads of one easy-font character cover. The
// characters are at most 6 pixels wide and reach 10 rows down from the top
// line; starting them on row 3 centres them in the 8 x 16 cell.
void RasteriseCharacter(char character, uint8_t* rows) {
  // The print function reads up to a terminating zero.
  char text[2] = {character, 0};
  unsigned char colour[4] = {255, 255, 255, 255};
  // Four vertices of 16 bytes per quad; no character needs 64 quads.
  std::array<float, 64 * 4 * 4> vertices{};
  // The size is passed in bytes, 4096 here, and bounds what the print function writes.
  const int quads = stb_easy_font_print(1.0f, 3.0f, text, colour, vertices.data(),
                                        static_cast<int>(sizeof(vertices)));
  // A quad is 16 floats, four per vertex, so floats 0 and 1 are the first corner and floats 8 and
  // 9 the opposite one. The far edges are exclusive: a quad from (1, 3) to (2, 6) sets bit 1 in
  // rows 3, 4 and 5.
  for (int q = 0; q < quads; ++q) {
    const float* corner = &vertices[q * 16];
    const int x0 = static_cast<int>(corner[0]), y0 = static_cast<int>(corner[1]);
    const int x1 = static_cast<int>(corner[8]), y1 = static_cast<int>(corner[9]);
    for (int y = y0; y < y1 && y < TextOverlay::kGlyphHeight; ++y)
      for (int x = x0; x < x1 && x < TextOverlay::kGlyphWidth; ++x) rows[y] |= uint8_t(1u << x);
  }
}

// Only codes 33 to 126 are rasterised; the space and all other codes keep the zeroed rows. Code 65
// starts at byte 65 x 16 = 1040.
GlyphTable BuildGlyphTable() {
  GlyphTable table{};
  for (int code = 33; code < 127; ++code)
    RasteriseCharacter(static_cast<char>(code), &table[code * TextOverlay::kGlyphHeight]);
  return table;
}

// The texel image: glyph code = 16 x grid row + grid column, 255 for a set
// bit.
std::vector<uint8_t> FontTexels() {
  // Expands one bit per pixel to one byte. Glyph 65 lands at x = 8, y = 64 of the 128 x 256 image,
  // which is the layout the texture coordinates rely on.
  const uint8_t* rows = TextOverlay::GlyphRows();
  std::vector<uint8_t> texels(TextOverlay::kTextureWidth * TextOverlay::kTextureHeight, 0);
  for (int code = 0; code < kGlyphCount; ++code) {
    const int cellX = (code % 16) * TextOverlay::kGlyphWidth;
    const int cellY = (code / 16) * TextOverlay::kGlyphHeight;
    for (int y = 0; y < TextOverlay::kGlyphHeight; ++y) {
      const uint8_t row = rows[code * TextOverlay::kGlyphHeight + y];
      for (int x = 0; x < TextOverlay::kGlyphWidth; ++x)
        if (row & (1u << x)) texels[(cellY + y) * TextOverlay::kTextureWidth + cellX + x] = 255;
    }
  }
  return texels;
}

GLuint CompileShader(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

bool Compiled(GLuint shader) {
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  return status == GL_TRUE;
}

}  // namespace

void TextOverlayColors::SetColor(int which, bool bright, int index) { m_overlay->SetColor(which, index, bright); }

// There is a single bright flag for both colours, so it describes the latest accepted SetColor
// call, whichever colour is asked for.
bool TextOverlayColors::GetColor(int which, bool& bright, int& index) {
  if (which == 0) index = m_overlay->m_textIndex;
  if (which == 1) index = m_overlay->m_backgroundIndex;
  bright = m_overlay->m_bright != 0;
  return bright;
}

// The table is built on the first call and lives until the program ends, so the pointer may be
// kept.
const uint8_t* TextOverlay::GlyphRows() {
  static const GlyphTable table = BuildGlyphTable();
  return table.data();
}

// Handing out `this` this early is harmless because TextOverlayColors only stores the pointer.
TextOverlay::TextOverlay() : m_colors(std::make_unique<TextOverlayColors>(this)) {
  CreateFontTexture();
  CreateProgram();
  CreateQuad();
  m_textLocation = glGetUniformLocation(m_program, "text");
  m_posOffsetLocation = glGetUniformLocation(m_program, "posoffset");
  m_textOffsetLocation = glGetUniformLocation(m_program, "textoffset");
  m_textColorLocation = glGetUniformLocation(m_program, "textColor");
  m_backgroundColorLocation = glGetUniformLocation(m_program, "backgroundColor");
  SetColor(0, 7, false);
  // Alpha stays at the 1.0 of the member initialiser.
  m_backgroundColor = glm::vec4(0.0f, 0.0f, 0.0f, m_backgroundColor.a);
}

// Handles that were never created are still 0, which the GL delete calls ignore, so this also
// works after a shader failure.
TextOverlay::~TextOverlay() {
  glDeleteBuffers(1, &m_quadBuffer);
  glDeleteProgram(m_program);
  glDeleteShader(m_vertexShader);
  glDeleteShader(m_fragmentShader);
  glDeleteTextures(1, &m_fontTexture);
}

void TextOverlay::SetColor(int which, int index, bool bright) {
  if ((which != 0 && which != 1) || index < 0 || index > 7) return;
  // The bright half starts at entry 8: index 1 with bright reads entry 9, (255, 85, 85), which
  // becomes about (1.0, 0.33, 0.33).
  const uint8_t* rgb = kPalette[index + (bright ? 8 : 0)];
  glm::vec4& colour = which == 0 ? m_textColor : m_backgroundColor;
  colour = glm::vec4(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, colour.a);
  m_textIndex = 7;
  m_backgroundIndex = 0;
  (which == 0 ? m_textIndex : m_backgroundIndex) = index;
  m_bright = bright ? 1 : 0;
}

void TextOverlay::CreateFontTexture() {
  const std::vector<uint8_t> texels = FontTexels();
  glGenTextures(1, &m_fontTexture);
  glBindTexture(GL_TEXTURE_2D, m_fontTexture);
  // GL's default minification filter needs mipmaps; with level 0 alone the texture would be
  // incomplete. Nearest sampling also keeps the pixel edges hard.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Rows of 128 single bytes: no row padding to undo.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kTextureWidth, kTextureHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
               texels.data());
  // The alignment is context state, so GL's default of 4 is put back for later uploads.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// A failed compile returns early with m_program still 0; the shader objects made so far stay in
// their members for the destructor.
void TextOverlay::CreateProgram() {
  m_vertexShader = CompileShader(GL_VERTEX_SHADER, kVertexShader);
  if (!Compiled(m_vertexShader)) return;
  m_fragmentShader = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!Compiled(m_fragmentShader)) return;
  m_program = glCreateProgram();
  glAttachShader(m_program, m_vertexShader);
  glAttachShader(m_program, m_fragmentShader);
  // Attribute locations take effect at link time, so they must be bound before glLinkProgram.
  // Position is 0 and coordinate 1.
  glBindAttribLocation(m_program, 0, "in_position");
  glBindAttribLocation(m_program, 1, "in_coord");
  glLinkProgram(m_program);
}

// Uploads six vertices of 16 bytes. Their v runs against y, so texture row 0, the top of a glyph,
// ends up at the top of the quad.
void TextOverlay::CreateQuad() {
  glGenBuffers(1, &m_quadBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}
