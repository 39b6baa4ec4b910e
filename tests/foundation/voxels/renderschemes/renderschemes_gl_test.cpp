// A project's rendering state: the palette catalogue and palette choice,
// the current render, and the settings' JSON and database forms.
#include "foundation/voxels/renderschemes/renderschemes.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <json/value.h>
#include <png.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstring>
#include <optional>
#include <regex>
#include <set>

#include "configsettings/configmanager.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "misc/filehelpers/sha256.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqtexture/pvrfile.h"
#include "projectfileio/dbaccessor.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

// Runs RenderSchemes against real textures, shader files and a database, and checks which palette,
// render and slider values it ends up with. The base fixture mounts a temporary resource folder;
// tests then fill process-wide lists, palettes with LoadPaletteCatalogue and renders with
// AddRenders. A RenderSchemes takes its own renders from those lists when it is constructed, so
// they have to be filled first. A derived fixture adds the database for saving and loading. The
// last test does without the fixtures and reads the packed archive instead.
const char* kVertex = "#version 430\nin vec3 a_pos;\nvoid main() { gl_Position = vec4(a_pos, 1.0); }\n";
// Both uniforms feed the output colour because a GLSL compiler may drop a uniform that has no
// effect.
const char* kFragment =
    "#version 430\nuniform float u_brightness;\nuniform vec2 u_window;\nout vec4 o_color;\n"
    "void main() { o_color = vec4(u_brightness, u_window, 1.0); }\n";

// The pixels of built-in colour map n: maps 1 and 2 are the same picture.
std::string MapPixels(int number) {
  // The shade goes into the red byte: map 3 gives 30 and map 16 gives 160, so all values fit a
  // byte, and only maps 1 and 2 coincide.
  const int shade = number == 2 ? 1 : number;
  return testing_support::Pixels(4, static_cast<uint8_t>(shade * 10), 0, 0);
}

// These lists outlive a test. Without clearing them, the next test would start with palettes whose
// textures belong to a context that is gone, and with renders it did not add.
void ClearCatalogue() {
  GetPalettes().clear();
  GetOldPalettes().clear();
  GetPaletteRaster().clear();
  RenderSchemes::GetRenders().clear();
}

// TearDown runs before the members are destroyed, so the palettes are released while the context
// that owns them still exists.
class RenderSchemesGLTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs GL calls without a
    // context.
    ASSERT_TRUE(context_.Valid());
    ClearCatalogue();
    NQ::FileSystem::AddResourcesSearchPath(resources_.Path());
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    boost::filesystem::create_directories(resources_ / "Textures");
    boost::filesystem::create_directories(resources_ / "shaders/DVR");
    for (int number = 1; number <= 16; ++number) {
      testing_support::PVRLayout layout;
      // MapPixels supplies four pixels, so at a height of 4 the picture is one pixel wide.
      layout.height = 4;
      resources_.WriteFile("Textures/ColorMap_" + std::to_string(number) + ".pvr",
                           testing_support::PVRFile(layout, MapPixels(number)));
    }
    resources_.WriteFile("shaders/DVR/V.vs", kVertex);
    // One file for each combination of the suffixes CUT_PLANE, ROI and G, in that order: 2 * 2 * 2
    // = 8 names. Only render Zero has G, so the others need just the four names without it.
    for (const char* name : {"F", "F-G", "F-ROI", "F-ROI-G", "F-CUT_PLANE", "F-CUT_PLANE-G", "F-CUT_PLANE-ROI",
                             "F-CUT_PLANE-ROI-G"})
      resources_.WriteFile(std::string("shaders/DVR/") + name + ".fs", kFragment);
  }
  void TearDown() override { ClearCatalogue(); }

  // The folder is made on the first call, inside the redirected user folders, so a test that adds
  // no pictures of its own loads the catalogue without this step.
  boost::filesystem::path UserColourMaps() const {
    const boost::filesystem::path folder =
        NQ::FileSystem::GetAbsolutePath("VelquorColorMaps", NQ::Location::UserPictures);
    boost::filesystem::create_directories(folder);
    return folder;
  }

  // Renders 0 to 3, each with a float "Brightness" (u_brightness) and a vec2
  // "Window" (u_window); render 0 has the option G, every render the global
  // options ROI and CUT_PLANE.
  static void AddRenders() {
    for (const char* name : {"Zero", "One", "Two", "Three"}) {
      SchemeRender render(name, "F", "V", "");
      if (std::string(name) == "Zero") render.AddOption({"G", "", "", "G", "", ""});
      render.GetFloatVect().push_back({"Brightness", "u_brightness", 0.0f});
      render.GetVect2().push_back({"Window", "u_window", glm::vec2(0.0f, 1.0f)});
      render.Reload({{"ROI", "", "", "ROI", "", ""}, {"CUT_PLANE", "", "", "CUT_PLANE", "", ""}});
      // The list stores a copy, so the options, sliders and Reload have to come before this line;
      // later changes to the local render would be lost.
      RenderSchemes::GetRenders().push_back(render);
    }
  }

  // Members are destroyed in reverse order, so the mounts outlast the resource folder and the
  // context outlasts whatever the later members still do.
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::RedirectedUserFolders user_;
  testing_support::TempFolder resources_;
  testing_support::LogCapture log_;
};

