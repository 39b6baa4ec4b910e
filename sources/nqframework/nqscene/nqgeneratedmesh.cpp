/*
 * Builds a four-corner quad on the CPU, uploads it, and draws it with whichever standard
 * attributes the shader has. Rebuild asks the two virtual generators for arrays and their counts
 * and passes both to the vertex buffers; the arrays are freed when it returns. Draw then relies on
 * those buffers and on the texture transform that Rebuild reset.
 */
#include "nqframework/nqscene/nqgeneratedmesh.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "nqframework/nqshader/nqshader.h"

namespace NQ {

GeneratedMesh::~GeneratedMesh() { m_buffers.Release(); }

std::unique_ptr<uint16_t[]> GeneratedMesh::GenerateIndices(int& count) {
  count = 6;
  // Both triangles run counter-clockwise on screen: 0 is bottom left, 1 top left, 2 top right, 3
  // bottom right.
  return std::unique_ptr<uint16_t[]>(new uint16_t[6]{0, 2, 1, 0, 3, 2});
}

std::unique_ptr<GeneratedVertex[]> GeneratedMesh::GenerateVertices(const glm::vec2& origin, const glm::vec2& size,
                                                                   int& count) {
  count = 4;
  const float u = origin.x, v = origin.y, w = size.x, h = size.y;
  // With origin (0.5, 0) and size (0.5, 1), the bottom left corner gets (0.5, 1) and the top right
  // (1, 0).
  return std::unique_ptr<GeneratedVertex[]>(new GeneratedVertex[4]{{{-1.0f, -1.0f}, {u, v + h}},
                                                                    {{-1.0f, 1.0f}, {u, v}},
                                                                    {{1.0f, 1.0f}, {u + w, v}},
                                                                    {{1.0f, -1.0f}, {u + w, v + h}}});
}

void GeneratedMesh::Rebuild(const glm::vec2& textureOrigin, const glm::vec2& textureSize) {
  m_textureTransform = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  int vertexCount = 0;
  int indexCount = 0;
  const std::unique_ptr<GeneratedVertex[]> vertices = GenerateVertices(textureOrigin, textureSize, vertexCount);
  const std::unique_ptr<uint16_t[]> indices = GenerateIndices(indexCount);
  m_buffers.Generate();
  m_buffers.Upload(vertices.get(), vertexCount, sizeof(GeneratedVertex), indices.get(), indexCount,
                   sizeof(uint16_t));
}

void GeneratedMesh::Draw(Shader* shader) {
  const GLint transform = shader->m_standard[Shader::U_TEXTURE_TRANSFORM].location;
  if (transform != -1) glUniform4fv(transform, 1, &m_textureTransform.x);
  m_buffers.Bind();
  const GLint position = shader->m_standard[Shader::A_POS].location;
  const GLint uv = shader->m_standard[Shader::A_UV].location;
  const auto pointTo = [](GLint attribute, size_t offset) {
    glEnableVertexAttribArray(static_cast<GLuint>(attribute));
    glVertexAttribPointer(static_cast<GLuint>(attribute), 2, GL_FLOAT, GL_FALSE, sizeof(GeneratedVertex),
                          reinterpret_cast<const void*>(offset));
  };
  // Location -1 means the shader lacks the attribute; cast to GLuint it would be an invalid index.
  if (position != -1) pointTo(position, offsetof(GeneratedVertex, position));
  if (uv != -1) pointTo(uv, offsetof(GeneratedVertex, uv));
  m_buffers.DrawTriangles();
  // Enabled arrays are context state, so they are switched off again for whatever draws next.
  if (position != -1) glDisableVertexAttribArray(static_cast<GLuint>(position));
  if (uv != -1) glDisableVertexAttribArray(static_cast<GLuint>(uv));
  m_buffers.Unbind();
}

}  // namespace NQ
