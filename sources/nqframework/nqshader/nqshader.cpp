/*
 * Builds GL programs from source texts and keeps their locations at hand for drawing. The compile
 * entry points store a recipe of defines, label and stage texts, and Build turns it into a
 * program: it releases the old one, compiles the stages, links them, records the context
 * generation and reads the locations. Use runs Build again once the generation has moved on, so
 * the recipe must hold everything a rebuild needs. The Shader objects share one record of the
 * current program, which lets Use skip a redundant glUseProgram.
 */
#include "nqframework/nqshader/nqshader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/glcontextgeneration.h"
#include "nqframework/nqshader/shadersource.h"

namespace NQ {

namespace {

// Indexed by StandardSlot, so the order must match the enum: nine attributes, then the uniforms
// from kFirstUniformSlot on. Leaving a name out would still compile, but it would shift the later
// slots and leave a null pointer at the end.
constexpr const char* kStandardNames[Shader::STANDARD_SLOT_COUNT] = {
    "a_pos", "a_normal", "a_color", "a_tangent", "a_binormal", "a_alpha", "a_uv", "a_uv2", "a_weight",
    "u_W", "u_WV", "u_P", "u_WVP", "u_VP", "u_IWVP", "u_eyePosition", "u_time", "u_color",
    "u_rimlight", "u_local2dTransform", "u_textureTransform", "u_texture", "u_texture2",
    "u_lightmap", "u_cubemap", "u_focus", "u_uv0", "u_uvt", "u_rand", "u_radius"};

// Shared by every program of the render thread; a record of an earlier
// context names nothing.
struct CurrentProgram {
  uint32_t program = Shader::kNoProgram;
  uint64_t generation = 0;
};
CurrentProgram g_currentProgram;

// The number alone is not enough: a new context hands out program names afresh, so an equal number
// may mean another program.
bool RecordNames(uint32_t program) {
  return g_currentProgram.program == program && GLContextGeneration::IsCurrent(g_currentProgram.generation);
}

constexpr size_t kReservedUniforms = 20;

const char* StageName(uint32_t stage) {
  switch (stage) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_GEOMETRY_SHADER: return "geometry";
    case GL_FRAGMENT_SHADER: return "fragment";
    case GL_COMPUTE_SHADER: return "compute";
    default: return "unknown";
  }
}

// The composed text, one numbered line each; a last line without a line end
// is printed whole.
void PrintNumberedSource(const std::string& text, int firstNumber) {
  // May start at zero or below: the added lines are counted so that the file's own text is printed
  // with the numbers it has in the file.
  int number = firstNumber;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::printf("%3d:\t%s\n", number++, text.substr(start, end - start).c_str());
    // For a last line without a line end this is size + 1, which also ends the loop.
    start = end + 1;
  }
}

std::string ShaderInfoLog(GLuint shader, GLint length) {
  std::string log(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetShaderInfoLog(shader, length, &written, log.data());
  // GL's length counts the terminating null and `written` does not, so this cuts the null off.
  log.resize(static_cast<size_t>(written));
  return log;
}

std::string ProgramInfoLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  // A length of 1 is just the terminator, an empty log.
  if (length <= 1) return {};
  std::string log(static_cast<size_t>(length), '\0');
  GLsizei written = 0;
  glGetProgramInfoLog(program, length, &written, log.data());
  log.resize(static_cast<size_t>(written));
  return log;
}

// The file's text; a missing file is logged and reads as empty.
std::string ReadStageFile(const FileHandle& file, uint32_t stage, const std::string& label) {
  if (file.Valid()) return ReadFileToString(file);
  LOG_ERROR("Missing %s shader file for %s", StageName(stage), label.c_str());
  return {};
}

}  // namespace

const char* Shader::StandardName(int slot) {
  return slot >= 0 && slot < STANDARD_SLOT_COUNT ? kStandardNames[slot] : "";
}

// With the cursor at the end, NextUniform returns null until FirstUniform is called.
// m_uniformIndex is declared before m_cursor, so it already exists here.
Shader::Shader() : m_cursor(m_uniformIndex.end()) {}

Shader::~Shader() { ReleaseProgram(); }

void Shader::ReleaseProgram() {
  // A name from an earlier context is left alone: the same number may by now belong to a program
  // of the current one.
  if (!IsBuiltInCurrentContext() || !HasCurrentGLContext()) return;
  // A later program may get the name: the record must not vouch for it.
  if (RecordNames(m_program)) ResetCurrentProgram();
  glDeleteProgram(m_program);
  m_program = kNoProgram;
}