TEST_F(RenderSchemesGLTest, IdenticalPicturesShareOneId) {
  // A PNG with the pixels of map 3 and one of its own.
  std::vector<uint8_t> rows;
  const std::string map3 = MapPixels(3);
  std::vector<std::vector<uint8_t>> sameRows;
  // Row y takes bytes 4y to 4y + 3, one RGBA pixel, so the PNG has exactly the four pixels of map
  // 3.
  for (int y = 0; y < 4; ++y) sameRows.push_back(std::vector<uint8_t>(map3.begin() + 4 * y, map3.begin() + 4 * y + 4));
  // The upper-case extension is deliberate: this file has to be picked up like the lower-case one.
  voxel_fixtures::WritePNG((UserColourMaps() / "same.PNG").string(), 1, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, sameRows);
  voxel_fixtures::WritePNG((UserColourMaps() / "own.png").string(), 2, 1, PNG_COLOR_TYPE_RGB, 8,
                           {{0, 255, 0, 0, 0, 255}});
  resources_.WriteFile("ignored.txt", "not a picture");
  LoadPaletteCatalogue();

  // Entries are keyed from 0, so map n sits at n - 1. All 16 numbers stay, although maps 1 and 2
  // lead to the same id.
  ASSERT_EQ(GetOldPalettes().size(), 16u);
  EXPECT_EQ(GetOldPalettes()[0], GetOldPalettes()[1]);
  // An id is the SHA-256 of the pixels in 64 lower-case hex digits, which is why equal pictures
  // from different file formats meet in one entry.
  EXPECT_TRUE(std::regex_match(GetOldPalettes()[0], std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(GetPalettes().size(), 16u) << "15 distinct maps and the PNG of its own";
  ASSERT_EQ(GetPaletteRaster().size(), 2u);
  EXPECT_EQ(GetPaletteRaster().count(GetOldPalettes()[2]), 1u) << "a PNG like map 3 adds its raster";
  // A PNG's raster becomes a column of 255 whatever the source size: here 1 x 4 and 2 x 1 both do.
  for (const auto& [id, raster] : GetPaletteRaster()) EXPECT_EQ(raster.GetSize(), glm::ivec3(1, 255, 1)) << id;
}

TEST_F(RenderSchemesGLTest, AMissingBuiltInMapIsLeftOut) {
  boost::filesystem::remove(resources_ / "Textures/ColorMap_16.pvr");
  LoadPaletteCatalogue();
  EXPECT_EQ(GetOldPalettes().size(), 15u);
  // Map 16 would have key 15. The key itself is absent, so no empty id is left behind for that
  // number.
  EXPECT_EQ(GetOldPalettes().count(15), 0u);
  EXPECT_TRUE(log_.Contains("ColorMap_16.pvr")) << log_.Text();
}

// Palette textures belong to the context they were made in: loading the
// catalogue in a later one (an engine started again) replaces them.
TEST_F(RenderSchemesGLTest, TheCatalogueLoadedInALaterContextHoldsTexturesOfThatContext) {
  voxel_fixtures::WritePNG((UserColourMaps() / "own.png").string(), 2, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 255, 0, 0, 0, 255}});
  LoadPaletteCatalogue();
  std::set<std::string> earlier;
  for (const auto& entry : GetPalettes()) earlier.insert(entry.first);
  // Creating this context makes it the current one, while the palettes loaded above still belong
  // to the fixture's context.
  testing_support::HiddenGLContext later;
  ASSERT_TRUE(later.Valid());
  LoadPaletteCatalogue();
  std::set<std::string> ids;
  for (const auto& [id, texture] : GetPalettes()) {
    ids.insert(id);
    EXPECT_TRUE(texture->IsOfCurrentContext()) << id;
  }
  // Ids are hashes of pixels and not of texture names, so a reload in another context has to give
  // the same set.
  EXPECT_EQ(ids, earlier);
  for (const auto& [number, id] : GetOldPalettes()) {
    const Raster pixels = ReadTexturePixels(GetPalettes().at(id));
    // Hashing what the texture really holds and comparing it with its key shows that the new
    // texture got the right picture, not merely that it exists.
    EXPECT_EQ(sha256(reinterpret_cast<const char*>(pixels.GetData()), pixels.GetLength()), id) << number;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The catalogue is loaded once per process, while an engine started again
// (each GL test suite) runs in a later context: a project's schemes made
// there must not bind or read the earlier context's texture names, which
// name nothing or another texture of another size now.
TEST_F(RenderSchemesGLTest, SchemesMadeInALaterContextHoldPalettesOfThatContext) {
  LoadPaletteCatalogue();
  std::set<std::string> earlierIds;
  for (const auto& entry : GetPalettes()) earlierIds.insert(entry.first);
  // Holding the pointer keeps this texture object alive after the catalogue replaces its entries,
  // so it can be tried in the wrong context.
  const NQ::TexturePtr earlier = GetPalettes().begin()->second;
  testing_support::HiddenGLContext later;
  ASSERT_TRUE(later.Valid());
  EXPECT_FALSE(ReadTexturePixels(earlier).Valid()) << "a texture of an earlier context is not read";
  EXPECT_TRUE(log_.Contains("earlier GL context")) << log_.Text();

  // LoadPaletteCatalogue is not called again here: constructing the schemes has to notice the
  // change of context and renew the palettes.
  RenderSchemes schemes;
  std::set<std::string> ids;
  for (const auto& [id, texture] : schemes.GetPaletteTextures()) {
    ids.insert(id);
    ASSERT_TRUE(texture->IsOfCurrentContext()) << id;
    const Raster pixels = ReadTexturePixels(texture);
    EXPECT_EQ(sha256(reinterpret_cast<const char*>(pixels.GetData()), pixels.GetLength()), id);
  }
  EXPECT_EQ(ids, earlierIds);
  // A bind or read of a name unknown to this context could raise a GL error, so the queue has to
  // be empty.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An engine that stops frees the palettes but keeps the render list, which
// is read once per process: what draws after it (a second engine, an
// off-screen render of a project) would otherwise find no palette at all
// and draw the grey map as black.
TEST_F(RenderSchemesGLTest, SchemesMadeAfterTheEngineFreedThePalettesGetThemBack) {
  LoadPaletteCatalogue();
  std::set<std::string> loaded;
  for (const auto& entry : GetPalettes()) loaded.insert(entry.first);
  ASSERT_FALSE(loaded.empty());
  // The first pass frees and rebuilds in the same context, the second in a new one. They reach the
  // empty catalogue by different routes and both must refill it.
  for (const bool laterContext : {false, true}) {
    RenderSchemes::Free();
    // Declared before the schemes, so the schemes are destroyed first in each pass, while their
    // context is still there.
    std::optional<testing_support::HiddenGLContext> later;
    if (laterContext) {
      ASSERT_TRUE(later.emplace().Valid());
    }
    RenderSchemes schemes;
    std::set<std::string> ids;
    for (const auto& [id, texture] : schemes.GetPaletteTextures()) {
      ids.insert(id);
      EXPECT_TRUE(texture->IsOfCurrentContext()) << id;
    }
    EXPECT_EQ(ids, loaded) << "later context " << laterContext;
    // The number is looked up after the schemes were made, so the table of built-in numbers must
    // have been refilled too.
    EXPECT_EQ(schemes.GetPaletteTextures().count(GetOldPalettes()[0]), 1u) << "the grey map is there to draw with";
  }
}

TEST_F(RenderSchemesGLTest, PalettesAreSelectedAndCycledInIdOrder) {
  voxel_fixtures::WritePNG((UserColourMaps() / "own.png").string(), 2, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 255, 0, 0, 0, 255}});
  LoadPaletteCatalogue();
  RenderSchemes schemes;
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "");
  // The map is ordered by id, so the first and last palettes are the lowest and highest hash, not
  // map 1 and map 16.
  const std::string first = GetPalettes().begin()->first;
  const std::string last = GetPalettes().rbegin()->first;

  schemes.SetCurrentPalette(last);
  // Stepping on from the last palette wraps to the first, and stepping back from there wraps to
  // the last.
  schemes.NextPalette();
  EXPECT_EQ(schemes.GetCurrentPaletteID(), first);
  schemes.PreviousePalette();
  EXPECT_EQ(schemes.GetCurrentPaletteID(), last);

  schemes.SetCurrentPalette(4);
  EXPECT_EQ(schemes.GetCurrentPaletteID(), GetOldPalettes()[4]);
  EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 4);
  EXPECT_FALSE(schemes.GetRaster().Valid()) << "a built-in palette has no raster";
  // Built-in numbers run from 0 to 15. One past the end and one below the start are both ignored,
  // and palette 4 stays current.
  schemes.SetCurrentPalette(16);
  schemes.SetCurrentPalette(-1);
  EXPECT_EQ(schemes.GetCurrentPaletteID(), GetOldPalettes()[4]);

  // The catalogue's rasters come from PNG files only, so the one entry here is own.png.
  const std::string png = std::prev(GetPaletteRaster().end())->first;
  schemes.SetCurrentPalette(png);
  EXPECT_EQ(schemes.GetRaster().GetSize(), glm::ivec3(1, 255, 1));
  // A palette without a built-in number reports 0, which is also the number of map 1. Use the text
  // id to tell the two apart.
  EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 0);

  // An unknown id is kept as given. It has no place in the order, so NextPalette cannot move on
  // from it, and GetCurrentPalette returns null, which callers have to expect.
  schemes.SetCurrentPalette(std::string("nothing"));
  schemes.NextPalette();
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "nothing");
  EXPECT_EQ(schemes.GetCurrentPalette(), nullptr);
}

