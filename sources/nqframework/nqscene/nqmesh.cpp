/*
 * Moves interleaved vertices and triangle indices from CPU arrays into GL buffers and draws them
 * instanced. Upload picks the index width, validates the indices and may drop the CPU copies; Draw
 * then matches the mesh's byte offsets with the shader's attribute locations. Instance matrices
 * and colours take a separate path: borrowed pointers and a count are set first, then uploaded by
 * their own calls before Draw.
 */
#include "nqframework/nqscene/nqmesh.h"

#include <epoxy/gl.h>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"

namespace NQ {

namespace {

// `slot` selects the entry in the shader's m_standard; the other two describe the data to
// glVertexAttribPointer.
struct AttributeFormat {
  int slot;
  GLint components;
  GLenum type;
};

// Indexed by Mesh::Attribute.
constexpr AttributeFormat kFormats[Mesh::ATTRIBUTE_COUNT] = {
    {Shader::A_POS, 3, GL_FLOAT}, {Shader::A_NORMAL, 3, GL_BYTE}, {Shader::A_COLOR, 3, GL_FLOAT},
    {Shader::A_UV, 2, GL_FLOAT},  {Shader::A_UV2, 2, GL_FLOAT},   {Shader::A_ALPHA, 1, GL_FLOAT},
};

}  // namespace

Mesh::Mesh() = default;

Mesh::~Mesh() { m_buffers.Release(); }

template <typename Index>
bool Mesh::CheckIndices(const Index* indices, int level) const {
  // Compared as unsigned, so a negative 32-bit index is outside too.
  int outside = 0;
  for (int32_t i = 0; i < m_indicesCount; ++i) {
    // With 4 vertices, index 3 passes and index 4 is counted.
    if (static_cast<uint32_t>(indices[i]) >= static_cast<uint32_t>(m_verticesCount)) ++outside;
  }
  if (outside == 0) return true;
  // One report per mesh: a damaged file can hold millions of bad indices.
  Log(level, "m_rawIntIndices[i] < 0 || m_rawIntIndices[i] >= m_verticesCount");
  PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
  Log(level, "%d of %d mesh indices lie outside its %d vertices; the mesh is drawn without indices", outside,
      m_indicesCount, m_verticesCount);
  return false;
}

void Mesh::Upload(bool releaseCPUCopies, bool /*unused*/) {
  // After a release the CPU arrays are null; running on would regenerate the GL objects with
  // nothing left to fill them.
  if (m_uploadFinal) return;
  m_buffers.Generate();
  m_buffers.GenerateTextures();
  const void* indices = nullptr;
  int indexSize = 0;
  bool valid = true;
  if (m_rawIntIndices != nullptr) {
    indices = m_rawIntIndices.get();
    indexSize = 4;
    valid = CheckIndices(m_rawIntIndices.get(), 1);
  } else if (m_rawShortIndices != nullptr) {
    indices = m_rawShortIndices.get();
    indexSize = 2;
    valid = CheckIndices(m_rawShortIndices.get(), 2);
  }
  // Vertices travel together with the indices: when neither index array is set, neither is
  // uploaded.
  if (indices != nullptr) {
    m_buffers.Upload(m_vertexData.get(), m_verticesCount, m_vertexSize, indices, valid ? m_indicesCount : 0,
                     indexSize);
  }
  if (releaseCPUCopies) {
    if (indexSize == 4) m_rawIntIndices.reset();
    if (indexSize == 2) m_rawShortIndices.reset();
    m_vertexData.reset();
    m_uploadFinal = true;
  }
  m_buffers.Unbind();
}

void Mesh::Draw(Shader* shader) {
  m_buffers.Bind();
  GLint enabled[ATTRIBUTE_COUNT];
  for (int attribute = 0; attribute < ATTRIBUTE_COUNT; ++attribute) {
    const AttributeFormat& format = kFormats[attribute];
    const GLint location = shader->m_standard[format.slot].location;
    // Keeps the location only when shader and mesh both have the attribute; the loop at the end
    // disables exactly the ones recorded here.
    enabled[attribute] = location != -1 && m_offsets[attribute] != -1 ? location : -1;
    if (enabled[attribute] == -1) continue;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    // The last argument is a byte offset into the bound vertex buffer, not an address, so the
    // buffers must be bound first.
    glVertexAttribPointer(static_cast<GLuint>(location), format.components, format.type, GL_FALSE, m_vertexSize,
                          reinterpret_cast<const void*>(static_cast<intptr_t>(m_offsets[attribute])));
    // Divisor 0 advances the attribute per vertex; a value left from earlier instanced drawing
    // would otherwise still apply.
    glVertexAttribDivisor(static_cast<GLuint>(location), 0);
  }
  m_buffers.BindColorBuffer();
  m_buffers.BindMatrixBuffer();
  m_buffers.SetInstanceCount(m_instanceCount);
  m_buffers.DrawTrianglesInstanced();
  m_buffers.Unbind();
  m_buffers.UnbindTextureBuffer();
  m_buffers.UnbindTextureBuffer();
  for (int attribute = ATTRIBUTE_COUNT - 1; attribute >= 0; --attribute) {
    if (enabled[attribute] != -1) glDisableVertexAttribArray(static_cast<GLuint>(enabled[attribute]));
  }
}

// The matrix pointer and the count must both be set beforehand, and the array must hold that many
// entries.
void Mesh::UploadInstanceMatrices() { m_buffers.UploadInstanceMatrices(m_instanceMatrices, m_instanceCount); }

void Mesh::UploadInstanceColors() { m_buffers.UploadInstanceColors(m_instanceColors, m_instanceCount); }

}  // namespace NQ
