#pragma once
// CheckGltfMemberTypes: whether the members of a glTF model's JSON that the
// readers take (accessors, buffer views, buffers, meshes and their
// primitives, nodes, scenes, materials' base colour textures, textures,
// images, the default scene) are of the types glTF gives them. The parser
// passes over an optional member of another type as if it were missing (a
// byte offset of -1 or "24" as 0, indices of "x" as none, a matrix with a
// text in it as the identity), so a damaged or wrongly written file would
// be read as another model; it is refused instead. Whole numbers must be
// written as such: the parser passes over 24.0 as well. Members no reader
// takes are not looked at, nor is a model that names no version 2 (the
// parser refuses it in its own words). `error` names the first fault
// ("accessors[0] byteOffset is -1, not a whole number of 0 or more"). Plain
// function; any thread.
#include <string>

#include <json/value.h>

bool CheckGltfMemberTypes(const Json::Value& root, std::string& error);