TEST_F(RenderSchemesGLTest, AddPaletteKeepsOnlyTheLastAddedPalette) {
  RenderSchemes schemes;
  Raster red = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1, 2, 1));
  red.GetScanLinePtr(0)[0] = 255;
  red.GetScanLinePtr(1)[0] = 255;
  Raster blue = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 1, 1));
  // With four bytes a pixel, bytes 2 and 6 are the blue of pixels 0 and 1; alpha stays as
  // ConstructEmpty left it.
  blue.GetData()[2] = blue.GetData()[6] = 255;
  schemes.AddPalette("a", red);
  EXPECT_TRUE(schemes.HasPalette("a"));
  // Adding a second palette removes the first added one and makes the new one current.
  schemes.AddPalette("b", blue);
  EXPECT_FALSE(schemes.HasPalette("a"));
  ASSERT_TRUE(schemes.HasPalette("b"));
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "b");
  const Raster shown = ReadTexturePixels(schemes.GetCurrentPalette());
  ASSERT_EQ(shown.GetSize(), glm::ivec3(2, 1, 1));
  EXPECT_EQ(shown.GetData()[2], 255);
  EXPECT_EQ(shown.GetData()[0], 0);

  schemes.AddPalette("grey", Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 4, 1)));
  EXPECT_FALSE(schemes.HasPalette("grey")) << "a one-byte picture would be read past its end";
  // The refused picture changes nothing: the palette added before it is still current.
  EXPECT_EQ(schemes.GetCurrentPaletteID(), "b");
}

