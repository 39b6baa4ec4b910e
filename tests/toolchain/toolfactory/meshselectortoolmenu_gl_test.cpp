// The surface tool's wrist menu and the surface review tool's readout and
// menu in a running application over a grey-cube project: the tag rows in
// map order with their numbers and places, "opacities", the tag opacity
// precedence, the slider drag that hides everything else and what its
// release restores and stores, the other hand's refresh, the readout's
// "ERASER MODE" in red, and the review start that waits for loading
// meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "presentations/preview.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/aheadview.h"
#include "support/applicationgltest.h"
#include "support/cubemesh.h"
#include "support/icosphere.h"
#include "support/pythonoutput.h"
#include "support/readoutpixels.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory/meshreviewtoolmenuhandler.h"
#include "toolchain/toolfactory/meshreviewtoolscene.h"
#include "toolchain/toolfactory/meshselectortoolmenuhandler.h"
#include "toolchain/toolfactory/meshselectortoollogic.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using SelectorMenu = MeshSelectorToolMenuHandler;

// Fixture that runs the application with a headset rig and the surface tool equipped, and drives
// the tool's menu handler directly. Tests that look at rows load the menu first through
// LoadWithTags; the others work on the tool's logic component alone. The review tool's fixture
// below builds on this one.
class MeshSelectorToolMenuGLTest : public testing_support::ApplicationGLTest {
 protected:
  // The order matters: the rig needs the running application, the cube project is started through
  // the rig, and the tool is equipped once the project is there.
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal assertion in the base only leaves the base's own SetUp, so the failure has to be
    // asked for here before app_ is used.
    if (HasFatalFailure()) return;
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "menu");
    tool_ = app_.GetToolchain()->EquipTool("MeshSelectorTool");
    ASSERT_TRUE(tool_);
    handler_ = dynamic_cast<SelectorMenu*>(tool_->GetMenuHandler());
    ASSERT_NE(handler_, nullptr);
  }
  // The menu and the rig go before the base tears the application down, since the rig was built on
  // the application's core and toolchain.
  void TearDown() override {
    menu_.reset();
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  MeshManager& Manager() const { return *project_->GetMeshManager(); }
  // Hands the handler the same kind of event a menu control sends, with no pointer or press
  // involved. Slider values are percentages (30 means an opacity of 0.3), and inProgress set to
  // true means the slider is still being held.
  void Act(const char* action, const std::string& argument, float value = 0.0f, bool inProgress = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.inProgress = inProgress;
    handler_->OnEvent(event);
  }
  // Dereferences the lookup directly, so menu_ has to be loaded and must contain the scroll
  // window.
  GUIElement& List() const { return *menu_->FindChild("mesh_tags_scrollwindow"); }
  // A label that is not found gives a readable marker instead of a null, so the failed comparison
  // names the missing label.
  static std::string Text(GUIElement* item, const std::string& name) {
    const auto* const label = dynamic_cast<Label*>(item->FindChild(name));
    return label != nullptr ? label->GetText() : "<missing " + name + ">";
  }
  // Finds a row by its displayed tag text, so the all-surfaces row is found by its marked-up
  // caption. Gives null when no row matches, and callers dereference the result.
  GUIElement* Row(const std::string& tag) const {
    for (size_t i = 0; i < List().GetChildCount(); ++i)
      if (Text(List().GetChild(i), "tag_name") == tag) return List().GetChild(i);
    return nullptr;
  }
  // Sets the opacities, as fractions from 0 to 1, before the menu is loaded, so the rows are built
  // from them. A second call replaces the earlier menu.
  void LoadWithTags(const std::map<std::string, float>& tags, float global) {
    Manager().SetTagOpacities(tags);
    Manager().SetGlobalOpacity(global);
    menu_ = handler_->LoadMenu();
    ASSERT_TRUE(menu_);
  }
  // Reads the opacity saved in the project's database. The default of -1 lies outside the range of
  // opacities and so means that nothing was stored. Both sides of a comparison go through
  // to_string, which rounds them to six decimals alike.
  std::string Stored(const std::string& tag) const {
    return std::to_string(Manager().GetDB().GetExperimentValue("tagOpacities::" + tag, -1.0f));
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  // Borrowed from the running application, as handler_ is from tool_; tool_ keeps the equipped
  // tool alive while handler_ is in use.
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  SelectorMenu* handler_ = nullptr;
  std::unique_ptr<GUIElement> menu_;
};

// The selected surface's label lies flat beside the controller and reads
// as it was rendered seen from above the controller with its forward (-z)
// up the picture: a marked label (its left fifth and its top quarter
// light) shows every texel where the upright label has it, not turned
// round or mirrored.
TEST_F(MeshSelectorToolMenuGLTest, TheSelectedSurfacesLabelReadsUprightSeenFromAboveTheController) {
  const std::shared_ptr<SurfaceMesh> bone = testing_support::MakeCubeMesh("bone", glm::vec3(4.0f), 2.0f);
  project_->GetMeshSetPtr()->AddMesh(bone);
  Manager().SelectMesh(bone);
  constexpr int kWidth = 200;
  constexpr int kHeight = 100;
  Raster marked = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(kWidth, kHeight, 1));
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = marked.GetScanLinePtr(y);  // bottom row first
    for (int x = 0; x < kWidth; ++x) {
      // Light where x is below 40 or y is at least 75: (39, 0) and (40, 75) are light, (40, 74) is
      // dark. The pattern differs between left and right and between top and bottom, so a mirrored
      // or half-turned label cannot match it.
      const uint8_t level = x < kWidth / 5 || y >= kHeight * 3 / 4 ? 255 : 0;
      std::fill_n(row + x * 4, 3, level);
      // Alpha is written apart from the three colour channels, so the dark texels are opaque black
      // and not holes.
      row[x * 4 + 3] = 255;
    }
  }
  NQ::TexturePtr label = NQ::Texture::Create();
  label->Bind(0);
  Preview::UploadRaster(marked);
  label->Unbind();
  Manager().SetSurfaceLabelTexture(label);
  Manager().SetSurfaceLabelSize({kWidth, kHeight});
  GeometryRenderer& renderer = *app_.GetCore()->GetGeometryRenderer();
  renderer.Clear(false);
  rig_->Frame(0.0f);

  auto* const logic = tool_->GetComponent<MeshSelectorToolLogic>();
  // The pose is read after the frame has run, so the expected place is worked out from the
  // controller as that frame left it.
  const glm::mat4 pose = logic->GetControllerWorldMatrix(tool_->GetController());
  // The first three columns of the pose are the controller's axes; normalising them takes out any
  // scale, so the distances below are in world units.
  const glm::vec3 x = glm::normalize(glm::vec3(pose[0]));
  const glm::vec3 y = glm::normalize(glm::vec3(pose[1]));
  const glm::vec3 z = glm::normalize(glm::vec3(pose[2]));
  // The compared points are lifted by 0.001 along the controller's up axis, just clear of the
  // panel's own plane.
  const glm::vec3 centre = MeshSelectorToolLogic::PanelCentre(pose, kWidth) + 0.001f * y;
  // The panel scale turns the pixel count into half an extent: the label is 2 * 200 * kPanelScale
  // wide and 2 * 100 * kPanelScale deep.
  const glm::vec3 halfWidth = static_cast<float>(kWidth) * MeshSelectorToolLogic::kPanelScale * x;
  const glm::vec3 halfHeight = static_cast<float>(kHeight) * MeshSelectorToolLogic::kPanelScale * z;
  testing_support::AheadView view(128, 40.0f);
  // The view stands 0.12 above the label and looks straight down at it, with the controller's
  // forward direction up the picture.
  view.Aim(centre + 0.12f * y, -y, -z);
  view.Begin();
  renderer.Draw(view.Camera(), glm::mat4(1.0f));
  const testing_support::GLPixels picture = view.End();
  // The label's lower left corner is its left end's edge nearer the user.
  const testing_support::TexelMatch match =
      testing_support::MatchTexels(view, picture, testing_support::GLPixels::OfTexture(label->GetId(), kWidth, kHeight),
                                   centre - halfWidth + halfHeight, 2.0f * halfWidth, -2.0f * halfHeight, 8);
  // Asks for a fair number of light texels, so a picture in which the label does not show cannot
  // pass on its dark part alone.
  EXPECT_GT(match.bright, 50);
  // Allows under a twentieth of the checked texels to differ. The comparison is strict, so a run
  // that checked nothing fails too, as 0 is not below 0.
  EXPECT_LT(match.mismatched, match.checked / 20) << match.mismatched << " of " << match.checked;
}

