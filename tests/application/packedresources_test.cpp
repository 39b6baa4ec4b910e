// Every resource the engine opens by name is in the data archive the build
// packs: the sources are read at test time for string literals, and the
// packed XML definitions and menus for attribute values, ending in the
// extensions the archive loaders read, and each name is looked up in data.nq
// under the folders the loaders prefix. A name the sources build from parts
// is expanded from the table of its parts; a literal that names a file of the
// user's folders or of a peer, not of the archive, is in the table of those.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "support/sourcetext.h"

namespace {

const char* const kResourceExtensions[] = {".pvr", ".xml", ".vs", ".fs", ".cs", ".gs", ".obj", ".glb",
                                           ".bdae", ".json", ".png", ".ttf", ".wav", ".gram"};

// The folders the shader, texture, GUI and typeface loaders put before a
// name, and the archive's root for names given whole.
const char* const kLoaderFolders[] = {"", "shaders/", "Textures/", "Menus/", "fonts/"};

// Names built at run time: the pattern the code formats and the numbers it
// formats it with.
struct NumberedName {
  const char* pattern;
  int first;
  int last;
};
const NumberedName kNumberedNames[] = {
    {"ColorMap_%d.pvr", 1, 16},  // the built-in colour maps
    {"skybox_%d.pvr", 0, 0},     // the default sky box; other ids show none
};

// Literals with a resource's extension that name files of the user's
// folders, of projects, of peers or of a host, which the archive never holds.
const std::set<std::string> kNotFromTheArchive = {
    "_proofread.json", "_supplementalImage.png", "_thumbnailForUpload.png", "_vqcThumbnail.png", "config.xml",
    "config.refused.xml", "exerciseLibrary.json", "indices.json", "metrics.json", "narrationLibrary.json",
    "overlayed.wav", "presentationLibrary.json", "ProjectLibrary.json", "questionLibrary.json",
    "supplementalLibrary.json", "temp_config.xml", "token.json", "Transcription.json", "transferFunctionPresets.json",
    "TVImage.png", "VelquorLibrary.json", "VelquorProjectsLibrary.json", "voiceExercise.wav", "zarr.json",
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsResourceName(const std::string& literal) {
  if (literal.empty() || literal.find_first_of(" \\:*?<>|") != std::string::npos) return false;
  for (const char* extension : kResourceExtensions)
    if (EndsWith(literal, extension) && literal.size() > std::string(extension).size()) return true;
  return false;
}

// The double-quoted values of XML text: a menu or a definition names the
// textures and programs its loader opens in its attributes.
std::vector<std::string> AttributeValues(const std::string& text) {
  std::vector<std::string> values;
  for (size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    values.push_back(text.substr(open + 1, close - open - 1));
    open = close;
  }
  return values;
}

// Adds the resource names of the files under `folder` with `extension`, as
// `quoted` finds them, each with the first file that holds it.
void AddResourceNames(const boost::filesystem::path& folder, const std::string& extension,
                      std::vector<std::string> (*quoted)(const std::string&),
                      std::map<std::string, std::string>& names) {
  for (const auto& entry : boost::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension().string() != extension) continue;
    for (const std::string& literal : quoted(SourceText::Read(entry.path())))
      if (IsResourceName(literal))
        names.emplace(literal, boost::filesystem::relative(entry.path(), folder.parent_path()).string());
  }
}

// Each resource name the sources and the packed definitions hold; read once
// for the suite.
std::map<std::string, std::string> ReadResourceNames() {
  const boost::filesystem::path sources = boost::filesystem::path(VELQUOR_TESTS_SOURCE_DIR) / ".." / "sources";
  std::map<std::string, std::string> names;
  AddResourceNames(sources, ".cpp", SourceText::StringLiterals, names);
  AddResourceNames(sources, ".h", SourceText::StringLiterals, names);
  AddResourceNames(VELQUOR_TEST_RESOURCES, ".xml", AttributeValues, names);
  return names;
}

const std::map<std::string, std::string>& ResourceNamesOfTheSources() {
  static const std::map<std::string, std::string> names = ReadResourceNames();
  return names;
}

std::string Formatted(const char* pattern, int number) {
  std::string name = pattern;
  name.replace(name.find("%d"), 2, std::to_string(number));
  return name;
}

class PackedResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    const NQ::FileHandle file =
        NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    ASSERT_TRUE(file.Valid());
    archive_ = std::make_unique<NQ::ZipReader>(file, ConfigManager::GetDataArchivePassword().c_str());
    ASSERT_TRUE(archive_->IsValid());
  }

  bool Packed(const std::string& name) const {
    for (const char* folder : kLoaderFolders)
      if (archive_->FileExists(std::string(folder) + name)) return true;
    return false;
  }

  std::unique_ptr<NQ::ZipReader> archive_;
};

