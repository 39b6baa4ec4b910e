// Render schemes: a project's renders with their options and sliders, the
// palette choice, the transfer function and the shader settings, which
// hosts exchange as JSON text.
%{
#include <json/value.h>
#include <json/writer.h>

#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
%}

%include <std_map.i>

// GL programs, listeners, JSON values and point lists stay engine-side.
%ignore SchemeRender::Variant;
%ignore SchemeRender::GetVariants;
%ignore SchemeRender::GetShader;
%ignore SchemeRender::GetRules;
%ignore SchemeRender::SetRule;
%ignore SchemeRender::SetOptionsAndRules;
%ignore SchemeRender::FindVariant;
%ignore SchemeRender::GetNativeThresholds;
%ignore SchemeRender::ToggleIntensityByChannel;
%ignore SchemeRender::Serialize;
%ignore SchemeRender::Deserialize;
%ignore SchemeRender::ApplyTo;
%ignore SchemeRender::GetSliderUniformValues;
%ignore SchemeRender::GetVariantProgramWith;
%ignore SchemeRender::FindFloatSlider(const std::string&) const;
%ignore SchemeRender::GetVec2Slider(const std::string&) const;
%ignore SchemeRender::GetVec3Slider(const std::string&) const;
%ignore SchemeRender::GetVec4Slider(const std::string&) const;
%ignore SchemeRender::GetFloatVect() const;
%ignore SchemeRender::GetVect2() const;
%ignore SchemeRender::GetVect3() const;
%ignore SchemeRender::GetVect4() const;
%ignore RenderSchemes::Serialize;
%ignore RenderSchemes::Deserialize;
%ignore RenderSchemes::SaveShaderSettings(ProjectIO::Project&, int);
%ignore RenderSchemes::LoadShaderSettings(ProjectIO::Project&, int);
%ignore RenderSchemes::SaveShaderSettings(ProjectIO::Project&);
%ignore RenderSchemes::LoadShaderSettings(ProjectIO::Project&);
%ignore RenderSchemes::GetCurrentPalette;
// Revisions tell the renderer's transfer table when to redraw.
%ignore RenderSchemes::GetPaletteRevision;
%ignore RenderSchemes::GetPaletteTextures;
%ignore TransferFunction::GetRevision;
%ignore RenderSchemes::k_transferFunctionPaletteID;
%ignore TransferFunction::TransferFunction(std::vector<ColorPoint>, std::vector<OpacityPoint>);
%ignore TransferFunction::GetColorPoints;
%ignore TransferFunction::GetOpacityPoints;
%ignore TransferFunction::SetPoints;
%ignore GetPalettes;
%ignore GetPalettesOfCurrentContext;
%ignore ReadTexturePixels;
%ignore LoadPaletteCatalogue;
%ignore FreePalettes;

%include "foundation/voxels/renderschemes/renderoption.h"
%include "foundation/voxels/renderschemes/renderslider.h"
%template(FloatSlider) RenderSlider<float>;
%template(Vec2Slider) RenderSlider<glm::vec2>;
%template(Vec3Slider) RenderSlider<glm::vec3>;
%template(Vec4Slider) RenderSlider<glm::vec4>;
%template(RenderOptionList) std::vector<RenderOption>;
%template(FloatSliderList) std::vector<RenderSlider<float> >;
%template(Vec2SliderList) std::vector<RenderSlider<glm::vec2> >;
%template(Vec3SliderList) std::vector<RenderSlider<glm::vec3> >;
%template(Vec4SliderList) std::vector<RenderSlider<glm::vec4> >;
%template(StringMap) std::map<std::string, std::string>;
%template(PaletteIndexMap) std::map<int, std::string>;
%template(PaletteRasterMap) std::map<std::string, Raster>;

%include "foundation/voxels/renderschemes/schemerender.h"
%include "foundation/voxels/renderschemes/transferfunction.h"
%include "foundation/voxels/renderschemes/palettecatalogue.h"
%include "foundation/voxels/renderschemes/renderschemes.h"

%extend RenderSchemes {
  // The settings document as JSON text.
  std::string SerializeText() {
    return Json::writeString(Json::StreamWriterBuilder(), $self->Serialize());
  }
  // Takes the settings document's JSON text; text that is not a settings
  // document is warned about and ignored.
  void DeserializeText(const std::string& text) { $self->Deserialize(Json::Value(text)); }
}