TEST_F(MeshSelectorToolMenuGLTest, TagRowsFollowTheMapOrderWithTheirNumbersAndPlaces) {
  // The tags are given as b, a, but std::map holds them sorted by key, and that is the order the
  // rows are expected in.
  LoadWithTags({{"b", 0.25f}, {"a", 0.5f}}, 0.75f);
  ASSERT_EQ(List().GetChildCount(), 3u);
  // What one row should show. The number counts the row among all the rows, the all-surfaces row
  // included: with two tags the list has three rows, so "a" at index 1 reads (1/3) and "b" reads
  // (2/3).
  struct Row {
    const char* name;
    const char* number;
    const char* value;
    float top;
  };
  const std::vector<Row> rows = {{"<b>All Surfaces</b>", "", "75%", 0.0f}, {"a", "(1/3)", "50%", 165.0f},
                                 {"b", "(2/3)", "25%", 330.0f}};
  for (size_t i = 0; i < rows.size(); ++i) {
    GUIElement* const item = List().GetChild(i);
    EXPECT_EQ(item->GetName(), "item_root");
    EXPECT_EQ(Text(item, "tag_name"), rows[i].name) << i;
    EXPECT_EQ(Text(item, "tag_number"), rows[i].number) << i;
    // The value label's name ends in the row's tag, which lets the handler's updates be checked
    // tag by tag.
    EXPECT_EQ(Text(item, "opacity_value_" + std::string(rows[i].name)), rows[i].value) << i;
    // Stays at -1 if the row has no top anchor, which matches none of the expected places. Row i
    // should lie at i * 165.
    float top = -1.0f;
    for (const GUIAnchor& anchor : item->GetAnchors())
      if (anchor.kind == kAnchorTop) top = anchor.value;
    EXPECT_EQ(top, rows[i].top) << i;
  }
  // The scrolled length has to cover the rows exactly, 3 * 165 = 495. The cast is to a reference,
  // so a list of another type throws instead of giving null.
  EXPECT_EQ(dynamic_cast<ScrollWindow&>(List()).GetInternalLength(), 3.0f * 165.0f);
  // Rebuilding replaces the rows.
  Act("wrist_selection_action", "");
  // Rows added to the old ones instead of replacing them would make six.
  EXPECT_EQ(List().GetChildCount(), 3u);
}

