// Typed value slots: cell counts, setters and values read from XML. No GL.
#include "nqframework/nqmaterials/nqparameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <vector>

#include "support/logcapture.h"

namespace {

using NQ::Parameter;
using NQ::Shader;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::MessageBoxRecorder;

constexpr uint32_t kGuard = 0xDEADBEEFu;

// A parameter of `type` at offset 1 of a buffer whose other cells are
// guards.
Parameter At1(uint32_t type) { return Parameter(NQ::UniformInfo{3, type, 1}, 1, false); }

float AsFloat(uint32_t cell) {
  float value = 0.0f;
  std::memcpy(&value, &cell, sizeof(value));
  return value;
}

std::vector<float> Floats(const std::vector<uint32_t>& cells, size_t first, size_t count) {
  std::vector<float> values;
  for (size_t i = first; i < first + count; ++i) values.push_back(AsFloat(cells[i]));
  return values;
}

TEST(ParameterTest, CellCountsFollowTheGLType) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {Shader::NQ_INT, 1},        {Shader::NQ_FLOAT, 1},       {Shader::NQ_SAMPLER_2D, 1},
      {Shader::NQ_SAMPLER_3D, 1}, {Shader::NQ_FLOAT_VEC2, 2},  {Shader::NQ_FLOAT_VEC3, 3},
      {Shader::NQ_FLOAT_VEC4, 4}, {Shader::NQ_FLOAT_MAT3, 9},  {Shader::NQ_FLOAT_MAT4, 16},
      {35667 /* ivec2 */, 2},     {35669 /* ivec4 */, 4},      {35680 /* samplerCube */, 0},
      {35670 /* bool */, 0}};
  for (const auto& [type, cells] : cases) EXPECT_EQ(Parameter::CellCount(type), cells) << type;
}

TEST(ParameterTest, SlotWordCarriesOffsetAndGlobalFlag) {
  const Parameter local(NQ::UniformInfo{7, Shader::NQ_FLOAT, 1}, 12, false);
  EXPECT_EQ(local.GetOffset(), 12u);
  EXPECT_FALSE(local.IsGlobal());
  const Parameter global(NQ::UniformInfo{7, Shader::NQ_FLOAT, 1}, 5, true);
  EXPECT_EQ(global.GetSlot(), 0x80000005u);
  EXPECT_EQ(global.GetOffset(), 5u);
  EXPECT_EQ(global.GetLocation(), 7);
}

