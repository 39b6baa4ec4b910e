// The brush program on llvmpipe: a stroke lights the pixels along its
// projection in its colour for both brushes, the attribute layout and the
// uniforms the program reads, the draw statistics, and an emptied batch.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/drawings/manager/drawingmanager.h"
#include "nqframework/nqrender/renderstats.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/geometrypicture.h"

namespace {

constexpr int kBrushViewSize = 64;
// Other expectations follow from this count: 20 / 2 = 10 triangles and a last point of 20 - 4 =
// 16.
constexpr int kBrushStrokeNodes = 20;

class DrawingManagerGLTest : public testing_support::GeometryPictureTest {
 protected:
  void SetUp() override {
    PreparePicture(kBrushViewSize, 0.1f);
    // The manager gets no core, so these tests keep to its brush, batch and drawing methods.
    m_manager = std::make_unique<DrawingManager>(nullptr);
    m_manager->SetBrushColorIndex(3, true);
  }
  // A one-node stroke, then a stroke across the view at y = 5.
  void BatchStrokes(int32_t brushType) {
    // Placed at z = 1, away from the long stroke at z = 0, so that its own pixel can be checked.
    // It also takes index 0 in the batch and leaves index 1 to the long stroke.
    m_manager->AddStrokePoint({0.0f, 5.0f, 1.0f}, 0.3f, m_manager->GetBrushColor(true), {0, 0, 1});
    m_manager->FinishBatchStroke();
    m_manager->AddBatchBrushType(brushType);
    for (int i = 0; i < kBrushStrokeNodes; ++i) {
      // Dividing by 19 and not 20 puts the first node at x = -1 and the last exactly at x = 1.
      const float x = -1.0f + 2.0f * static_cast<float>(i) / (kBrushStrokeNodes - 1);
      m_manager->AddStrokePoint({x, 5.0f, 0.0f}, 0.3f, m_manager->GetBrushColor(true), {0, 0, 1});
    }
    // Every finished stroke is followed by exactly one brush type, which keeps strokes and types
    // paired by position.
    m_manager->FinishBatchStroke();
    m_manager->AddBatchBrushType(brushType);
  }
  void Draw() {
    DrawPictureWith([&](const NQ::Camera& camera) { m_manager->Draw(camera); });
  }
  const NQ::Shader& Brush() const {
    return *NQ::ShaderManager::GetInstance().GetShader("FlatLitBrush.fs", "FlatLitBrush.vs", "FlatLitBrush.gs");
  }

  std::unique_ptr<DrawingManager> m_manager;
};

TEST_F(DrawingManagerGLTest, TheBrushProgramLinksAndTheTexturesExist) {
  EXPECT_TRUE(Brush().IsLinked());
  ASSERT_NE(m_manager->GetBrushTexture(true), nullptr);
  EXPECT_NE(m_manager->GetBrushTexture(true), m_manager->GetBrushTexture(false));
}

TEST_F(DrawingManagerGLTest, AStrokeLightsItsProjectionInItsColourWithEitherBrush) {
  for (int32_t brushType : {0, 1}) {
    SCOPED_TRACE(brushType);
    // Without the reset the second pass would also show the first brush's stroke and could pass on
    // its pixels.
    m_manager->ResetBatch();
    BatchStrokes(brushType);
    Draw();
    // The samples stay clear of the stroke's ends at -1 and 1.
    for (float x : {-0.6f, 0.0f, 0.6f}) {
      const Pixel on = PixelAt({x, 5.0f, 0.0f});
      EXPECT_GT(on[1], 120) << x;
      EXPECT_LT(on[0], 30) << x;
      EXPECT_LT(on[2], on[1] / 4) << x;
    }
    EXPECT_TRUE(IsBlack(PixelAt({0.0f, 5.0f, 0.8f})));
    EXPECT_TRUE(IsBlack(PixelAt({0.0f, 5.0f, 1.0f})));  // the one-node stroke
  }
}

TEST_F(DrawingManagerGLTest, EachDrawnStrokeCountsOneCallAndHalfItsIndicesAndGetsItsLastPoint) {
  BatchStrokes(1);
  // Closes the running statistics frame, and the call after Draw closes the next, so the last
  // values cover this one Draw.
  RenderStats::GetInstance().UpdateFPS(0.0f);
  Draw();
  RenderStats::GetInstance().UpdateFPS(0.0f);
  // Two strokes are in the batch, but the one with a single node causes no call.
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), kBrushStrokeNodes / 2);
  const GLuint program = Brush().GetProgramId();
  GLint lastPoint = 0;
  glGetUniformiv(program, glGetUniformLocation(program, "u_lastPoint"), &lastPoint);
  EXPECT_EQ(lastPoint, kBrushStrokeNodes - 4);
}

TEST_F(DrawingManagerGLTest, TheAttributesReadTheVertexRecordAtItsOffsets) {
  BatchStrokes(0);
  Draw();
  // Index 1 is the long stroke. The attribute pointers are compared with the address of its
  // vertices, so the batch must not change between Draw and the queries.
  const auto* base = reinterpret_cast<const char*>(m_manager->GetBatchVertices()[1].data());
  const struct {
    int slot;
    ptrdiff_t offset;
  } attributes[] = {{NQ::Shader::A_POS, 0}, {NQ::Shader::A_WEIGHT, 12}, {NQ::Shader::A_NORMAL, 16},
                    {NQ::Shader::A_COLOR, 28}};
  for (const auto& attribute : attributes) {
    const GLint location = Brush().m_standard[attribute.slot].location;
    // A location of -1 means the linked program does not use the attribute, and cast to unsigned
    // it would be an invalid index for the queries below.
    ASSERT_NE(location, -1) << attribute.slot;
    GLint stride = 0;
    void* pointer = nullptr;
    glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // The colour starts at 28 and takes the last 4 bytes of the 32.
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(static_cast<const char*>(pointer) - base, attribute.offset) << attribute.slot;
  }
}

TEST_F(DrawingManagerGLTest, AfterResetNothingIsDrawn) {
  BatchStrokes(1);
  m_manager->ResetBatch();
  Draw();
  // The middle of the long stroke, where a drawn batch would be lit.
  EXPECT_TRUE(IsBlack(PixelAt({0.0f, 5.0f, 0.0f})));
}

}  // namespace