TEST_F(RenderSchemesGLTest, ActivatingARenderCarriesSettingsUnlessItKeepsItsOwn) {
  AddRenders();
  RenderSchemes schemes;
  // An unusual value, so that it is easy to see whether it was carried to another render.
  schemes.GetRender(0)->FindFloatSlider("Brightness")->value = -19.0f;
  schemes.GetRender(0)->EnableOption("G", true, true);
  // With true the target keeps its own values, hence the 0.0 that follows instead of -19.
  schemes.ActivateRender(2, true);
  EXPECT_FLOAT_EQ(schemes.GetCurrentRender()->FindFloatSlider("Brightness")->value, 0.0f);
  // Going back also needs true, or render 0 would take the 0.0 of render 2 and the -19 would be
  // gone before the next step.
  schemes.ActivateRender(0, true);
  schemes.ActivateRender(2);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 2);
  EXPECT_FLOAT_EQ(schemes.GetCurrentRender()->FindFloatSlider("Brightness")->value, -19.0f);
  // There are four renders, 0 to 3, so 7 is ignored and render 2 stays current.
  schemes.ActivateRender(7);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 2);
  // From 2 the steps lead to 3 and round to 0; the decrease then goes from 0 back to 3.
  schemes.IncreaseCurrentRender();
  schemes.IncreaseCurrentRender();
  EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
  schemes.DecreaseCurrentRender();
  EXPECT_EQ(schemes.GetCurrentRenderID(), 3);
  EXPECT_EQ(RenderSchemes::GetRenders()[0].FindFloatSlider("Brightness")->value, 0.0f) << "a project has its own copy";
}

