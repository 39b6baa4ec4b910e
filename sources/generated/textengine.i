// The text engine: hosts measure, wrap and draw marked-up text with the
// styles of "fonts/fonts.xml" (loaded through Core.LoadFontStyles).
%{
#include "nqframework/nqtextengine/textengine.h"
%}

// A process-wide object: hosts never delete it.
%nodefaultdtor TextEngine;
%ignore TextEngine::~TextEngine;
// Fonts reach the engine through Core.LoadFontStyles; the program, the
// atlas, the batch and the pipeline stay engine-side.
%ignore TextEngine::Init;
%ignore TextEngine::GetScreenSize;
%ignore TextEngine::SetShader;
%ignore TextEngine::GetAtlas;
%ignore TextEngine::GetBatch;
%ignore TextEngine::GetPipeline;
// Hosts measure the size; the extent and descent are for the engine's own layouts.
%ignore TextEngine::MeasureString(const std::string&, const glm::ivec4&, int, float*);
%ignore TextEngine::MeasureString(const std::string&, const glm::ivec4&, int, float*, float*);
%include "nqframework/nqtextengine/textengine.h"
