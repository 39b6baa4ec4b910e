#pragma once
// GltfPrimitiveGeometry: one surface primitive of a glTF mesh as a
// triangle list. The corners are the primitive's indices, or its vertices
// in order when it has none; a triangle list takes them three by three (a
// last one or two corners that make no triangle are counted in leftOver),
// a strip and a fan as glTF defines them (strip triangle i: corners i,
// i + 1 + i % 2, i + 2 - i % 2; fan triangle i: corners i + 1, i + 2, 0).
// Read with it: POSITION (float vec3), the texture coordinates the
// base-colour texture names (TEXCOORD_0 unless its texCoord, or its
// transform's, says another set; float or normalized unsigned vec2) and
// COLOR_0 (the same as vec3 or vec4, red, green and blue taken), each
// through GltfAccessorData, and the image of the material's base-colour
// texture, whose KHR_texture_transform (offset, rotation, scale) the
// texture coordinates are moved by. Every index is checked against the
// vertex count and the attributes' counts against each other.
//
// Points and lines are no surface (IsSurface); reading one is refused.
// Plain value; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
struct Primitive;
}  // namespace tinygltf

struct GltfPrimitiveGeometry {
  std::vector<float> positions;  // 3 per vertex
  std::vector<float> uvs;        // 2 per vertex; empty when none
  std::vector<float> colours;    // 3 per vertex, 0 to 1; empty when none
  std::vector<uint32_t> triangles;
  int image = -1;  // of the base-colour texture; -1 when none
  size_t leftOver = 0;

  size_t VertexCount() const { return positions.size() / 3; }

  // Whether the primitive's mode is a triangle list, strip or fan.
  static bool IsSurface(const tinygltf::Primitive& primitive);
  // The mode's name ("points", "line strip", ...).
  static const char* ModeName(int mode);
  // What Read would allocate for the primitive, from the counts its
  // accessors claim, before any of them is read (a count past its data is
  // refused by Read itself). A file may name one accessor from any number
  // of primitives, so that what a small file claims has no bound: the
  // claims are summed against the memory budget before reading.
  static uint64_t ClaimedBytes(const tinygltf::Model& model, const tinygltf::Primitive& primitive);
  // Reads the primitive; false with the reason in `error`.
  bool Read(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& error);

 private:
  bool ReadAttributes(const tinygltf::Model& model, const tinygltf::Primitive& primitive, std::string& error);
  void Triangulate(int mode, const std::vector<uint32_t>& corners);
};
