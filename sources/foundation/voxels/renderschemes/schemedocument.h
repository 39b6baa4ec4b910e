#pragma once
// Reads the text of a render schemes file ("shaders/RenderSchemes.xml"):
// the root's "global_option" children (options every render of the file
// offers) and its "render" children with their "defaultDefines",
// "parameter" (sliders), "option" and "option_rule" children. Renders come
// without variants. Pure; any thread.
#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/schemerender.h"

struct SchemeDocument {
  std::vector<RenderOption> globalOptions;
  std::vector<SchemeRender> renders;
};

// False, with "No root node in document!" logged, when the text has no
// root element. A parameter whose "type" is not exactly "float", "vec2",
// "vec3" or "vec4" is skipped.
bool ReadSchemeDocument(const std::string& text, SchemeDocument& out);
