#pragma once
// NQ::Shader: one linked OpenGL program built from shader source texts
// (vertex, optional geometry and fragment stages, or one compute stage).
// Besides the program it keeps what drawing code reads without asking GL:
// thirty fixed location records for the engine's standard attributes and
// uniforms, and a table of every active uniform with a name index (arrays
// are listed as "name[0]" only, as GL reports them).
//
// Compiler reports (numbered source and the driver's log) go to standard
// output; failures are also written to the engine log with the file they
// came from. A program that fails to build stays usable: every lookup
// answers location -1 and drawing code skips what is missing.
//
// A program belongs to the GL context it was linked in (see
// GLContextGeneration). The object keeps the texts it was built from, and
// Use in a later context builds them again in place, so holders of the
// object never draw with a name of a context that is gone. Destroying the
// object deletes its program when that context is still the current one.
//
// Thread: render thread only, with the GL context current. The
// current-program record is a plain variable of that thread, and names a
// program of the current context only.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace NQ {

struct UniformInfo {
  int32_t location = -1;
  // The GL type code (a Shader::NQ_TYPE value for the engine's types); not
  // filled for attributes.
  uint32_t type = 0;
  // The array size GL reports (1 for a single value); 0 when absent.
  int32_t size = 0;
};

class Shader {
 public:
  // Shader value types; each value is the GL type code.
  enum NQ_TYPE : uint32_t {
    NQ_INT = 5124,
    NQ_FLOAT = 5126,
    NQ_FLOAT_VEC2 = 35664,
    NQ_FLOAT_VEC3 = 35665,
    NQ_FLOAT_VEC4 = 35666,
    NQ_FLOAT_MAT3 = 35675,
    NQ_FLOAT_MAT4 = 35676,
    NQ_SAMPLER_2D = 35678,
    NQ_SAMPLER_3D = 35679,
  };

  // Positions in m_standard: 0 to 8 attributes, 9 to 29 uniforms.
  enum StandardSlot : int {
    A_POS, A_NORMAL, A_COLOR, A_TANGENT, A_BINORMAL, A_ALPHA, A_UV, A_UV2, A_WEIGHT,
    U_W, U_WV, U_P, U_WVP, U_VP, U_IWVP, U_EYE_POSITION, U_TIME, U_COLOR, U_RIMLIGHT,
    U_LOCAL_2D_TRANSFORM, U_TEXTURE_TRANSFORM, U_TEXTURE, U_TEXTURE2, U_LIGHTMAP, U_CUBEMAP,
    U_FOCUS, U_UV0, U_UVT, U_RAND, U_RADIUS,
    STANDARD_SLOT_COUNT
  };
  static constexpr int kFirstUniformSlot = U_W;
  // The GLSL name of each standard slot.
  static const char* StandardName(int slot);

  // The name GL has for no program yet.
  static constexpr uint32_t kNoProgram = 0xFFFFFFFFu;

  Shader();
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Reads the vertex and fragment files whole, and the geometry file when
  // its handle is valid, then CompileSources. A missing vertex or fragment
  // file is logged and compiled as an empty text, so the program fails and
  // is reported like any other. `label` names the program in reports.
  // Returns 0 (success shows in the reports and the location records).
  int Compile(const std::string& defines, const std::string& label, FileHandle vertex,
              FileHandle fragment, FileHandle geometry);
  // Compiles vertex, geometry (when `geometry` is not null) and fragment,
  // links them and reads the locations. Returns 0.
  int CompileSources(const std::string& defines, const std::string& label, const std::string& vertex,
                     const std::string& fragment, const std::string* geometry = nullptr);
  // One compute stage; the attribute slots stay -1. Returns 0.
  int CompileCompute(const std::string& defines, const std::string& label, FileHandle compute);
  // Whether the program was linked in the current GL context.
  bool IsBuiltInCurrentContext() const;

  // Composes the stage's text (shadersource.h), compiles it and prints the
  // report. Returns the GL shader object, or 0 after a failed compile that
  // produced a log. `sourceName` names the file in the engine log.
  uint32_t PreprocessAndCompile(uint32_t stage, const std::string& defines, const std::string& source,
                                bool quiet, const std::string& sourceName = {});
  // Links, logs a failure, stores the name in m_program either way.
  int Link(uint32_t program);
  void ReadAttributeLocations();
  void ReadUniformLocations();

  // The table's record, or location -1 and size 0 for a name it lacks.
  UniformInfo GetUniformLocation(const std::string& name) const;
  uint32_t GetProgramId() const { return m_program; }
  // Whether the last link succeeded. Drawing with a program that did not
  // link would fall back to fixed-function drawing in a compatibility
  // context, so passes that fill the screen check it first.
  bool IsLinked() const { return m_linked; }
  const std::vector<UniformInfo>& GetUniforms() const { return m_uniforms; }

  // Visit the active uniforms in byte-wise name order: FirstUniform, then
  // NextUniform until it returns null.
  void FirstUniform();
  const UniformInfo* NextUniform(std::string& name);

  // Makes the program current unless the current-program record already
  // names it; first builds it again when it belongs to an earlier context.
  // Every program switch of the engine goes through here.
  void Use();
  // The record: the program last made current through Use.
  static uint32_t GetCurrentProgram();
  // Forgets the current program, so the next Use always switches. The
  // application calls it after every frame.
  static void ResetCurrentProgram();

  // Read directly by the drawing code, indexed by StandardSlot.
  UniformInfo m_standard[STANDARD_SLOT_COUNT];

 private:
  // What the program is built from: each stage's GL type and text.
  struct Recipe {
    std::string defines;
    std::string label;
    std::vector<std::pair<uint32_t, std::string>> stages;
  };

  // Compiles and links the recipe and reads the locations, in the current
  // context, in place of the program built before.
  void Build();
  // Deletes the program if it belongs to the current context (one of an
  // earlier context went with it).
  void ReleaseProgram();
  // Links the compiled stages into a new program; a stage that failed (0)
  // makes the program fail as a whole.
  void LinkStages(const std::vector<uint32_t>& stages);
  bool IsCompute() const;

  Recipe m_recipe;
  uint64_t m_generation = 0;
  uint32_t m_program = kNoProgram;
  bool m_linked = false;
  std::vector<UniformInfo> m_uniforms;
  std::map<std::string, size_t> m_uniformIndex;
  std::map<std::string, size_t>::const_iterator m_cursor;
};

}  // namespace NQ
