// What the scatterplot draws: grid, axes, legend, points and labels.
#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "interactiveobject/interactivebox.h"

namespace {

using namespace MVD;

// Types are the raw numbers MakeColumn takes: 0 is float, 1 int, 2 string. The first four columns
// become x, y, z and colour in that order. Row keys are the row numbers as text.
DataSet MakeSet(const std::vector<int32_t>& types, int rows,
                const std::function<std::string(int row, int column)>& cell) {
  std::vector<ColumnPtr> columns;
  for (size_t i = 0; i < types.size(); ++i) {
    columns.push_back(MakeColumn(types[i]));
    columns.back()->SetName("c" + std::to_string(i));
  }
  DataSet set("t", columns);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> cells;
    for (size_t c = 0; c < types.size(); ++c) cells.push_back(cell(r, static_cast<int>(c)));
    set.AddRow(std::to_string(r), cells);
  }
  return set;
}

// Keeps the order of the draw list, so comparing with an expected vector checks the order of the
// labels as well as their texts.
std::vector<std::string> LabelTexts(const PlotDrawList& list) {
  std::vector<std::string> texts;
  for (const PlotLabel& label : list.labels) texts.push_back(label.text);
  return texts;
}

// x is the normal radius, y that of a highlighted point. Their ratio is not fixed: y is 1.1 times
// x for 2 points and 4 times x for 1000.
TEST(PlotDrawListTest, RadiiFollowThePointCount) {
  EXPECT_FLOAT_EQ(0.002f, PointRadii(1000).x);
  EXPECT_FLOAT_EQ(0.008f, PointRadii(1000).y);
  EXPECT_FLOAT_EQ(0.025f, PointRadii(2).x);
  EXPECT_FLOAT_EQ(0.0275f, PointRadii(2).y);
}

TEST(PlotDrawListTest, EmptySetDrawsTheGridOnly) {
  Visualization plot(DataSet(), nullptr);
  plot.GetFrameObject()->SetWorldTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
  plot.Rebuild();
  const PlotDrawList list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ(75u, list.cylinders.size());
  // The frame moves the plot by 10 along x, so a start below 10 would mean that the grid ignored
  // the frame.
  for (const std::vector<PlotVertex>& segment : list.cylinders) {
    ASSERT_EQ(2u, segment.size());
    EXPECT_EQ(1.0f, glm::length(segment[1].position - segment[0].position));
    EXPECT_EQ(glm::ivec4(35, 35, 35, 35), segment[0].color);
    EXPECT_GE(segment[0].position.x, 10.0f);
  }
  EXPECT_TRUE(list.spheres.empty());
  EXPECT_TRUE(list.labels.empty());
  plot.SetEnabled(false);
  EXPECT_TRUE(BuildDrawList(plot.GetDrawInput()).cylinders.empty());
}

