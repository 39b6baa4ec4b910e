#pragma once
// TransferTable: the current render's transfer function as a table with one
// entry per 16-bit value, 65,536 in all, held as 256 x 256 RGBA float
// texels (entry i at texel (i & 255, i >> 8), read by exact index). Entry i
// is what a sample of value i / 65535 adds to a ray: the render's fragment
// shader, built for the table, draws it from the same sliders and palette
// the per-sample path reads. The single-channel marching programs read it on
// kUnit instead of classifying every sample.
//
// It is drawn only when its inputs change. The caller describes them as a
// Key (the builder program, which stands for the variant and its compositing,
// the sliders' uniform values, the palette's id and revision); while the key
// is equal the table is kept, and any difference draws it again.
//
// One per DenseVoxelRenderer. Thread: render thread only, with the GL
// context current, destruction included; no locks.
#include <cstdint>
#include <string>
#include <vector>

namespace NQ {
class Shader;
}

class TransferTable {
 public:
  static constexpr int kSide = 256;
  static constexpr int kUnit = 8;

  struct Key {
    const NQ::Shader* builder = nullptr;
    std::vector<float> sliders;
    std::string palette;
    uint64_t paletteRevision = 0;
    bool operator==(const Key& other) const = default;
  };

  TransferTable() = default;
  ~TransferTable();
  TransferTable(const TransferTable&) = delete;
  TransferTable& operator=(const TransferTable&) = delete;

  bool IsBuiltFor(const Key& key) const { return m_built && key == m_key; }
  // Draws the table with `builder`, which the caller made current with its
  // sliders set and the palette bound where the program reads it, and keeps
  // `key`. Restores the framebuffer binding, viewport, blending and scissor
  // test it found. An unlinked builder leaves the table unbuilt.
  void Build(const NQ::Shader& builder, Key key);
  // On kUnit; texture unit 0 is active again afterwards.
  void Bind() const;
  // How many times the table was drawn.
  uint64_t GetBuildCount() const { return m_buildCount; }

 private:
  void CreateTarget();

  uint32_t m_texture = 0;
  uint32_t m_framebuffer = 0;
  Key m_key;
  bool m_built = false;
  uint64_t m_buildCount = 0;
};
