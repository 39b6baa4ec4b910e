#include "nqframework/nqgui/nqguiloader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/guiactorregistry.h"
#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guidoublescrubbingslider.h"
#include "nqframework/nqgui/guidraggablewindow.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guimultiscrubbingslider.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindownodrag.h"
#include "nqframework/nqgui/guiscrubbingslider.h"
#include "nqframework/nqgui/guiseekbar.h"
#include "nqframework/nqgui/guitimeline.h"
#include "nqframework/nqgui/guitrianglemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace {

constexpr const char* kColorVariablesFile = "_ColorVariables.xml";
constexpr float kInverse255 = 1.0f / 255.0f;

// What the loader builds for a `class` attribute.
enum class ElementKind {
  Plain,  // no class, or one the files do not define: no quad
  Label,
  Static,
  Button,
  DraggableWindow,
  CheckBox,
  Draggable,
  Histogram,
  Slider,
  ScrubbingSlider,
  SeekBar,
  DoubleSlider,
  DoubleScrubbingSlider,
  MultiSlider,
  MultiScrubbingSlider,
  ScrollWindow,
  ScrollWindowNoDrag,
  Timeline,
  RadioButton,   // takes its name but never an actor
  TriangleMesh,  // draws no quad
};

struct ElementClass {
  const char* name;
  ElementKind kind;
};

constexpr ElementClass kElementClasses[] = {
    {"Label", ElementKind::Label},
    {"Static", ElementKind::Static},
    {"Button", ElementKind::Button},
    {"DraggableWindow", ElementKind::DraggableWindow},
    {"Slider", ElementKind::Slider},
    {"ScrubbingSlider", ElementKind::ScrubbingSlider},
    {"Timeline", ElementKind::Timeline},
    {"DoubleSlider", ElementKind::DoubleSlider},
    {"DoubleScrubbingSlider", ElementKind::DoubleScrubbingSlider},
    {"MultiSlider", ElementKind::MultiSlider},
    {"MultiScrubbingSlider", ElementKind::MultiScrubbingSlider},
    {"CheckBox", ElementKind::CheckBox},
    {"RadioButton", ElementKind::RadioButton},
    {"ScrollWindow", ElementKind::ScrollWindow},
    {"ScrollWindowNoDrag", ElementKind::ScrollWindowNoDrag},
    {"Draggable", ElementKind::Draggable},
    {"Histogram", ElementKind::Histogram},
    {"SeekBar", ElementKind::SeekBar},
    {"TriangleMesh", ElementKind::TriangleMesh},
};

ElementKind KindOfClass(const std::string& name) {
  for (const ElementClass& entry : kElementClasses)
    if (name == entry.name) return entry.kind;
  return ElementKind::Plain;
}

bool AppliesProxy(ElementKind kind) {
  return kind != ElementKind::Plain && kind != ElementKind::Label && kind != ElementKind::TriangleMesh;
}

struct AnchorPrefix {
  const char* prefix;
  int32_t kind;
};

constexpr AnchorPrefix kAnchorPrefixes[] = {
    {"left.", kAnchorLeft},         {"cleft.", kAnchorCentreLeft},     {"right.", kAnchorRight},
    {"cright.", kAnchorCentreRight}, {"top.", kAnchorTop},              {"ctop.", kAnchorCentreTop},
    {"bottom.", kAnchorBottom},     {"cbottom.", kAnchorCentreBottom}, {"height.", kAnchorHeight},
    {"width.", kAnchorWidth},       {"constAspect.", kAnchorConstAspect},
};

GUIAnchor ParseAnchor(const pugi::xml_attribute& attribute) {
  const std::string_view name = attribute.name();
  GUIAnchor anchor;
  anchor.value = attribute.as_float();
  for (const AnchorPrefix& entry : kAnchorPrefixes) {
    const std::string_view prefix = entry.prefix;
    if (name.substr(0, prefix.size()) != prefix) continue;
    anchor.kind = entry.kind;
    const std::string_view unit = name.substr(prefix.size());
    if (unit == "rel") anchor.unit = kUnitPercent;
    if (unit == "pt") anchor.unit = kUnitPoints;
    break;
  }
  return anchor;
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A decimal integer's low 8 bits; text that is no number reads as 0.
int LowByte(const std::string& text) {
  return static_cast<int>(static_cast<uint8_t>(std::strtol(text.c_str(), nullptr, 10)));
}

// Exactly `count` comma-separated integers, each cut to its low 8 bits.
std::optional<std::vector<int>> ByteList(const std::string& text, size_t count) {
  const std::vector<std::string> parts = SplitAtCommas(text);
  if (parts.size() != count) return std::nullopt;
  std::vector<int> values;
  for (const std::string& part : parts) values.push_back(LowByte(part));
  return values;
}

// A palette component: a decimal number after trimming; empty when the
// text holds none or it is out of range.
std::optional<float> PaletteComponent(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE) return std::nullopt;
  return value * kInverse255;
}