// The cylinder list has a fixed order: 75 grid segments, then the axes at index 75 and the legend
// at 76. The indices below rely on it.
TEST(PlotDrawListTest, AxesLegendAndPointsOfAFullPlot) {
  // x float 0..9, y string, z int, colour int 3..42.
  Visualization plot(MakeSet({0, 2, 1, 1}, 10,
                             [](int r, int c) {
                               if (c == 1) return std::string(r % 2 ? "odd" : "even");
                               // Row 0 alone gets 3 and the other rows 42, so sphere 0 takes the
                               // low end of the ramp, red, while the legend starts at the high
                               // end, green.
                               if (c == 3) return std::to_string(r == 0 ? 3 : 42);
                               return std::to_string(r);
                             }),
                     nullptr);
  plot.GetFrameObject()->SetWorldTransform(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  plot.Rebuild();
  const PlotDrawList list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ(77u, list.cylinders.size());
  const std::vector<PlotVertex>& axes = list.cylinders[75];
  ASSERT_EQ(6u, axes.size());
  EXPECT_EQ(glm::vec3(0, 0, 2), axes[5].position);
  EXPECT_FLOAT_EQ(0.01f, axes[0].size) << "axis lines scale with the frame";
  const std::vector<PlotVertex>& legend = list.cylinders[76];
  ASSERT_EQ(3u, legend.size());
  EXPECT_EQ(glm::ivec4(0, 255, 0, 255), legend[0].color);
  // A numeric axis gives its name and maximum; a string axis gives its categories and no name, so
  // c1 is absent. The legend comes last with name, maximum and minimum. Floats print three
  // decimals, ints none.
  EXPECT_EQ((std::vector<std::string>{"c0", "9.000", "even", "odd", "c2", "9", "c3", "42", "3"}),
            LabelTexts(list));
  EXPECT_FLOAT_EQ(0.001f, list.labels[0].size);
  // The frame scale of 2 applies to the place and to the offset: y = 1 becomes 2, and -0.01
  // becomes -0.02.
  EXPECT_EQ(glm::vec3(-0.02f, 2.0f, -0.02f), list.labels[3].position) << "'odd' at y = 1";
  ASSERT_EQ(10u, list.spheres.size());
  EXPECT_FLOAT_EQ(0.01f, list.spheres[0].size);
  EXPECT_EQ(glm::ivec4(255, 0, 0, 255), list.spheres[0].color);
}

TEST(PlotDrawListTest, FloatLegendPrintsDecimalsAndCustomColoursHideIt) {
  Visualization plot(MakeSet({0, 0, 0, 0}, 2, [](int r, int) { return r == 0 ? "3" : "42"; }),
                     nullptr);
  plot.Rebuild();
  std::vector<std::string> texts = LabelTexts(BuildDrawList(plot.GetDrawInput()));
  EXPECT_EQ((std::vector<std::string>{"42.000", "3.000"}),
            std::vector<std::string>(texts.end() - 2, texts.end()));
  // The callback leaves the colours as they are; returning true is enough to drop the legend, so
  // only grid and axes remain.
  plot.SetCustomizeColorsCallback([](const std::string&, std::vector<VisualizationPoint>&) { return true; });
  plot.Rebuild();
  EXPECT_EQ(75u + 1u, BuildDrawList(plot.GetDrawInput()).cylinders.size());
}

TEST(PlotDrawListTest, OneCategoryLabelSitsAtZero) {
  Visualization plot(MakeSet({2, 0, 0}, 3, [](int r, int c) { return c == 0 ? "only" : "1"; }),
                     nullptr);
  plot.Rebuild();
  const PlotDrawList list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ("only", list.labels.at(0).text);
  EXPECT_EQ(glm::vec3(0.0f, -0.01f, -0.01f), list.labels[0].position);
  // A lone category has no span to scale by. The exact comparison with 0 also catches NaN, which
  // equals nothing.
  for (const PlotVertex& point : list.spheres) EXPECT_EQ(0.0f, point.position.x);
}

TEST(PlotDrawListTest, AColumnWithoutANumberSitsAtZeroWithTheRangeZero) {
  // Columns 0 and 3 hold missing cells only, as an empty column of a CSV
  // file gives them.
  Visualization plot(MakeSet({0, 0, 0, 0}, 2, [](int r, int c) { return c % 3 == 0 ? "" : std::to_string(r); }),
                     nullptr);
  plot.Rebuild();
  const PlotDrawList list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ(2u, list.spheres.size());
  for (const PlotVertex& point : list.spheres) {
    EXPECT_EQ(0.0f, point.position.x);
    EXPECT_EQ(glm::ivec4(255, 0, 0, 255), point.color) << "one colour for a column of one value";
  }
  const std::vector<std::string> texts = LabelTexts(list);
  // The x axis opens the list with its name and maximum; the legend ends it with maximum and
  // minimum, both 0 here.
  EXPECT_EQ((std::vector<std::string>{"c0", "0.000"}), std::vector<std::string>(texts.begin(), texts.begin() + 2));
  EXPECT_EQ((std::vector<std::string>{"0.000", "0.000"}), std::vector<std::string>(texts.end() - 2, texts.end()));
}

TEST(PlotDrawListTest, HoverDimsOthersAndSelectionShowsOnlyItsPoint) {
  // Values 0 to 3 put point 2 at 2/3 on each axis, and its label floats 0.025 above that. Three
  // columns leave no colour column, so there are no legend labels.
  Visualization plot(MakeSet({0, 0, 0}, 4, [](int r, int) { return std::to_string(r); }), nullptr);
  plot.Rebuild();
  const glm::vec2 radii = PointRadii(4);
  plot.OnPointHoverBegin(2, true);
  PlotDrawList list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ(4u, list.spheres.size());
  EXPECT_FLOAT_EQ(radii.y, list.spheres[2].size);
  EXPECT_FLOAT_EQ(radii.x * 0.25f, list.spheres[0].size);
  EXPECT_EQ(glm::ivec4(100, 100, 100, 100), list.spheres[0].color);
  ASSERT_EQ(7u, list.labels.size()) << "six axis labels and the hover label";
  EXPECT_EQ("ScaleBar", list.labels.back().font);
  EXPECT_EQ(glm::ivec4(0, 0, 0, 255), list.labels.back().background);
  EXPECT_FLOAT_EQ(2.0f / 3.0f + 0.025f, list.labels.back().position.z);

  // Selection leaves the other spheres out instead of dimming them; the chosen one keeps the
  // highlighted radius.
  plot.OnPointRelease(2);
  list = BuildDrawList(plot.GetDrawInput());
  ASSERT_EQ(1u, list.spheres.size());
  EXPECT_FLOAT_EQ(radii.y, list.spheres[0].size);
  EXPECT_EQ(plot.GetSelectedPoint().label, list.labels.back().text);
}

}  // namespace