int Shader::Compile(const std::string& defines, const std::string& label, FileHandle vertex,
                    FileHandle fragment, FileHandle geometry) {
  const std::string vertexText = ReadStageFile(vertex, GL_VERTEX_SHADER, label);
  const std::string fragmentText = ReadStageFile(fragment, GL_FRAGMENT_SHADER, label);
  if (!geometry.Valid()) return CompileSources(defines, label, vertexText, fragmentText);
  const std::string geometryText = ReadFileToString(geometry);
  return CompileSources(defines, label, vertexText, fragmentText, &geometryText);
}

int Shader::CompileSources(const std::string& defines, const std::string& label, const std::string& vertex,
                           const std::string& fragment, const std::string* geometry) {
  // The recipe is replaced whole and owns copies of the texts, so the caller's strings, such as
  // geometryText in Compile, may go once this returns.
  m_recipe = Recipe{defines, label, {{GL_VERTEX_SHADER, vertex}}};
  if (geometry) m_recipe.stages.emplace_back(GL_GEOMETRY_SHADER, *geometry);
  m_recipe.stages.emplace_back(GL_FRAGMENT_SHADER, fragment);
  Build();
  return 0;
}

int Shader::CompileCompute(const std::string& defines, const std::string& label, FileHandle compute) {
  m_recipe = Recipe{defines, label, {{GL_COMPUTE_SHADER, ReadStageFile(compute, GL_COMPUTE_SHADER, label)}}};
  Build();
  return 0;
}

// Also true for a program that failed to link, since its name is stored either way. This keeps Use
// from compiling a broken program again on every call.
bool Shader::IsBuiltInCurrentContext() const {
  return m_program != kNoProgram && GLContextGeneration::IsCurrent(m_generation);
}

bool Shader::IsCompute() const {
  return m_recipe.stages.size() == 1 && m_recipe.stages.front().first == GL_COMPUTE_SHADER;
}

void Shader::Build() {
  // Comes first because it judges the old program by m_program and m_generation, which the steps
  // below overwrite.
  ReleaseProgram();
  std::vector<uint32_t> stages;
  for (const auto& [stage, text] : m_recipe.stages)
    stages.push_back(PreprocessAndCompile(stage, m_recipe.defines, text, false, m_recipe.label));
  LinkStages(stages);
  m_generation = GLContextGeneration::Current();
  if (!IsCompute()) ReadAttributeLocations();
  ReadUniformLocations();
}

