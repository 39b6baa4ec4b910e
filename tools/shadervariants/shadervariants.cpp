// Writes the fragment shader of every variant of the render schemes file:
//   shadervariants <resource folder> <output folder>
// Each render's fragment shader is written once, as a template in
// "shaders/DVR/templates/<fshader>.fs" of the resource folder; variant V
// of the render becomes "shaders/DVR/<fshader><V's defines text>.fs" in the
// output folder: the template with one "#define" per word of V's defines
// text (the render's defaultDefines and the defines of each option on in V,
// joined by "-"). The variants are the
// engine's own list (EnumerateVariants), so every file the engine opens
// exists. Exits 1 when a template is missing or a file cannot be written.
#include <cstdio>
#include <sstream>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "foundation/voxels/renderschemes/schemedocument.h"
#include "foundation/voxels/renderschemes/variantenumeration.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/shadersource.h"

namespace fs = boost::filesystem;

namespace {

std::string ReadText(const fs::path& file) {
  const NQ::FileHandle handle = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  return handle.Valid() ? ReadFileToString(handle) : std::string();
}

bool WriteText(const fs::path& file, const std::string& text) {
  NQ::FileHandle out(new NQ::DiskFile(file, NQ::IFile::FILE_WRITE), file);
  return out.Valid() && out.Write(text.data(), text.size());
}

// The macros of a variant: the words of its defines text between the "-".
std::string DefineList(const VariantLeaf& leaf) {
  std::string list;
  std::istringstream words(leaf.defines);
  for (std::string word; std::getline(words, word, '-');)
    if (!word.empty()) list += (list.empty() ? "" : ";") + word;
  return list;
}

bool WriteRender(const SchemeRender& render, const std::vector<RenderOption>& globals, const fs::path& resources,
                 const fs::path& output) {
  const fs::path templateFile = resources / "shaders/DVR/templates" / (render.GetFragmentShader() + ".fs");
  const std::string source = ReadText(templateFile);
  if (source.empty()) {
    std::fprintf(stderr, "shadervariants: no template %s\n", templateFile.c_str());
    return false;
  }
  std::vector<RenderOption> candidates = render.GetOptions();
  candidates.insert(candidates.end(), globals.begin(), globals.end());
  bool ok = true;
  for (const VariantLeaf& leaf : EnumerateVariants(render.GetDefaultDefines(), candidates, render.GetRules())) {
    const fs::path file = output / "shaders/DVR" / (render.GetFragmentShader() + leaf.defines + ".fs");
    const std::string text = NQ::ComposeShaderSource(source, NQ::ParseShaderDefines(DefineList(leaf))).text;
    if (!WriteText(file, text)) {
      std::fprintf(stderr, "shadervariants: cannot write %s\n", file.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <resource folder> <output folder>\n", argv[0]);
    return 2;
  }
  const fs::path resources = argv[1];
  const fs::path output = argv[2];
  SchemeDocument document;
  if (!ReadSchemeDocument(ReadText(resources / "shaders/RenderSchemes.xml"), document)) return 1;
  fs::remove_all(output);
  fs::create_directories(output / "shaders/DVR");
  bool ok = true;
  for (const SchemeRender& render : document.renders) ok = WriteRender(render, document.globalOptions, resources, output) && ok;
  return ok ? 0 : 1;
}