TEST_F(MeshSelectorToolMenuGLTest, OpacitiesSetsEverythingToZeroOnlyForAPlainZero) {
  // The argument is compared as text and not as a number: "00" is numerically zero but still gives
  // full opacity, as does "x".
  for (const auto& [argument, expected] : std::vector<std::pair<std::string, float>>{{"0", 0.0f}, {"00", 1.0f}, {"1", 1.0f}, {"0", 0.0f}, {"x", 1.0f}}) {
    // Starts each case from values that are neither 0 nor 1, so an action that changed nothing
    // would be noticed.
    LoadWithTags({{"a", 0.4f}, {"b", 0.6f}}, 0.5f);
    Act("opacities", argument);
    EXPECT_EQ(Manager().GetGlobalOpacity(), expected) << argument;
    for (const auto& [tag, opacity] : Manager().GetTagOpacities()) EXPECT_EQ(opacity, expected) << argument << " " << tag;
    EXPECT_EQ(Text(Row("a"), "opacity_value_a"), expected == 0.0f ? "0%" : "100%") << argument;
  }
}

TEST_F(MeshSelectorToolMenuGLTest, PrecedenceChoosesTheHighestOrLowestTagOpacity) {
  LoadWithTags({{"dim", 0.2f}, {"bright", 0.7f}}, 0.5f);
  auto mesh = testing_support::MakeCubeMesh("cell", glm::vec3(4.0f), 2.0f);
  // The surface carries both tags, so its opacity depends on which of the two takes precedence:
  // 0.7 for the highest, 0.2 for the lowest.
  mesh->tagNames = {"dim", "bright"};
  struct Case {
    const char* argument;
    float opacity;
  };
  // Only "0" chooses the lowest. "7" comes right after it, so its 0.7 shows that the highest was
  // chosen again and not left over. Text that is no number also ends at the highest.
  for (const Case& c : std::vector<Case>{{"1", 0.7f}, {"0", 0.2f}, {"7", 0.7f}, {"oops", 0.7f}}) {
    Act("opacity_precedence", c.argument);
    EXPECT_FLOAT_EQ(Manager().GetMeshOpacity(mesh), c.opacity) << c.argument;
  }
  EXPECT_TRUE(log_.Contains("not a number"));
}

