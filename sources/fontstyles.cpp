/*
 * Turns the font XML into calls on a receiver. Load reads the text and passes it to Parse, which
 * hands over the typefaces in one Init call and then the styles one by one, in document order.
 * LoadIntoTextEngine runs the same path with a receiver that forwards to the text engine
 * singleton.
 */
#include "fontstyles.h"

#include <pugixml.hpp>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {

// "fonts/" and the element's value; empty when the element is missing.
std::string FontPath(const pugi::xml_node& typeface, const char* style) {
  const pugi::xml_node element = typeface.child(style);
  if (!element) return {};
  // An element without a value attribute still gives "fonts/", because as_string falls back to an
  // empty string.
  return std::string("fonts/") + element.attribute("value").as_string();
}

// A missing element or attribute reads as 0: pugixml passes null handles through child and
// attribute, and as_int defaults to 0.
int StyleValue(const pugi::xml_node& style, const char* name) {
  return style.child(name).attribute("value").as_int();
}

// Hands the file to the process-wide text engine.
class TextEngineReceiver : public FontStyleReceiver {
 public:
  void Init(const std::vector<TypefaceFiles>& typefaces) override { TextEngine::GetInstance().Init(typefaces); }
  void AddFontStyle(const std::string& name, int height, int stroke, int shadow) override {
    TextEngine::GetInstance().AddFontStyle(name, height, stroke, shadow);
  }
};

}  // namespace

void FontStyles::Parse(std::string_view document, FontStyleReceiver& receiver) {
  pugi::xml_document xml;
  // A document cut short may still hold a partial tree; it counts as none.
  const bool parsed = static_cast<bool>(xml.load_buffer(document.data(), document.size()));
  const pugi::xml_node typefaces = parsed ? xml.child("typefaces") : pugi::xml_node();
  // Looked up beside `typefaces` at the top level, not inside it. Without this element the handle
  // is null and the style loop runs zero times.
  const pugi::xml_node styles = xml.child("styles");
  if (!typefaces) {
    LOG_ERROR("No root node in document!");
    return;
  }
  std::vector<TypefaceFiles> records;
  for (const pugi::xml_node& typeface : typefaces.children("typeface")) {
    TypefaceFiles record;
    record.plain = FontPath(typeface, "styleNone");
    record.bold = FontPath(typeface, "styleBold");
    record.italic = FontPath(typeface, "styleItalic");
    record.boldItalic = FontPath(typeface, "styleBoldItalic");
    records.push_back(std::move(record));
  }
  // Init comes before the first AddFontStyle, so the receiver knows the typefaces when styles
  // arrive.
  receiver.Init(records);
  for (const pugi::xml_node& style : styles.children("style")) {
    receiver.AddFontStyle(style.attribute("name").as_string(), StyleValue(style, "height"),
                          StyleValue(style, "stroke"), StyleValue(style, "shadow"));
  }
}

void FontStyles::Load(FontStyleReceiver& receiver) {
  Log(0, "Reading Font File: %s", kPath);
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(kPath, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) {
    LOG_ERROR("Missing file: %s", kPath);
    return;
  }
  Parse(ReadFileToString(file), receiver);
}

void FontStyles::LoadIntoTextEngine() {
  // A local object is enough, since Load makes its calls on the receiver before it returns.
  TextEngineReceiver receiver;
  Load(receiver);
}