TEST_F(RenderSchemesGLTest, RenderIndicesAreChecked) {
  // Constructed while the render list is still empty, so there is no current render and the
  // getters return null instead of indexing.
  RenderSchemes empty;
  EXPECT_EQ(empty.GetCurrentRender(), nullptr);
  EXPECT_EQ(empty.GetSliceRender(), nullptr);
  AddRenders();
  RenderSchemes schemes;
  EXPECT_EQ(schemes.GetRender(4), nullptr);
  EXPECT_EQ(schemes.GetRender(-1), nullptr);
  EXPECT_EQ(schemes.GetSliceRender()->GetName(), "Three");
  // One past the last index: the current render stays 0 and the log names the refused number.
  schemes.SetCurrentRenderID(4);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
  schemes.SetCurrentRenderID(3);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 3);
  EXPECT_TRUE(log_.Contains("No render 4")) << log_.Text();
}

// A database in a temporary folder, experiment "default".
class ShaderSettingsTest : public RenderSchemesGLTest {
 protected:
  void SetUp() override {
    // The base has to go first: it clears the lists that the next two calls fill and mounts the
    // folder they read from.
    RenderSchemesGLTest::SetUp();
    AddRenders();
    LoadPaletteCatalogue();
    database_ = ProjectIO::DBAccessor::Create(project_ / "p.vqg");
    ASSERT_TRUE(database_.IsOpen());
  }
  // A missing key fails the test and names itself, but the test goes on, so callers check the size
  // before they copy from the bytes.
  std::string Bytes(const std::string& key) {
    std::string bytes;
    EXPECT_TRUE(database_.Get(key, bytes)) << key;
    return bytes;
  }

  // The folder is declared before the database, so the database is destroyed before the folder
  // that holds its file.
  testing_support::TempFolder project_;
  ProjectIO::DBAccessor database_;
};

