#pragma once
// GltfAccessorData: the elements of a glTF accessor as plain numbers, read
// through its buffer view's stride, with the values of its sparse part put
// in place (an accessor without a view starts as zeros). Integer components
// are taken only when the accessor says they are normalized (scaled to
// [0, 1], or [-1, 1] when signed); integers meant as they are (quantized
// data) are refused, as are types and component types the caller does not
// allow. An accessor that would expand beyond the memory budget is refused
// before it is allocated.
//
// Every byte range is within the model (CheckGltfModelData has run).
// Plain functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace GltfAccessorData {

// The accessor's elements as `components` floats each (the first
// `components` of an element of that many or more), element after element.
// `types` lists the accessor types allowed (TINYGLTF_TYPE_VEC3, ...);
// `integers` whether normalized integer components are. False with the
// reason, naming the accessor, in `error`.
bool Floats(const tinygltf::Model& model, int accessor, const std::vector<int>& types, bool integers,
            int components, std::vector<float>& out, std::string& error);

// The indices of an index accessor (unsigned 8, 16 or 32 bits).
bool Indices(const tinygltf::Model& model, int accessor, std::vector<uint32_t>& out, std::string& error);

}  // namespace GltfAccessorData
