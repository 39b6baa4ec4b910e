// Typed tool parameters read from `parameter` elements.
#include "toolchain/toolfactory/toolparameter.h"

#include <gtest/gtest.h>

#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <pugixml.hpp>

namespace {

// The document dies when this returns, so the map must hold its own names and values; nothing in
// it may point into the XML.
ToolParameterMap ParseToolParameterFixture(const char* xml) {
  pugi::xml_document document;
  document.load_string(xml);
  return ReadToolParameters(document.child("component"));
}

// The reference points into the map, so the map must outlive it. The cast gives null for a null
// entry, and for a parameter stored as another type than T.
template <class T>
const T& TypedValueOf(const ToolParameterMap& parameters, const std::string& name) {
  const auto* typed = dynamic_cast<const TypedToolParameter<T>*>(GetToolParameter(parameters, name));
  // Static, so that the fallback reference is still valid after the return.
  static const T missing{};
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value; the caller
  // goes on with the fallback.
  EXPECT_NE(typed, nullptr) << name;
  return typed != nullptr ? typed->value : missing;
}

// Sixteen `parameter` elements under fifteen names, as "dup" stands twice. The line break inside
// "v4" is part of its value.
const char kParameterFixture[] = R"(<component class="X">
  <parameter name="i" type="int" value="42"/>
  <parameter name="f" type="float" value="2.5"/>
  <parameter name="s" type="string" value="  left as written "/>
  <parameter name="v2" type="vec2" value="1 2"/>
  <parameter name="v3" type="vec3" value="1 2 3 4"/>
  <parameter name="v4" type="vec4" value="1	2
 3 4"/>
  <parameter name="short" type="vec4" value="5 6"/>
  <parameter name="word" type="float" value="abc"/>
  <parameter name="q" type="quat" value="1 0 0 0"/>
  <parameter name="q2" type="quat" value="0.5 0.1 0.2 0.3"/>
  <parameter name="m3" type="mat3" value="1 2 3 4 5 6 7 8 9"/>
  <parameter name="m4" type="mat4" value="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"/>
  <parameter name="capital" type="Float" value="1"/>
  <parameter name="none" value="1"/>
  <parameter name="dup" type="int" value="1"/>
  <parameter name="dup" type="int" value="2"/>
  <other name="ignored" type="int" value="3"/>
</component>)";

TEST(ToolParameterTest, EachTypeReadsItsValue) {
  const ToolParameterMap parameters = ParseToolParameterFixture(kParameterFixture);
  EXPECT_EQ(TypedValueOf<int>(parameters, "i"), 42);
  EXPECT_FLOAT_EQ(TypedValueOf<float>(parameters, "f"), 2.5f);
  EXPECT_EQ(TypedValueOf<std::string>(parameters, "s"), "  left as written ");
  EXPECT_EQ(TypedValueOf<glm::vec2>(parameters, "v2"), glm::vec2(1, 2));
  EXPECT_EQ(TypedValueOf<glm::vec3>(parameters, "v3"), glm::vec3(1, 2, 3)) << "numbers beyond three ignored";
  EXPECT_EQ(TypedValueOf<glm::vec4>(parameters, "v4"), glm::vec4(1, 2, 3, 4)) << "any white space separates";
  EXPECT_EQ(TypedValueOf<glm::vec4>(parameters, "short"), glm::vec4(5, 6, 0, 0)) << "missing numbers read 0";
  EXPECT_EQ(TypedValueOf<float>(parameters, "word"), 0.0f);
  EXPECT_EQ(TypedValueOf<glm::quat>(parameters, "q"), glm::quat(1, 0, 0, 0)) << "the identity";
  // Four different numbers show a mix-up in the order: 0.5 must land in w, which glm's constructor
  // takes first.
  EXPECT_EQ(TypedValueOf<glm::quat>(parameters, "q2"), glm::quat(0.5f, 0.1f, 0.2f, 0.3f)) << "written w x y z";
  EXPECT_EQ(TypedValueOf<glm::mat3>(parameters, "m3"), glm::mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
  // glm indexes a matrix by column, so of 1 to 16 the first four fill m4[0] and the last four
  // m4[3].
  const glm::mat4& m4 = TypedValueOf<glm::mat4>(parameters, "m4");
  EXPECT_EQ(m4[0], glm::vec4(1, 2, 3, 4)) << "column by column";
  EXPECT_EQ(m4[3], glm::vec4(13, 14, 15, 16));
  EXPECT_EQ(TypedValueOf<int>(parameters, "dup"), 2) << "a later parameter of the same name wins";
  EXPECT_EQ(GetToolParameter(parameters, "i")->GetName(), "i");
  EXPECT_EQ(GetToolParameter(parameters, "m4")->GetType(), "mat4");
  EXPECT_FALSE(GetToolParameter(parameters, "i")->IsUntyped());
}

TEST(ToolParameterTest, AnUnknownTypeIsAnEmptyEntryAndAnAbsentNameTheEmptyParameter) {
  const ToolParameterMap parameters = ParseToolParameterFixture(kParameterFixture);
  // Type names are matched by case, so "Float" is as unknown as no type at all. Both names keep an
  // entry that holds null.
  for (const char* name : {"capital", "none"}) {
    EXPECT_TRUE(HasToolParameter(parameters, name)) << name;
    EXPECT_EQ(GetToolParameter(parameters, name), nullptr) << name;
  }
  EXPECT_FALSE(HasToolParameter(parameters, "ignored"));
  // An absent name gives a parameter, not null, so a null check alone doesn't tell whether a name
  // is there.
  const ToolParameter* absent = GetToolParameter(parameters, "absent");
  ASSERT_NE(absent, nullptr);
  // Compared by address: it is the one shared empty object, not an equal copy.
  EXPECT_EQ(absent, &ToolParameter::Empty());
  EXPECT_TRUE(absent->IsUntyped());
  EXPECT_EQ(absent->GetName(), "");
  EXPECT_EQ(absent->GetType(), "");
  // Sixteen elements less the repeated "dup"; the two null entries count, `other` does not.
  EXPECT_EQ(parameters.size(), 15u);
}

}  // namespace