TEST_F(ShaderSettingsTest, SavedKeysHaveTheirStoredForms) {
  RenderSchemes schemes;
  schemes.ActivateRender(1, true);
  schemes.GetTransferFunction()->SetPoints({{0.25f, glm::vec3(1.0f, 0.5f, 0.0f)}}, {{0.5f, 0.75f}});
  schemes.GetRender(0)->EnableOption("G", true, true);
  schemes.GetRender(0)->EnableOption("ROI", true, true);
  schemes.GetRender(0)->EnableOption("CUT_PLANE", true, true);
  schemes.GetRender(0)->FindFloatSlider("Brightness")->value = 1.0f / 3.0f;
  // Preset 0 writes its keys without a number, preset 3 appends 3 to them, and a negative preset
  // writes nothing.
  schemes.SaveShaderSettings(database_, 0);
  schemes.SaveShaderSettings(database_, 3);
  schemes.SaveShaderSettings(database_, -2);

  EXPECT_EQ(database_.GetString("default::activeRenderer"), "One");
  EXPECT_EQ(database_.GetString("default::activeRenderer3"), "One");
  std::string unused;
  EXPECT_FALSE(database_.Get("default::activeRenderer-2", unused));
  const std::string colours = Bytes("default::transferFunctionColors");
  // A 4-byte count comes first, then four floats for the one point: position, red, green, blue.
  // That makes point[2] the green of 0.5.
  ASSERT_EQ(colours.size(), 4u + 16u);
  int32_t count = 0;
  float point[4] = {};
  std::memcpy(&count, colours.data(), 4);
  std::memcpy(point, colours.data() + 4, 16);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(point[0], 0.25f);
  EXPECT_EQ(point[2], 0.5f);
  // An opacity point is two floats, position and opacity, so one point takes 8 bytes after the
  // count.
  EXPECT_EQ(Bytes("default::transferFunctionOpacity").size(), 4u + 8u);
  // Three options are on, but only G is stored, each name being followed by a space. ROI and
  // CUT_PLANE are left out of the database.
  EXPECT_EQ(database_.GetString("default::renders::Zero::enabledOptions"), "G ");
  EXPECT_EQ(database_.GetString("default::renders3::Zero::enabledOptions"), "G ");
  // The database keeps five decimals, the JSON document below six, so a third reads 0.33333 here
  // and 0.333333 there.
  EXPECT_EQ(database_.GetString("default::renders::Zero::u_brightness"), "0.33333");
  EXPECT_EQ(database_.GetString("default::renders::Zero::u_window"), "0.00000 1.00000");
  EXPECT_EQ(database_.GetString("default::paletteHash"), "");

  const Json::Value document = schemes.Serialize();
  EXPECT_EQ(document["ActiveRenderer"].asString(), "One");
  EXPECT_EQ(document["Renders"]["Zero"]["EnabledOptions"].size(), 3u) << "the document lists all options";
  EXPECT_EQ(document["Renders"]["Zero"]["Sliders"]["u_brightness"].asString(), "0.333333");
}

TEST_F(ShaderSettingsTest, ARoundTripRestoresEveryUniformOptionAndPalette) {
  RenderSchemes saved;
  for (int i = 0; i < saved.GetRenderCount(); ++i) {
    // Every render gets different values, from 0.1 up to 0.4, so a mix-up between renders cannot
    // go unnoticed.
    saved.GetRender(i)->FindFloatSlider("Brightness")->value = 0.1f * static_cast<float>(i + 1);
    saved.GetRender(i)->GetVec2Slider("Window")->value = glm::vec2(0.2f, 0.3f + 0.1f * static_cast<float>(i));
  }
  saved.GetRender(1)->EnableOption("ROI", true, true);
  saved.ActivateRender(3, true);
  saved.SetCurrentPalette(GetOldPalettes()[5]);
  saved.GetTransferFunction()->SetPoints({{0.5f, glm::vec3(0.0f, 1.0f, 0.0f)}}, {{0.1f, 0.2f}});
  saved.SaveShaderSettings(database_, 1);

  RenderSchemes loaded;
  // Both options are switched on before loading because only then can the test see which of them
  // the load turns off.
  loaded.GetRender(0)->EnableOption("G", true, true);
  loaded.GetRender(2)->EnableOption("CUT_PLANE", true, true);
  loaded.LoadShaderSettings(database_, 1);
  for (int i = 0; i < saved.GetRenderCount(); ++i)
    EXPECT_EQ(loaded.GetRender(i)->ToMap(), saved.GetRender(i)->ToMap()) << i;
  EXPECT_FALSE(loaded.GetRender(0)->IsOptionEnabled("G")) << "an option absent from the stored list ends off";
  EXPECT_FALSE(loaded.GetRender(1)->IsOptionEnabled("ROI")) << "ROI is never restored";
  EXPECT_TRUE(loaded.GetRender(2)->IsOptionEnabled("CUT_PLANE")) << "nor switched off: it belongs to the session";
  EXPECT_EQ(loaded.GetCurrentRenderID(), 3);
  EXPECT_EQ(loaded.GetCurrentPaletteID(), GetOldPalettes()[5]);
  // Map 6 comes from a PVR file with no catalogue raster, so the size is that of the texture, 1 x
  // 4, and not the 1 x 255 of a PNG.
  EXPECT_EQ(loaded.GetRaster().GetSize(), glm::ivec3(1, 4, 1)) << "read back from the palette's texture";
  EXPECT_EQ(loaded.GetTransferFunction()->GetColorPoints(), saved.GetTransferFunction()->GetColorPoints());
  EXPECT_EQ(loaded.GetTransferFunction()->GetOpacityPoints(), saved.GetTransferFunction()->GetOpacityPoints());

  RenderSchemes preset0;
  // Everything above was saved as preset 1, so preset 0 finds nothing stored and keeps render 0.
  preset0.LoadShaderSettings(database_, 0);
  EXPECT_EQ(preset0.GetCurrentRenderID(), 0) << "preset 0 has keys of its own";
}

