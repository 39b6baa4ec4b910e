#pragma once
// The characters a file name or exercise title may not hold: '\\', '/',
// ':', '*', '?', '"', '<', '>', '|' and '.'. Names that reach a file path
// from outside (module names of delivered files, dictated titles) go
// through it, so that "../../x" stays in its folder.
//
// Thread: any (a function of its argument).
#include <string>

// `text` without those characters, the others in their order.
std::string RemoveFileNameCharacters(const std::string& text);