std::optional<glm::vec4> PaletteColour(const std::string& text) {
  const std::vector<std::string> parts = SplitAtCommas(text);
  if (parts.size() < 4) return std::nullopt;
  glm::vec4 colour;
  for (int i = 0; i < 4; ++i) {
    const std::optional<float> component = PaletteComponent(parts[static_cast<size_t>(i)]);
    if (!component) return std::nullopt;
    colour[i] = *component;
  }
  return colour;
}

std::string Attribute(const pugi::xml_node& node, const char* name) { return node.attribute(name).as_string(); }

// Label alignment words and their flags.
int AlignmentFlag(const std::string& word) {
  static const std::pair<const char*, int> kWords[] = {{"TOP", Label::kTop},     {"BOTTOM", Label::kBottom},
                                                       {"VCENTER", Label::kVCentre}, {"LEFT", Label::kLeft},
                                                       {"RIGHT", Label::kRight}, {"HCENTER", Label::kHCentre}};
  for (const auto& [name, flag] : kWords)
    if (word == name) return flag;
  return 0;
}

void ConfigureLabel(Label& label, const pugi::xml_node& node) {
  label.SetText(Attribute(node, "text"));
  const pugi::xml_attribute font = node.attribute("font");
  label.SetFontIndex(font ? TextEngine::GetInstance().GetFontIndex(font.as_string()) : -1);
  const int first = AlignmentFlag(Attribute(node, "align0"));
  label.SetFlags((first != 0 ? first : Label::kRight | Label::kBottom) | AlignmentFlag(Attribute(node, "align1")));
}

// Range and step of a single-value or multi slider; a seek bar keeps its
// own.
template <class T>
std::unique_ptr<T> MakeSlider(const pugi::xml_node& node) {
  auto slider = std::make_unique<T>();
  slider->SetRange(node.attribute("min").as_float(0.0f), node.attribute("max").as_float(0.0f));
  slider->SetIncrement(node.attribute("increment").as_float(-1.0f));
  return slider;
}

// Range and the four thumb steps; each step is -1 (the default) when absent.
template <class T>
std::unique_ptr<T> MakeDoubleSlider(const pugi::xml_node& node) {
  auto slider = std::make_unique<T>();
  slider->SetRange(node.attribute("min").as_float(0.0f), node.attribute("max").as_float(0.0f));
  slider->SetMinIncrement(node.attribute("minIncrement").as_float(-1.0f));
  slider->SetMinDecrement(node.attribute("minDecrement").as_float(-1.0f));
  slider->SetMaxIncrement(node.attribute("maxIncrement").as_float(-1.0f));
  slider->SetMaxDecrement(node.attribute("maxDecrement").as_float(-1.0f));
  return slider;
}

// The content's length in points and the axis; a direction other than
// "horizontal" keeps the vertical axis.
template <class T>
std::unique_ptr<T> MakeScrollWindow(const pugi::xml_node& node) {
  auto window = std::make_unique<T>();
  window->SetInternalLength(node.attribute("internalLengthPt").as_float(0.0f));
  if (Attribute(node, "direction") == "horizontal") window->SetHorizontal();
  return window;
}

std::unique_ptr<GUIElement> MakeElement(ElementKind kind, const pugi::xml_node& node) {
  switch (kind) {
    case ElementKind::Label: {
      auto label = std::make_unique<Label>();
      ConfigureLabel(*label, node);
      return label;
    }
    case ElementKind::Button:
      return std::make_unique<Button>();
    case ElementKind::DraggableWindow:
      return std::make_unique<DraggableWindow>();
    case ElementKind::CheckBox:
      return std::make_unique<CheckBox>();
    case ElementKind::Draggable:
      return std::make_unique<Draggable>();
    case ElementKind::Histogram:
      return std::make_unique<Histogram>();
    case ElementKind::Slider:
      return MakeSlider<Slider>(node);
    case ElementKind::ScrubbingSlider:
      return MakeSlider<ScrubbingSlider>(node);
    case ElementKind::SeekBar:
      return std::make_unique<SeekBar>();
    case ElementKind::DoubleSlider:
      return MakeDoubleSlider<DoubleSlider>(node);
    case ElementKind::DoubleScrubbingSlider:
      return MakeDoubleSlider<DoubleScrubbingSlider>(node);
    case ElementKind::MultiSlider:
      return MakeSlider<MultiSlider>(node);
    case ElementKind::MultiScrubbingSlider:
      return MakeSlider<MultiScrubbingSlider>(node);
    case ElementKind::ScrollWindow:
      return MakeScrollWindow<ScrollWindow>(node);
    case ElementKind::ScrollWindowNoDrag:
      return MakeScrollWindow<ScrollWindowNoDrag>(node);
    case ElementKind::Timeline:
      return std::make_unique<Timeline>();
    case ElementKind::RadioButton:
      return std::make_unique<RadioButton>();
    case ElementKind::TriangleMesh:
      return std::make_unique<TriangleMesh>();
    default:
      return std::make_unique<GUIElement>();
  }
}

