// The scatterplot in a running application: picking a point queues its
// label, rendered by the label factory, as a billboard beside the axis
// labels.
#include <gtest/gtest.h>

#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "scene/roommanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

using namespace MVD;

class VisualizationGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    testing_support::PrepareTestApplication(m_app);
    ASSERT_EQ(m_app.Init(), 0);
    ConfigManager::SetIntVariable("skyboxID", -1);
    m_app.GetCore()->GetRoom()->SetRoomVisibleState(false);
    m_renderer = m_app.GetCore()->GetGeometryRenderer();
    m_renderer->Clear(false);
  }
  void TearDown() override { m_app.Free(); }

  // Two rows; the first point of the plot 0.8 m in front of the camera,
  // the cube turned as the view.
  std::unique_ptr<Visualization> MakePlot() {
    std::vector<ColumnPtr> columns{MakeColumn(0), MakeColumn(0)};
    columns[0]->SetName("width");
    columns[1]->SetName("height");
    DataSet set("t", columns);
    set.AddRow("0", {"1", "2"});
    set.AddRow("1", {"3", "4"});
    set.SetChanged(false);  // as a set read from the project: no rebuild at the first Update
    auto plot = std::make_unique<Visualization>(set, nullptr, m_app.GetCore()->GetObjectScene());
    glm::mat4 place = m_app.GetCore()->GetCamera()->GetInverseViewMatrix();
    place[3] += -0.8f * place[2];
    place = place * glm::scale(glm::mat4(1.0f), glm::vec3(0.2f));
    plot->GetFrameObject()->SetWorldTransform(place);
    plot->Rebuild();
    return plot;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
  vqApplication m_app;
  GeometryRenderer* m_renderer = nullptr;
};

TEST_F(VisualizationGLTest, ASelectedPointShowsItsLabelInTheView) {
  std::unique_ptr<Visualization> plot = MakePlot();
  plot->SetRenderer(m_renderer, m_app.GetCore()->GetLabelTextureFactory());
  ASSERT_NE(m_app.GetCore()->GetLabelTextureFactory(), nullptr);

  InteractivePoint& first = *plot->GetPoints()[0].pickPoint;
  first.m_hoveredBySecondHand = true;
  first.HoverStart(true);
  first.Release();
  ASSERT_EQ("0", plot->GetSelectedPoint().key);
  plot->Update();
  const std::vector<TexturedPrimitive>& billboards = m_renderer->GetTextured(GeometryRenderer::Billboards);
  // The name and the maximum of each of the two axes, then the point's.
  ASSERT_EQ(5u, billboards.size());
  ASSERT_NE(nullptr, billboards.back().texture);
  EXPECT_GT(billboards.back().pixels.x, 0) << "sized by its measured text";
  EXPECT_NE(billboards.back().texture, billboards.front().texture);
}

TEST_F(VisualizationGLTest, WithoutALabelFactoryTheGeometryIsStillDrawn) {
  std::unique_ptr<Visualization> plot = MakePlot();
  plot->SetRenderer(m_renderer, nullptr);
  InteractivePoint& first = *plot->GetPoints()[0].pickPoint;
  first.HoverStart(true);
  plot->Update();
  EXPECT_TRUE(m_renderer->GetTextured(GeometryRenderer::Billboards).empty());
  EXPECT_FALSE(m_renderer->GetIndices(GeometryRenderer::LitSpheres).empty()) << "the points";
}

}  // namespace
