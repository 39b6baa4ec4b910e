// The tool tables: plane and tab names, the eraser entry, the all-surfaces
// entry, and the grab matrices of the surface mover and of the
// transformation tool before any grab.
#include "toolchain/toolconstants.h"

#include <gtest/gtest.h>

#include <string>

#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/transformationtool/transformationsharedstate.h"
#include "toolchain/toolfactory/meshselectortoolmenuhandler.h"

namespace {

TEST(ToolConstantsTest, TheNamesAndTheEraserAreTheToolsOwn) {
  EXPECT_STREQ(ToolConstants::kPlaneNames[0], "YZ");
  EXPECT_STREQ(ToolConstants::kPlaneNames[1], "XZ");
  EXPECT_STREQ(ToolConstants::kPlaneNames[2], "XY");
  EXPECT_STREQ(ToolConstants::kCutPlaneTabButtons[0], "settingsTab");
  EXPECT_STREQ(ToolConstants::kCutPlaneTabButtons[1], "cutsTab");
  EXPECT_STREQ(ToolConstants::kCutPlaneTabContents[0], "settingsTabContent");
  EXPECT_STREQ(ToolConstants::kCutPlaneTabContents[1], "cutsTabContent");
  EXPECT_STREQ(ToolConstants::kEraserLabel, "Eraser");
  EXPECT_EQ(ToolConstants::kEraserColor, glm::vec4(0.50980395f, 0.50980395f, 0.50980395f, 1.0f));
  EXPECT_FLOAT_EQ(ToolConstants::kEraserColor.r * 255.0f, 130.0f);
  EXPECT_STREQ(MeshSelectorToolMenuHandler::kAllSurfaces, "<b>All Surfaces</b>");
}

TEST(ToolConstantsTest, BeforeTheFirstGrabEverySavedMatrixIsTheIdentity) {
  const glm::mat4 identity(1.0f);
  // What the movers hold before their first grab. Not the movers' shared
  // copy itself: it keeps whatever an earlier test in this process grabbed.
  const ToolConstants::SavedGrabMatrices unheld;
  for (const glm::mat4* matrix : {&unheld.main, &unheld.mainInverse, &unheld.attached, &unheld.attachedInverse})
    EXPECT_EQ(*matrix, identity);
  const TransformationSharedState fresh;
  for (const glm::mat4& matrix : fresh.heldWorld) EXPECT_EQ(matrix, identity);
}

}  // namespace