TEST_F(ShaderSettingsTest, AStoredHashWinsOverALegacyIndex) {
  const int32_t three = 3;
  // The old form is a raw 4-byte integer holding the built-in number, so 3 means map 4.
  database_.Put("default::palette", std::string(reinterpret_cast<const char*>(&three), 4));
  RenderSchemes legacy;
  legacy.LoadShaderSettings(database_);
  EXPECT_EQ(legacy.GetCurrentPaletteID(), GetOldPalettes()[3]);

  database_.PutRecord("default::paletteHash", GetOldPalettes()[7]);
  RenderSchemes both;
  both.LoadShaderSettings(database_);
  EXPECT_EQ(both.GetCurrentPaletteID(), GetOldPalettes()[7]);

  const int32_t transfer = -2;
  database_.Put("default::palette", std::string(reinterpret_cast<const char*>(&transfer), 4));
  // An empty hash counts as none stored, so the integer decides again, and -2 selects the transfer
  // function.
  database_.PutRecord("default::paletteHash", std::string());
  RenderSchemes transferFunction;
  transferFunction.LoadShaderSettings(database_);
  EXPECT_EQ(transferFunction.GetCurrentPaletteID(), "transfer");
}

TEST_F(ShaderSettingsTest, ABadValueIsSkippedAndTheRestStillLoads) {
  database_.PutRecord("default::renders::Zero::u_brightness", std::string("bright"));
  database_.PutRecord("default::renders::Zero::u_window", std::string("0.25 0.5"));
  // The text is a valid number but exceeds the largest float, about 3.4e38, so it is skipped like
  // unreadable text and the slider keeps 0.0.
  database_.PutRecord("default::renders::One::u_brightness", std::string("1e99"));
  database_.PutRecord("default::renders::Two::u_brightness", std::string("0.5"));
  // The count says five points, which would need 4 + 5 * 16 = 84 bytes, but only the count is
  // there. The explicit length keeps the zero bytes, at which a plain literal would end.
  database_.Put("default::transferFunctionColors", std::string("\x05\0\0\0", 4));
  database_.PutRecord("default::activeRenderer", std::string("Two"));
  RenderSchemes schemes;
  schemes.LoadShaderSettings(database_);
  EXPECT_FLOAT_EQ(schemes.GetRender(0)->FindFloatSlider("Brightness")->value, 0.0f);
  // The window loads although the brightness of the same render was bad: values are skipped one by
  // one, not render by render.
  EXPECT_EQ(schemes.GetRender(0)->GetVec2Slider("Window")->value, glm::vec2(0.25f, 0.5f));
  EXPECT_FLOAT_EQ(schemes.GetRender(1)->FindFloatSlider("Brightness")->value, 0.0f);
  // Render 2 is made current by the same load and still shows its own stored 0.5.
  EXPECT_FLOAT_EQ(schemes.GetRender(2)->FindFloatSlider("Brightness")->value, 0.5f);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 2);
  EXPECT_TRUE(schemes.GetTransferFunction()->GetColorPoints().empty());
  EXPECT_TRUE(log_.Contains("\"bright\"")) << log_.Text();
  EXPECT_TRUE(log_.Contains("transferFunctionColors")) << log_.Text();
}

