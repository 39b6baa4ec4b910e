/*
 * Turns a mesh's material record into an instance of a named material kind. Construction parses
 * the XML list into a map from name to material; each request then selects a name, looks it up and
 * attaches the textures that kind uses. Only strings link these steps, so a kind renamed in the
 * list, in SelectKind or in the texture branches must be renamed in all three.
 */
#include "materialmanager/materialfactory.h"

#include <pugixml.hpp>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace {

constexpr const char* kMaterialList = "Materials.xml";
// Glass needs a transparency clearly above the furniture's slight tints.
constexpr float kGlassTransparency = 0.8f;

using Record = NQ::MeshMaterialRecord;

bool IsTextured(const Record& record, Record::Channel channel) {
  return record.channels[channel].kind == Record::kTexture;
}

}  // namespace

MaterialFactory::MaterialFactory() { LoadMaterialList(); }

void MaterialFactory::LoadMaterialList() {
  Log(0, "Reading material list: %s", kMaterialList);
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(kMaterialList);
  if (!file.Valid()) {
    LOG_ERROR("Missing file: %s", kMaterialList);
    return;
  }
  const std::string text = ReadFileToString(file);
  pugi::xml_document document;
  // A list that does not parse yields no elements, and so no kinds.
  document.load_buffer(text.data(), text.size());
  for (const pugi::xml_node& element : document.child("materials").children("material")) {
    // A repeated name replaces the earlier material.
    m_materials[element.attribute("name").as_string("")] = NQ::MaterialLibrary::GetInstance().ParseMaterial(element);
  }
}

const char* MaterialFactory::SelectKind(const Record& record) {
  const Record::ChannelValue& transparency = record.channels[Record::TRANSPARENCY];
  // Tested first, so a factor of 0.85 gives glass even with a textured diffuse; exactly 0.8 does
  // not.
  if (transparency.kind == Record::kColor && transparency.factor > kGlassTransparency) return "GlassDisplay";
  if (!IsTextured(record, Record::DIFFUSE)) return "LitColor";
  // Ambient wins over emission: with both textured, the emission texture is not attached.
  if (IsTextured(record, Record::AMBIENT)) return "UnlitTexture";
  if (IsTextured(record, Record::EMISSION)) return "LitTextureLightmap";
  return "LitTexture";
}

std::string MaterialFactory::TextureName(const std::string& file) {
  if (file.size() < 3) return file + "pvr";
  // "wood.tga" has 8 characters; the first 5, "wood.", are kept, giving "wood.pvr".
  return file.substr(0, file.size() - 3) + "pvr";
}

std::shared_ptr<NQ::MaterialInstance> MaterialFactory::CreateMaterialInstance(const Record& record,
                                                                              const std::string& /*symbol*/) {
  const std::string kind = SelectKind(record);
  const auto found = m_materials.find(kind);
  // An absent kind and one stored as null end alike, so callers must expect a null instance.
  if (found == m_materials.end() || found->second == nullptr) {
    LOG_WARNING("Material kind %s is not defined in %s", kind.c_str(), kMaterialList);
    return nullptr;
  }
  std::shared_ptr<NQ::MaterialInstance> instance = found->second->CreateInstance("MaterialFactory" + kind);
  const auto attach = [&](Record::Channel channel) {
    instance->GetTextures().push_back(
        NQ::TextureManager::GetInstance().GetTexture(TextureName(record.channels[channel].texture), true));
  };
  if (kind == "UnlitTexture") {
    attach(Record::AMBIENT);
  } else if (kind == "LitTextureLightmap") {
    // Textures are told apart by their order in the list, so the diffuse must be attached before
    // the light map.
    attach(Record::DIFFUSE);
    attach(Record::EMISSION);
  } else if (kind == "LitTexture") {
    attach(Record::DIFFUSE);
  }
  return instance;
}
