// The pointer ray: its end points in the world, its default length, and
// sharing it with the room.
#include "toolchain/components/linepointercomponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "toolchain/tool.h"

namespace {

// Tracking space turned by 90 degrees about z and moved by (10, 0, 0); the
// controller at (1, 2, 3) points along tracking +x, that is world +y, from
// the world point (8, 1, 3).
class LinePointerComponentTest : public testing::Test {
 protected:
  LinePointerComponentTest() {
    core_.GetVRWorldTransform()->SetRotation(static_cast<float>(M_PI / 2.0));
    core_.GetVRWorldTransform()->SetPosition(glm::vec3(10.0f, 0.0f, 0.0f));
    controller_->SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    // Columns x, y, z: the pointing direction is -z = tracking +x.
    controller_->SetRotation(glm::mat4(glm::vec4(0, 0, 1, 0), glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0),
                                       glm::vec4(0, 0, 0, 1)));
    pointer_ = tool_.AddComponent<LinePointerComponent>();
  }
  // The last two vertices, which must be one ended line.
  void ExpectRay(float far, float width, const glm::ivec4& color) {
    const auto& vertices = core_.GetGeometryRenderer()->GetVertices();
    ASSERT_GE(vertices.size(), 2u);
    const GeometryVertex& start = vertices[vertices.size() - 2];
    const GeometryVertex& end = vertices.back();
    EXPECT_LT(glm::distance(start.position, glm::vec3(8.0f, 1.05f, 3.0f)), 1e-5f);
    EXPECT_LT(glm::distance(end.position, glm::vec3(8.0f, 1.0f + far, 3.0f)), 1e-5f * far);
    for (const GeometryVertex* vertex : {&start, &end}) {
      EXPECT_EQ(vertex->size, width);
      EXPECT_EQ(vertex->color, ToGeometryColor(color));
    }
    EXPECT_EQ(core_.GetGeometryRenderer()->GetFirstPendingVertex(), vertices.size()) << "the line is ended";
    EXPECT_EQ(core_.GetGeometryRenderer()->GetIndices(GeometryRenderer::GlowLines).size(), 2u);
  }

  Core core_{glm::ivec2(96, 96), true, false};
  Tool tool_{&core_, "pointer"};
  std::shared_ptr<NQ::VR::FakeController> controller_ = std::make_shared<NQ::VR::FakeController>("hand", 0);
  LinePointerComponent* pointer_ = nullptr;
};

TEST_F(LinePointerComponentTest, TheRayRunsFromJustAheadOfTheControllerToItsLength) {
  pointer_->Draw(controller_, 2.0f, 0.004f, 10, 20, 30, false);
  ExpectRay(2.0f, 0.004f, glm::ivec4(10, 20, 30, 255));
  EXPECT_EQ(core_.GetUserGeometrySync()->GetText(), "") << "not shared";
  EXPECT_FALSE(pointer_->IsHidden());
}

TEST_F(LinePointerComponentTest, ALengthThatIsNotAboveZeroReaches1000) {
  for (const float length : {0.0f, -3.0f}) {
    core_.GetGeometryRenderer()->Clear(false);
    pointer_->Draw(controller_, length, 0.01f, 255, 255, 255, false);
    ExpectRay(1000.0f, 0.01f, glm::ivec4(255));
  }
}

TEST_F(LinePointerComponentTest, ASharedRayIsOneLineEntryOfTheUserGeometry) {
  pointer_->Draw(controller_, 2.0f, 0.004f, 10, 20, 30, true);
  ExpectRay(2.0f, 0.004f, glm::ivec4(10, 20, 30, 255));
  EXPECT_EQ(core_.GetUserGeometrySync()->GetText(),
            "8.000,1.050,3.000,0.004,10,20,30,255;8.000,3.000,3.000,0.004,10,20,30,255;l:");
}

}  // namespace