TEST(ParameterTest, SettersWriteTheirCellsAtTheOffsetOnly) {
  std::vector<uint32_t> cells(18, kGuard);
  At1(Shader::NQ_FLOAT_VEC3).SetVec3(cells.data(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_THAT(Floats(cells, 1, 3), ElementsAre(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(cells[0], kGuard);
  EXPECT_EQ(cells[4], kGuard);

  std::vector<uint32_t> matrix(18, kGuard);
  At1(Shader::NQ_FLOAT_MAT4).SetMat4(matrix.data(), glm::mat4(2.0f));
  EXPECT_EQ(AsFloat(matrix[1]), 2.0f);
  EXPECT_EQ(AsFloat(matrix[16]), 2.0f);
  EXPECT_EQ(matrix[17], kGuard);

  std::vector<uint32_t> unit(3, kGuard);
  At1(Shader::NQ_SAMPLER_2D).SetInt(unit.data(), 4);
  EXPECT_THAT(unit, ElementsAre(kGuard, 4u, kGuard));
}

TEST(ParameterTest, ATypeMismatchIsReportedAndWritesNothing) {
  LogCapture log;
  MessageBoxRecorder boxes;
  std::vector<uint32_t> cells(6, kGuard);
  At1(Shader::NQ_FLOAT_VEC3).SetFloat(cells.data(), 1.0f);
  At1(Shader::NQ_FLOAT).SetVec4(cells.data(), glm::vec4(1.0f));
  At1(35680 /* samplerCube */).SetInt(cells.data(), 1);
  EXPECT_THAT(cells, testing::Each(kGuard));
  EXPECT_TRUE(log.Contains("GetType() == Shader::NQ_FLOAT")) << log.Text();
  EXPECT_TRUE(log.Contains("GetType() == Shader::NQ_FLOAT_VEC4")) << log.Text();
  EXPECT_TRUE(
      log.Contains("GetType() == Shader::NQ_INT || GetType() == Shader::NQ_SAMPLER_2D || GetType() == Shader::NQ_SAMPLER_3D"));
  EXPECT_EQ(boxes.Boxes().size(), 3u);
}

struct ParseCase {
  uint32_t parameterType;
  const char* type;
  const char* value;
  std::vector<float> floats;
};

TEST(ParameterTest, ParseValueWritesTheTypedValue) {
  const ParseCase cases[] = {
      {Shader::NQ_FLOAT, "float", "0.25", {0.25f}},
      {Shader::NQ_FLOAT_VEC2, "vec2", "3 4 5", {3.0f, 4.0f}},
      {Shader::NQ_FLOAT_VEC3, "vec3", "1 0.5 0", {1.0f, 0.5f, 0.0f}},
      {Shader::NQ_FLOAT_VEC4, "vec4", "1 2", {1.0f, 2.0f, 0.0f, 0.0f}},
      {Shader::NQ_FLOAT_MAT3, "mat3", "1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const ParseCase& c : cases) {
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("parameter");
    element.append_attribute("type") = c.type;
    element.append_attribute("value") = c.value;
    std::vector<uint32_t> cells(20, kGuard);
    At1(c.parameterType).ParseValue(element, cells.data());
    EXPECT_EQ(Floats(cells, 1, c.floats.size()), c.floats) << c.type;
    EXPECT_EQ(cells[0], kGuard);
    EXPECT_EQ(cells[1 + c.floats.size()], kGuard) << c.type;
  }
}

TEST(ParameterTest, ParseValueTakesSamplerUnitsAsIntegers) {
  for (const char* type : {"int", "sampler2D", "sampler3D", "samplerCube"}) {
    pugi::xml_document document;
    document.load_string((std::string("<parameter type=\"") + type + "\" value=\"3x\"/>").c_str());
    std::vector<uint32_t> cells(3, kGuard);
    At1(Shader::NQ_SAMPLER_2D).ParseValue(document.first_child(), cells.data());
    EXPECT_THAT(cells, ElementsAre(kGuard, 3u, kGuard)) << type;
  }
}

TEST(ParameterTest, ParseValueNeverWritesPastTheParametersCells) {
  LogCapture log;
  const std::pair<uint32_t, const char*> mismatches[] = {
      {Shader::NQ_FLOAT, "mat4"}, {Shader::NQ_FLOAT_VEC3, "vec4"}, {35680 /* samplerCube */, "samplerCube"},
      {Shader::NQ_INT, "float"}};
  for (const auto& [parameterType, type] : mismatches) {
    pugi::xml_document document;
    document.load_string((std::string("<parameter name=\"u_x\" type=\"") + type +
                          "\" value=\"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\"/>")
                             .c_str());
    std::vector<uint32_t> cells(20, kGuard);
    At1(parameterType).ParseValue(document.first_child(), cells.data());
    EXPECT_THAT(cells, testing::Each(kGuard)) << type;
  }
  EXPECT_THAT(log.Text(), HasSubstr("Material parameter \"u_x\" of type \"mat4\" does not fit"));
}

TEST(ParameterTest, ParseValueIgnoresUnknownTypes) {
  LogCapture log;
  for (const char* element : {"<parameter type=\"Vec3\" value=\"1 2 3\"/>", "<parameter value=\"1\"/>",
                              "<parameter type=\"double\" value=\"1\"/>"}) {
    pugi::xml_document document;
    document.load_string(element);
    std::vector<uint32_t> cells(5, kGuard);
    At1(Shader::NQ_FLOAT_VEC3).ParseValue(document.first_child(), cells.data());
    EXPECT_THAT(cells, testing::Each(kGuard)) << element;
  }
  EXPECT_TRUE(log.Calls().empty());
}

}  // namespace