TEST(ResourceNameScanTest, FindsLiteralsOutsideCommentsWithTheirEscapes) {
  const std::string text =
      "// \"commented.pvr\"\n"
      "/* \"blocked.xml\" */ const char* a = \"kept.pvr\"; char q = '\"';\n"
      "auto b = \"with \\\"quote\\\".fs\"; auto c = \"Menus/Item.xml\";";
  const std::vector<std::string> literals = SourceText::StringLiterals(text);
  EXPECT_EQ(literals, (std::vector<std::string>{"kept.pvr", "with \"quote\".fs", "Menus/Item.xml"}));
  EXPECT_TRUE(IsResourceName("Menus/Item.xml"));
  EXPECT_FALSE(IsResourceName("with \"quote\".fs")) << "a message, not a file name";
  EXPECT_FALSE(IsResourceName(".xml")) << "an extension alone";
  EXPECT_FALSE(IsResourceName("C:\\data\\x.pvr"));
  EXPECT_EQ(AttributeValues("<e texture=\"a.pvr\" text=\"don't\"/>"), (std::vector<std::string>{"a.pvr", "don't"}));
}

TEST_F(PackedResourcesTest, EveryNameTheSourcesOpenIsInTheArchive) {
  const std::map<std::string, std::string>& names = ResourceNamesOfTheSources();
  ASSERT_TRUE(names.count("warningIconRed.pvr")) << "the scan reads the sources";
  for (const auto& [name, source] : names) {
    if (kNotFromTheArchive.count(name) || name.find("%d") != std::string::npos) continue;
    EXPECT_TRUE(Packed(name)) << name << " (named in " << source << ") is not in data.nq";
  }
}

TEST_F(PackedResourcesTest, EveryNameBuiltFromPartsIsInTheArchive) {
  const std::map<std::string, std::string>& names = ResourceNamesOfTheSources();
  for (const NumberedName& numbered : kNumberedNames) {
    EXPECT_TRUE(names.count(numbered.pattern)) << numbered.pattern << " is no longer built by the sources";
    for (int number = numbered.first; number <= numbered.last; ++number)
      EXPECT_TRUE(Packed(Formatted(numbered.pattern, number))) << Formatted(numbered.pattern, number);
  }
  for (const auto& [name, source] : names) {
    if (name.find("%d") == std::string::npos) continue;
    EXPECT_TRUE(std::any_of(std::begin(kNumberedNames), std::end(kNumberedNames),
                            [&](const NumberedName& numbered) { return name == numbered.pattern; }))
        << name << " (built in " << source << ") has no table of its parts here";
  }
}

// The table of names outside the archive stays true: a name that is packed
// after all, or that no source names any more, leaves it.
TEST_F(PackedResourcesTest, TheNamesKeptOutOfTheArchiveAreNamedAndNotPacked) {
  const std::map<std::string, std::string>& names = ResourceNamesOfTheSources();
  for (const std::string& name : kNotFromTheArchive) {
    EXPECT_TRUE(names.count(name)) << name << " is no longer named by the sources";
    EXPECT_FALSE(Packed(name)) << name << " is packed after all";
  }
}

}  // namespace