TEST_F(MeshSelectorToolMenuGLTest, DraggingATagSliderHidesTheRestAndTheReleaseRestoresAndStores) {
  LoadWithTags({{"a", 0.4f}, {"b", 0.6f}}, 0.5f);
  VirtualDisplay& display = *app_.GetCore()->GetVirtualDisplay();
  std::vector<bool> before;
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) {
    // Shows every third view and hides the others, so the release has to bring back a mixed state
    // and not simply show everything. The state is then read back from the display, which makes
    // the expectation what the display really held.
    display.SetViewVisible(view, view % 3 == 0);
    before.push_back(display.IsViewVisible(view));
  }
  // Both marks are cleared first, so a mark seen after the release was set by this drag.
  Manager().SetMenuRefreshFlags({false, false});
  // The slider is still held at 30%: the row's own label follows at once, while the database is
  // left alone until the release.
  Act("mesh_tag_opacity", "a", 30.0f, true);
  EXPECT_TRUE(Row("a")->IsVisible());
  EXPECT_FALSE(Row("b")->IsVisible());
  EXPECT_FALSE(Row("<b>All Surfaces</b>")->IsVisible());
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view)
    EXPECT_EQ(display.IsViewVisible(view), view == VirtualDisplay::kRightToolMenu ? before[view] : false) << view;
  EXPECT_EQ(Stored("a"), std::to_string(-1.0f)) << "nothing stored while dragging";
  EXPECT_EQ(Text(Row("a"), "opacity_value_a"), "30%");
  // The release carries its own value, and that one is stored: 35% becomes 0.35, not the 0.3 last
  // seen during the drag.
  Act("mesh_tag_opacity", "a", 35.0f, false);
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) EXPECT_EQ(display.IsViewVisible(view), before[view]) << view;
  EXPECT_TRUE(Row("b")->IsVisible());
  EXPECT_EQ(Stored("a"), std::to_string(0.35f));
  EXPECT_EQ(Manager().GetMenuRefreshFlags(), std::make_pair(false, true)) << "the right hand marks the left";
  // The all-surfaces slider sets the global opacity and stores no tag.
  Act("mesh_tag_opacity", SelectorMenu::kAllSurfaces, 80.0f, false);
  EXPECT_FLOAT_EQ(Manager().GetGlobalOpacity(), 0.8f);
  EXPECT_EQ(Stored(SelectorMenu::kAllSurfaces), std::to_string(-1.0f));
}