// A timeline's base width is its first width anchor (never set without
// one) and its duration the attribute "seconds" (10 when absent); the
// ticks take the colour of its proxy.
void ConfigureTimeline(Timeline& timeline, const pugi::xml_node& node) {
  for (const GUIAnchor& anchor : timeline.GetAnchors()) {
    if (anchor.kind != kAnchorWidth) continue;
    timeline.SetBaseWidth(anchor.value);
    break;
  }
  timeline.SetDuration(static_cast<int>(node.attribute("seconds").as_float(10.0f) * 1000.0f));
}

// Action and argument of the widgets that report them; a Draggable's
// argument stays empty.
void SetActionAndArgument(GUIElement& element, ElementKind kind, const pugi::xml_node& node) {
  auto* widget = dynamic_cast<GUIWidget*>(&element);
  if (widget == nullptr) return;
  widget->SetAction(Attribute(node, "action"));
  if (kind != ElementKind::Draggable) widget->SetArgument(Attribute(node, "argument"));
}

// The program named by a proxy's `shader`: name.fs and name.vs.
NQ::MaterialInstancePtr MakeMaterial(const std::string& elementName, const std::string& shader) {
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetShader(shader + ".fs", shader + ".vs", "");
  NQ::MaterialPtr material = NQ::MaterialLibrary::GetInstance().CreateMaterial(elementName, program);
  return material->CreateInstance(elementName);
}

void AddTextures(NQ::MaterialInstance& material, const pugi::xml_node& proxy) {
  for (const char* name : {"texture0", "texture1", "texture2", "texture3"}) {
    const std::string path = Attribute(proxy, name);
    if (!path.empty()) material.GetTextures().push_back(NQ::TextureManager::GetInstance().GetTexture(path, false));
  }
}

void ApplyColourAndUV(NQ::RenderProxy& proxy, const std::string& colourText, const pugi::xml_node& node) {
  if (const auto colour = ByteList(colourText, 4)) {
    proxy.SetColor(glm::vec4((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]) * kInverse255);
  }
  if (const auto offset = ByteList(node.attribute("uv0").as_string("0,0"), 2)) {
    proxy.SetUV0(glm::vec2((*offset)[0], (*offset)[1]));
  }
  if (const auto scale = ByteList(node.attribute("uvt").as_string("1,1"), 2)) {
    proxy.SetUVT(glm::vec2((*scale)[0], (*scale)[1]));
  }
}

}  // namespace

GUILoader& GUILoader::GetInstance() {
  static GUILoader loader;
  return loader;
}

void GUILoader::SetRootPath(const std::string& folder) {
  m_rootPath = folder;
  LoadColorVariables();
}

void GUILoader::LoadColorVariables() {
  m_colors.clear();
  m_colorTexts.clear();
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(m_rootPath + kColorVariablesFile, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) return;
  ParseColorVariables(ReadFileToString(file));
}

void GUILoader::ParseColorVariables(std::string_view document) {
  m_colors.clear();
  m_colorTexts.clear();
  pugi::xml_document xml;
  xml.load_buffer(document.data(), document.size());
  // The first child is read whatever its name, then its `color` siblings.
  const pugi::xml_node first = xml.first_child().first_child();
  for (pugi::xml_node entry = first; entry; entry = entry.next_sibling("color")) {
    const std::string name = Attribute(entry, "name");
    const std::string text = Attribute(entry, "value");
    const std::optional<glm::vec4> colour = PaletteColour(text);
    if (!colour) {
      LOG_WARNING("Color variable %s has the value \"%s\", not four numbers; it is skipped.", name.c_str(),
                  text.c_str());
      continue;
    }
    m_colors[name] = *colour;
    m_colorTexts[name] = text;
  }
}