TEST_F(ShaderSettingsTest, DeserializeTakesTextAndIgnoresMembersOfTheWrongType) {
  RenderSchemes source;
  source.GetRender(0)->FindFloatSlider("Brightness")->value = 0.5f;
  // This is the value render 2 would show if it kept its own, so the check for 0.5 below tells the
  // two outcomes apart.
  source.GetRender(2)->FindFloatSlider("Brightness")->value = -19.0f;
  source.GetRender(0)->EnableOption("G", true, true);
  source.ActivateRender(2, true);
  source.SetCurrentPalette(GetOldPalettes()[9]);
  Json::Value document = source.Serialize();

  RenderSchemes target;
  // The whole document arrives as one JSON string, so Deserialize has to parse the text before it
  // can read any member.
  target.Deserialize(Json::Value(document.toStyledString()));
  EXPECT_EQ(target.GetCurrentRenderID(), 2);
  EXPECT_FLOAT_EQ(target.GetCurrentRender()->FindFloatSlider("Brightness")->value, 0.5f)
      << "the new current render takes the restored values of the render current before";
  EXPECT_TRUE(target.GetRender(0)->IsOptionEnabled("G"));
  EXPECT_EQ(target.GetCurrentPaletteID(), GetOldPalettes()[9]);

  document["Palette"] = "12";
  target.Deserialize(document);
  EXPECT_EQ(target.GetCurrentPaletteID(), GetOldPalettes()[12]) << "a short text is a built-in index";
  // A number is not accepted in place of a string, even one that would be a valid index: palette
  // 12 stays current and the log says why.
  document["Palette"] = 5;
  document["Renders"] = "nothing";
  target.Deserialize(document);
  EXPECT_EQ(target.GetCurrentPaletteID(), GetOldPalettes()[12]);
  // Text that is neither an index nor a known id is taken as the id itself.
  document["Palette"] = "red";
  target.Deserialize(document);
  EXPECT_EQ(target.GetCurrentPaletteID(), "red");
  // Broken text and a document that is not an object must both come back without an exception.
  target.Deserialize(Json::Value("{ not json"));
  target.Deserialize(Json::Value(Json::arrayValue));
  EXPECT_TRUE(log_.Contains("\"Palette\" is not a string")) << log_.Text();

  document["Palette"] = "transfer";
  // The word survives a round trip as it is, though no catalogue entry has that id.
  target.Deserialize(document);
  EXPECT_EQ(target.Serialize()["Palette"].asString(), "transfer");
}

// The shipped scheme file from the packed archive: every variant builds.
TEST(ShippedRenderSchemesTest, EveryVariantOfTheShippedFileLinks) {
  testing_support::RestoredMounts mounts;
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  // No fixture clears the lists for this test, so it does so itself, here and at the end while its
  // context still exists.
  ClearCatalogue();
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(VELQUOR_TEST_DATA_ARCHIVE, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  auto archive = std::make_shared<NQ::ZipReader>(file, ConfigManager::GetDataArchivePassword().c_str());
  ASSERT_TRUE(archive->IsValid());
  NQ::FileSystem::AddArchive(archive);
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  // Redirected before the scheme file is opened, so the colour maps of whoever runs the test
  // cannot add to the 16 palettes expected below.
  testing_support::RedirectedUserFolders user;
  testing_support::LogCapture log;

  const auto start = std::chrono::steady_clock::now();
  RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The time is printed for information only; no limit is checked, since it depends on the
  // machine.
  std::printf("Reading the scheme file and compiling its variants took %.2f s\n", seconds);

  const std::vector<SchemeRender>& renders = RenderSchemes::GetRenders();
  // This has to stop the test, because the loop below uses index 3 without checking it.
  ASSERT_GE(renders.size(), 4u);
  size_t variants = 0;
  for (const SchemeRender& render : renders) {
    for (const SchemeRender::Variant& variant : render.GetVariants()) {
      // A failure here does not end the loop, so one run names every fragment file that fails to
      // link.
      EXPECT_TRUE(variant.shader->IsLinked()) << variant.fragmentFile;
      ++variants;
    }
  }
  std::printf("%zu variants\n", variants);
  for (int index : {0, 1, 3}) {
    const auto& options = renders[index].GetOptions();
    EXPECT_TRUE(std::any_of(options.begin(), options.end(), [](const RenderOption& o) { return o.name == "COLORRGB"; }))
        << index;
  }
  EXPECT_EQ(GetOldPalettes().size(), 16u);
  EXPECT_EQ(GetPalettes().size(), 16u) << "the built-in maps differ";
  EXPECT_FALSE(log.Contains("Missing")) << log.Text();
  ClearCatalogue();
}

}  // namespace