TEST_F(MeshSelectorToolMenuGLTest, ResetMeshesShowsTheHiddenSurfacesAtTheNextDrawnFrame) {
  auto* const logic = tool_->GetComponent<MeshSelectorToolLogic>();
  ASSERT_NE(logic, nullptr);
  const std::shared_ptr<SurfaceMesh> bone = testing_support::MakeCubeMesh("bone", glm::vec3(4.0f), 2.0f);
  project_->GetMeshSetPtr()->AddMesh(bone);
  // HideSelection works on the selected surface, so the selection has to come first.
  Manager().SelectMesh(bone);
  logic->HideSelection();
  ASSERT_FALSE(bone->IsVisible());
  logic->ShowAllMeshes();
  EXPECT_FALSE(bone->IsVisible()) << "shown by the drawing, not by the menu action";
  // An update and a draw together make up the frame that carries out the request left by
  // ShowAllMeshes.
  app_.Update(0.016f);
  app_.DrawAll();
  EXPECT_TRUE(bone->IsVisible());
  // The request lasts one frame: a surface hidden after it stays hidden.
  bone->SetVisible(false);
  app_.Update(0.016f);
  app_.DrawAll();
  EXPECT_FALSE(bone->IsVisible());
}

// VTK (python3-vtk9) rasterises the same OBJ on the same sample grid (the
// surface's box cut into `dims` steps, sampled from its low corner) and
// prints how many samples lie inside.
constexpr const char* kStencilCountScript =
    "import sys, vtk\n"
    "low, step, dims = [float(w) for w in sys.argv[2:5]], [float(w) for w in sys.argv[5:8]], int(sys.argv[8])\n"
    "reader = vtk.vtkOBJReader()\n"
    "reader.SetFileName(sys.argv[1])\n"
    "stencil = vtk.vtkPolyDataToImageStencil()\n"
    "stencil.SetInputConnection(reader.GetOutputPort())\n"
    "stencil.SetOutputOrigin(*low)\n"
    "stencil.SetOutputSpacing(*step)\n"
    "stencil.SetOutputWholeExtent(0, dims - 1, 0, dims - 1, 0, dims - 1)\n"
    "image = vtk.vtkImageStencilToImage()\n"
    "image.SetInputConnection(stencil.GetOutputPort())\n"
    "image.SetInsideValue(1)\n"
    "image.SetOutsideValue(0)\n"
    "image.SetOutputScalarTypeToUnsignedChar()\n"
    "image.Update()\n"
    "scalars = image.GetOutput().GetPointData().GetScalars()\n"
    "print(sum(int(scalars.GetValue(i)) for i in range(scalars.GetNumberOfTuples())))\n";