uint32_t Shader::PreprocessAndCompile(uint32_t stage, const std::string& defines, const std::string& source,
                                      bool quiet, const std::string& sourceName) {
  if (m_uniforms.capacity() < kReservedUniforms) m_uniforms.reserve(kReservedUniforms);
  GLuint shader = glCreateShader(stage);

  const ShaderDefineList list = ParseShaderDefines(defines);
  // ComposeShaderSource then ignores the whole list, so the stage compiles without any of these
  // defines.
  if (!list.valid) LOG_WARNING("Malformed shader define list \"%s\" for %s", defines.c_str(), sourceName.c_str());
  const ComposedShaderSource composed = ComposeShaderSource(source, list);

  const GLchar* text = composed.text.c_str();
  const GLint length = static_cast<GLint>(composed.text.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  GLint logLength = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  const bool compiled = status == GL_TRUE;

  if (!compiled) std::printf("\n  <----------------- ERROR ! ----------------->\n");
  if (logLength > 1) {
    // `quiet` silences warnings; a failed compile is still reported.
    if (compiled && quiet) return shader;
    if (compiled) std::printf("\n  <--- Warning ! --->\n");
    PrintNumberedSource(composed.text, composed.firstListingLine);
    const std::string log = ShaderInfoLog(shader, logLength);
    std::printf("Compilation log:\n%s\n", log.c_str());
    if (!compiled) {
      LOG_ERROR("Error compiling the %s shader of %s:\n%s", StageName(stage), sourceName.c_str(), log.c_str());
      glDeleteShader(shader);
      shader = 0;
    }
  } else if (!compiled) {
    // The shader name stays nonzero here, so LinkStages attaches the uncompiled shader and the
    // link itself fails.
    LOG_ERROR("Error compiling the %s shader of %s", StageName(stage), sourceName.c_str());
  }
  if (!compiled) std::printf("\n  <------------------------------------------->\n");
  std::fflush(stdout);
  return shader;
}

void Shader::LinkStages(const std::vector<uint32_t>& stages) {
  // Created even when a stage failed, so that m_program names a real object that ReleaseProgram
  // can delete.
  const GLuint program = glCreateProgram();
  bool complete = true;
  for (GLuint stage : stages) {
    if (stage != 0) glAttachShader(program, stage);
    complete = complete && stage != 0;
  }
  // Without the failed stage the driver would link the others (a
  // compatibility context fills in a fixed-function stage): no link then.
  if (complete) {
    Link(program);
  } else {
    LOG_WARNING("Error linking program:\n%s", "a stage did not compile");
    m_program = program;
    m_linked = false;
  }
  // An attached shader is merely marked by this and lives until the program is deleted, so nothing
  // else has to track it.
  for (GLuint stage : stages)
    if (stage != 0) glDeleteShader(stage);
}

int Shader::Link(uint32_t program) {
  glLinkProgram(program);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  m_linked = status == GL_TRUE;
  if (!m_linked) LOG_WARNING("Error linking program:\n%s", ProgramInfoLog(program).c_str());
  m_program = program;
  return 0;
}

void Shader::ReadAttributeLocations() {
  // A program that did not link has no attributes; asking GL would only
  // raise errors.
  const bool linked = m_linked;
  for (int slot = A_POS; slot < kFirstUniformSlot; ++slot)
    m_standard[slot].location = linked ? glGetAttribLocation(m_program, kStandardNames[slot]) : -1;
}

void Shader::ReadUniformLocations() {
  m_uniforms.clear();
  m_uniformIndex.clear();
  // Clearing the map invalidated the old iterator. Placed at the end, a walk interrupted by a
  // rebuild gets null from NextUniform.
  m_cursor = m_uniformIndex.end();
  if (m_linked) {
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    // At least one char, as a program without active uniforms may report a maximum length of 0.
    std::string name(static_cast<size_t>(std::max(maxLength, 1)), '\0');
    for (GLint index = 0; index < count; ++index) {
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(m_program, static_cast<GLuint>(index), maxLength, &length, &size, &type, name.data());
      const std::string uniformName = name.substr(0, static_cast<size_t>(length));
      UniformInfo info;
      // The active index is not a location, hence the query by name; members of uniform blocks get
      // -1.
      info.location = glGetUniformLocation(m_program, uniformName.c_str());
      info.type = type;
      info.size = size;
      m_uniforms.push_back(info);
      // A position rather than a pointer, as push_back may move the records.
      m_uniformIndex[uniformName] = m_uniforms.size() - 1;
    }
  }
  // Served from the table just built, so after a failed link, when it is empty, these slots become
  // -1.
  for (int slot = kFirstUniformSlot; slot < STANDARD_SLOT_COUNT; ++slot)
    m_standard[slot] = GetUniformLocation(kStandardNames[slot]);
}

UniformInfo Shader::GetUniformLocation(const std::string& name) const {
  const auto found = m_uniformIndex.find(name);
  if (found == m_uniformIndex.end() || found->second >= m_uniforms.size()) return UniformInfo{};
  return m_uniforms[found->second];
}

void Shader::FirstUniform() { m_cursor = m_uniformIndex.begin(); }

// The pointer goes into m_uniforms and holds until the uniform locations are read again. `name` is
// left untouched when null is returned. The object has one cursor, so two walks cannot be
// interleaved.
const UniformInfo* Shader::NextUniform(std::string& name) {
  while (m_cursor != m_uniformIndex.end()) {
    const auto entry = m_cursor++;
    if (entry->second >= m_uniforms.size()) continue;
    name = entry->first;
    return &m_uniforms[entry->second];
  }
  return nullptr;
}

void Shader::Use() {
  // Must precede the record check, since Build changes m_program. An object without a recipe has
  // nothing to be rebuilt from.
  if (!m_recipe.stages.empty() && !IsBuiltInCurrentContext()) Build();
  if (RecordNames(m_program)) return;
  glUseProgram(m_program);
  g_currentProgram = CurrentProgram{m_program, GLContextGeneration::Current()};
}

uint32_t Shader::GetCurrentProgram() {
  return GLContextGeneration::IsCurrent(g_currentProgram.generation) ? g_currentProgram.program : kNoProgram;
}

// Clears the record and leaves GL's own binding as it is. Needed after a glUseProgram made
// elsewhere, which the record does not see.
void Shader::ResetCurrentProgram() { g_currentProgram = CurrentProgram{}; }

}  // namespace NQ