glm::vec4 GUILoader::GetColorVariable(const std::string& name) const {
  const auto found = m_colors.find(name);
  if (found != m_colors.end()) return found->second;
  LOG_ERROR("%s", ("Unknown color variable " + name + " requested.").c_str());
  return glm::vec4(0.0f);
}

std::unique_ptr<GUIElement> GUILoader::LoadDOC(const std::string& file) {
  Log(0, "GUILoader::LoadDOC Reading GUI xml file: %s", file.c_str());
  Log(0, "Reading SchemeFile: %s", file.c_str());
  const NQ::FileHandle handle =
      NQ::FileSystem::OpenFile(m_rootPath + file, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!handle.Valid()) {
    LOG_ERROR("Missing file: %s", file.c_str());
    return nullptr;
  }
  return ParseDocument(ReadFileToString(handle));
}

std::unique_ptr<GUIElement> GUILoader::ParseDocument(std::string_view document) {
  pugi::xml_document xml;
  // Whatever a damaged document parses into is searched for `body`.
  xml.load_buffer(document.data(), document.size());
  const pugi::xml_node body = xml.first_child().child("body");
  if (!body) {
    LOG_ERROR("No root node in document!");
    return nullptr;
  }
  std::unique_ptr<GUIElement> root = ParseElement(body);
  root->AddAnchor(kAnchorTop, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorBottom, kUnitAbsolute, 0.0f);
  return root;
}

std::string GUILoader::ColourText(const std::string& text) const {
  if (text.empty() || text[0] != '$') return text;
  const std::string name = text.substr(1);
  const auto found = m_colorTexts.find(name);
  if (found != m_colorTexts.end()) return found->second;
  LOG_ERROR("%s", ("Unknown color variable " + name + " found while parsing GUI XML.").c_str());
  return name;
}

NQ::RenderProxy GUILoader::ParseProxy(const pugi::xml_node& node, const std::string& elementName) const {
  NQ::RenderProxy proxy;
  auto mesh = std::make_shared<NQ::GeneratedMesh>();
  mesh->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  proxy.SetMesh(std::move(mesh));
  NQ::MaterialInstancePtr material = MakeMaterial(elementName, Attribute(node, "shader"));
  AddTextures(*material, node);
  proxy.SetMaterial(std::move(material));
  if (!Attribute(node, "radius").empty()) proxy.SetRadius(node.attribute("radius").as_float());
  ApplyColourAndUV(proxy, ColourText(Attribute(node, "color")), node);
  return proxy;
}

std::unique_ptr<GUIElement> GUILoader::ParseElement(const pugi::xml_node& node) { return ParseElementAt(node, 0); }

std::unique_ptr<GUIElement> GUILoader::ParseElementAt(const pugi::xml_node& node, int depth) {
  const std::string name = Attribute(node, "name");
  const ElementKind kind = KindOfClass(Attribute(node, "class"));
  std::unique_ptr<GUIElement> element = MakeElement(kind, node);

  const pugi::xml_attribute actorName = node.attribute("actor");
  std::unique_ptr<GUIActor> actor;
  if (actorName && kind != ElementKind::RadioButton) actor = GUIActorRegistry::GetInstance().Create(actorName.as_string());
  element->SetNameAndActor(name, std::move(actor));

  // Elements that draw no quad build none: their proxy would never be used.
  const pugi::xml_node proxy = node.child("proxy");
  if (proxy && AppliesProxy(kind)) element->SetRenderProxy(ParseProxy(proxy, name));
  SetActionAndArgument(*element, kind, node);
  if (kind == ElementKind::CheckBox) static_cast<CheckBox&>(*element).SetChecked(node.attribute("checked").as_bool());

  for (const pugi::xml_attribute& attribute : node.child("position").attributes()) {
    const GUIAnchor anchor = ParseAnchor(attribute);
    element->AddAnchor(anchor.kind, anchor.unit, anchor.value);
  }
  if (kind == ElementKind::Timeline) ConfigureTimeline(static_cast<Timeline&>(*element), node);
  const pugi::xml_node firstChild = node.child("element");
  if (firstChild && depth == kMaxDepth) {
    // Laying out and drawing recurse per level: a file nested this deep is
    // damaged or hostile, and its deeper levels would exhaust the stack.
    LOG_ERROR("GUI element %s nests deeper than %d levels; its children are dropped.", name.c_str(), kMaxDepth);
    return element;
  }
  for (const pugi::xml_node& child : node.children("element")) element->AddChild(ParseElementAt(child, depth + 1));
  return element;
}