TEST_F(MeshSelectorToolMenuGLTest, AMaskFromASphereHoldsTheVoxelsVtkFindsInside) {
  constexpr int kDims = 40;
  constexpr float kRadius = 3.0f;
  std::vector<glm::vec3> unit;
  std::vector<std::array<int32_t, 3>> triangles;
  testing_support::MakeIcosphere(unit, triangles, 4);
  // The bounds start inside out, so the first point replaces both of them.
  glm::vec3 low(1e9f), high(-1e9f);
  const std::string obj = (folder_.Path() / "sphere.obj").string();
  {
    // The stream lives in its own block, so the file is flushed and closed before the import opens
    // it.
    std::ofstream out(obj);
    // Nine significant digits bring a float back exactly, so the importer and VTK read the same
    // vertices.
    out.precision(9);
    for (const glm::vec3& v : unit) {
      const glm::vec3 point = glm::vec3(4.0f) + kRadius * v;
      low = glm::min(low, point);
      high = glm::max(high, point);
      out << "v " << point.x << ' ' << point.y << ' ' << point.z << '\n';
    }
    // OBJ counts vertices from one, the triangle list from zero.
    for (const auto& [a, b, c] : triangles) out << "f " << a + 1 << ' ' << b + 1 << ' ' << c + 1 << '\n';
  }
  ASSERT_TRUE(Manager().ImportMeshFilesSync({obj}));
  // What the host does once an import has finished: the project reads its
  // stored meshes again.
  project_->ReinjectDB();
  MeshSet& set = *project_->GetMeshSetPtr();
  // The import only stores the mesh; loading it goes on while the application is updated, so the
  // test keeps stepping until it appears or 20 seconds have passed.
  ASSERT_TRUE(testing_support::StepUntil([&] { app_.Update(0.016f); }, [&] { return set.GetMeshes().size() == 1; },
                                         std::chrono::seconds(20), "the imported sphere loading"));
  const std::shared_ptr<DenseVoxelRenderer> renderer = project_->GetDVR().lock();
  ASSERT_TRUE(renderer);
  // Forty samples across the sphere's box: a radius of twenty mask voxels.
  renderer->GetMaskEdit().SetMaskVolumeSize(glm::ivec3(kDims));
  ROIManager& roi = *project_->GetROIManager();
  // Read before the fill, so the count below looks for the ID that was current when the mask was
  // requested.
  const uint16_t id = roi.GetMaskID();
  Manager().SelectMesh(set.GetMeshes().front());
  tool_->GetComponent<MeshSelectorToolLogic>()->CreateMaskFromSelection();
  // The fill runs as a task and is not finished when the call returns. Checking this first keeps
  // the wait below from ending before the fill has begun.
  ASSERT_TRUE(roi.GetHasRunningTasks());
  ASSERT_TRUE(testing_support::StepUntil([&] { app_.Update(0.016f); }, [&] { return !roi.GetHasRunningTasks(); },
                                         std::chrono::seconds(60), "the mask fill ending"));
  const Raster& mask = renderer->GetMaskRaster();
  ASSERT_EQ(mask.GetSize(), glm::ivec3(kDims));
  int64_t inside = 0;
  // Mask voxels are 16-bit IDs, so the byte pointer of each scan line is reread as uint16_t. Each
  // comparison adds 0 or 1 to the count.
  for (int z = 0; z < kDims; ++z)
    for (int y = 0; y < kDims; ++y)
      for (int x = 0; x < kDims; ++x) inside += reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(y, z))[x] == id;
  // The sphere's box is about 6 wide, so a step is about 6 / 40 = 0.15. Samples start at the low
  // corner, and the last one lies a step short of the high corner.
  const glm::vec3 step = (high - low) / float(kDims);
  std::ostringstream arguments;
  arguments.precision(9);
  // The order is the one the script reads: the file, three numbers for the low corner, three for
  // the step, then the sample count.
  arguments << obj << ' ' << low.x << ' ' << low.y << ' ' << low.z << ' ' << step.x << ' ' << step.y << ' ' << step.z
            << ' ' << kDims;
  const std::string peer = testing_support::Python3Output(kStencilCountScript, arguments.str());
  ASSERT_FALSE(peer.empty()) << "python3-vtk9 did not answer";
  const double vtkInside = std::stod(peer);
  // The two counts may differ by 1%. A radius of 20 voxels holds about 4/3 * pi * 20^3 = 33510 of
  // them, so that is some 335 voxels, few beside those lying on the surface.
  EXPECT_NEAR(double(inside), vtkInside, 0.01 * vtkInside);
  const double volume = double(inside) * step.x * step.y * step.z;
  const double sphere = 4.0 / 3.0 * M_PI * kRadius * kRadius * kRadius;
  // A check that does not depend on VTK: the counted volume against the exact sphere, about 113.1,
  // to within 2%. This would catch a wrong grid that both counts share.
  EXPECT_NEAR(volume, sphere, 0.02 * sphere) << inside << " voxels";
  // Making a mask from a surface leaves the regions locked.
  EXPECT_TRUE(roi.GetLocked());
}

TEST_F(MeshSelectorToolMenuGLTest, AHandMarkedByTheOtherRefreshesItsValuesAtItsNextUpdate) {
  LoadWithTags({{"a", 0.4f}}, 0.5f);
  // Changes the opacity behind the menu's back, as the other hand's menu would, so the label is
  // out of date until a refresh.
  Manager().SetTagOpacity("a", 0.9f, false);
  // The first flag belongs to the right hand, whose handler this is, and the second to the left.
  // Marking the left must leave this label at 40%.
  Manager().SetMenuRefreshFlags({false, true});
  handler_->Update(0.0f);
  EXPECT_EQ(Text(Row("a"), "opacity_value_a"), "40%") << "not marked";
  Manager().SetMenuRefreshFlags({true, false});
  handler_->Update(0.0f);
  EXPECT_EQ(Text(Row("a"), "opacity_value_a"), "90%");
  // The refresh takes its mark away, so it happens once per mark.
  EXPECT_EQ(Manager().GetMenuRefreshFlags(), std::make_pair(false, false));
}

// Adds the surface review tool to the running application. tool_ still holds the surface tool,
// while review_ keeps the review tool alive for the borrowed scene_ and reviewMenu_.
class MeshReviewToolReadoutGLTest : public MeshSelectorToolMenuGLTest {
 protected:
  void SetUp() override {
    MeshSelectorToolMenuGLTest::SetUp();
    if (HasFatalFailure()) return;
    review_ = app_.GetToolchain()->EquipTool("MeshReviewTool");
    ASSERT_TRUE(review_);
    scene_ = dynamic_cast<MeshReviewToolScene*>(review_->GetScene());
    reviewMenu_ = dynamic_cast<MeshReviewToolMenuHandler*>(review_->GetMenuHandler());
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(reviewMenu_, nullptr);
  }
  std::shared_ptr<Tool> review_;
  MeshReviewToolScene* scene_ = nullptr;
  MeshReviewToolMenuHandler* reviewMenu_ = nullptr;
};

TEST_F(MeshReviewToolReadoutGLTest, TheEraserShowsInRedAndTheColoursByName) {
  struct Case {
    int color;
    bool red;
  };
  // Index 7 is the eraser; 1 and 5 are ordinary colours. The eraser comes first, so the later
  // cases also show that its red text is gone once a colour is chosen.
  for (const Case& c : std::vector<Case>{{7, true}, {1, false}, {5, false}}) {
    scene_->SetColorIndex(c.color);
    // The readout is redrawn by the scene's update, so the pixels are counted after it and not
    // right after the index is set.
    scene_->Update(0.0f);
    // Only "ERASER MODE" is drawn in its red; the action line and the
    // colour names are white and yellow.
    const int red = testing_support::CountReadoutPixels(scene_->GetReadout(), glm::ivec3(0xaa, 0x22, 0x22));
    // A negative count means there is no texture to read, which would otherwise pass as "no red"
    // in the colour cases.
    ASSERT_GE(red, 0) << "no readout texture";
    EXPECT_EQ(red > 0, c.red) << c.color << ": " << red;
    // The yellow text has to be there in each case, so a blank readout cannot pass for one without
    // red.
    EXPECT_GT(testing_support::CountReadoutPixels(scene_->GetReadout(), glm::ivec3(0xa0, 0xa0, 0x10)), 0)
        << "the action's name in yellow";
  }
}

TEST_F(MeshReviewToolReadoutGLTest, BeginningAReviewWhileMeshesStillLoadOnlyUnwindsTheMenus) {
  MenuStateMachine& machine = *app_.GetCore()->GetMenuStateMachine();
  ASSERT_NE(machine.PushState(IState::kProjectBaseState), nullptr);
  // The depth with the project's base menu on top. The help menu pushed next gives the action
  // something to unwind.
  const size_t base = machine.GetDepth();
  ASSERT_NE(machine.PushState(IState::kHelpMenuState), nullptr);
  // A pending name stands for a mesh still loading, with no file or loader needed.
  project_->GetMeshSetPtr()->AddPendingMeshName("late");
  NQ::BasicEvents::GUIAction event;
  event.action = "begin_mesh_review";
  reviewMenu_->OnEvent(event);
  EXPECT_FALSE(project_->GetMeshSetPtr()->IsReviewMode());
  EXPECT_TRUE(machine.IsProjectBaseState());
  // Just the help menu is gone, and no review menu was pushed in its place.
  EXPECT_EQ(machine.GetDepth(), base);
  // Once every mesh has arrived the review begins over the base menu.
  project_->GetMeshSetPtr()->OnMeshArrived("late", false);
  reviewMenu_->OnEvent(event);
  EXPECT_TRUE(project_->GetMeshSetPtr()->IsReviewMode());
  // The same event now adds one state above the base menu, which shows that the pending mesh alone
  // held the review back.
  EXPECT_EQ(machine.GetDepth(), base + 1);
}

}  // namespace
