// Reading the render schemes file's text into renders without variants.
#include "foundation/voxels/renderschemes/schemedocument.h"

#include <gtest/gtest.h>

#include "support/logcapture.h"

namespace {

// Each oddity in this text backs a check below: a root with an arbitrary name, a repeated
// defaultDefines, a type in the wrong case, flags spelled "Yes", "t" and "1", vectors with too
// many or too few numbers, and two rules sharing one condition.
const char* kDocument = R"(<?xml version="1.0"?>
<anything>
  <global_option name="CUT_PLANE" defines="CP" text="ignored"/>
  <render name="R" fshader="F" vshader="V">
    <defaultDefines list="D"/>
    <defaultDefines list="second"/>
    <parameter type="float" name="Brightness" uniform="u_b" logScale="Yes" unit="t" double="1" multiChannel="no"
               min="-19" max="4" default="-2.5"/>
    <parameter type="Float" name="Skipped" uniform="u_s"/>
    <parameter type="vec3" name="Brightness" uniform="u_rgb" min="0 0 0" max="1 1 1" default="0.5 0.25 1 9"/>
    <parameter type="vec2" name="Window" uniform="u_w" default="0.1"/>
    <option name="A" text="Alpha" icon="i" defines="a" hideif="B" addDivider="true"/>
    <option_rule condition="a"><inactive name="B"/></option_rule>
    <option_rule condition="a"><active name="C"/><active name="D"/></option_rule>
  </render>
  <render name="Second" fshader="F2" vshader="V2"/>
</anything>)";

TEST(SchemeDocumentTest, ReadsRendersSlidersOptionsAndRules) {
  SchemeDocument document;
  // Fatal checks guard the result and the list sizes, because the lines after them index into
  // those lists.
  ASSERT_TRUE(ReadSchemeDocument(kDocument, document));
  ASSERT_EQ(document.globalOptions.size(), 1u);
  EXPECT_EQ(document.globalOptions[0].name, "CUT_PLANE");
  EXPECT_EQ(document.globalOptions[0].defines, "CP");
  // A global option's text attribute is not taken over, unlike the text of a render's own option,
  // which is checked further down.
  EXPECT_EQ(document.globalOptions[0].text, "");
  ASSERT_EQ(document.renders.size(), 2u);

  const SchemeRender& render = document.renders[0];
  EXPECT_EQ(render.GetName(), "R");
  EXPECT_EQ(render.GetFragmentShader(), "F");
  EXPECT_EQ(render.GetVertexShader(), "V");
  // Of the two defaultDefines elements the first one counts; "second" is dropped.
  EXPECT_EQ(render.GetDefaultDefines(), "D");
  // Reading only fills in the description. Nothing is compiled here, so this test needs no GL
  // context.
  EXPECT_TRUE(render.GetVariants().empty());

  ASSERT_EQ(render.GetFloatVect().size(), 1u) << "a \"Float\" parameter is not loaded";
  const FloatSlider& brightness = render.GetFloatVect()[0];
  EXPECT_EQ(brightness.uniform, "u_b");
  EXPECT_FLOAT_EQ(brightness.value, -2.5f);
  EXPECT_FLOAT_EQ(brightness.min, -19.0f);
  EXPECT_FLOAT_EQ(brightness.max, 4.0f);
  // "Yes", "t" and "1" all read as true and "no" reads as false.
  EXPECT_TRUE(brightness.logScale);
  EXPECT_TRUE(brightness.unit);
  EXPECT_TRUE(brightness.isDouble);
  EXPECT_FALSE(brightness.multiChannel);
  // Status stays false after reading, since it is ActivateVariant that marks a slider as used by
  // the active program.
  EXPECT_FALSE(brightness.status);
  ASSERT_EQ(render.GetVect3().size(), 1u);
  // The default lists four numbers for a vec3; the surplus 9 is ignored.
  EXPECT_EQ(render.GetVect3()[0].value, glm::vec3(0.5f, 0.25f, 1.0f));
  ASSERT_EQ(render.GetVect2().size(), 1u);
  EXPECT_EQ(render.GetVect2()[0].value, glm::vec2(0.1f, 0.0f)) << "missing components read as 0";

  ASSERT_EQ(render.GetOptions().size(), 1u);
  const RenderOption& option = render.GetOptions()[0];
  EXPECT_EQ(option.name, "A");
  EXPECT_EQ(option.text, "Alpha");
  EXPECT_EQ(option.icon, "i");
  EXPECT_EQ(option.defines, "a");
  EXPECT_EQ(option.hideif, "B");
  // The divider flag is kept as the attribute's text, not turned into a bool like the slider
  // flags.
  EXPECT_EQ(option.addDivider, "true");

  // Rules are keyed by their condition, so two rules for "a" leave one entry. The fatal check also
  // keeps at() below from throwing.
  ASSERT_EQ(render.GetRules().count("a"), 1u);
  const RenderRule& rule = render.GetRules().at("a");
  EXPECT_EQ(rule.activated, (std::vector<std::string>{"C", "D"})) << "the later rule replaces both lists";
  // The first rule's inactive B is gone, although the second rule names no inactive option.
  EXPECT_TRUE(rule.deactivated.empty());
  EXPECT_FLOAT_EQ(render.GetVect2()[0].value.x, 0.1f);
}

TEST(SchemeDocumentTest, AScratchRendersChannelNeverSavedSwitchesOnToItsSlidersWholeRange) {
  SchemeDocument document;
  ASSERT_TRUE(ReadSchemeDocument(kDocument, document));
  // The second render has no sliders of its own, so the two pushed below sit at index 0 (low) and
  // 1 (high).
  SchemeRender& render = document.renders[1];
  // Log-scale thresholds from -4 (off) to 0, as scratch renders carry them.
  for (const char* name : {"RGBA Threshold Low", "RGBA Threshold High"}) {
    // The last three values are the current value, the minimum and the maximum. The start of -1 is
    // neither end of the range, so finding -4 and 0 afterwards proves that the toggles wrote them.
    render.GetVect4().push_back({name, "u_threshold", glm::vec4(-1.0f), glm::vec4(-4.0f), glm::vec4(0.0f)});
  }
  // The channel is switched off first so that switching it on has something to restore. Channel 1
  // is component 1 of both vectors.
  render.ToggleThresholdByChannel(1, false);
  render.ToggleThresholdByChannel(1, true);
  EXPECT_FLOAT_EQ(render.GetVect4()[0].value[1], -4.0f) << "never saved, the low threshold takes the slider's minimum";
  EXPECT_FLOAT_EQ(render.GetVect4()[1].value[1], 0.0f) << "and the high one its maximum";
}

TEST(SchemeDocumentTest, ATextWithoutRootIsRefusedWithItsMessage) {
  // The capture has to exist before the read, or the message would be logged before anything
  // listens.
  testing_support::LogCapture log;
  SchemeDocument document;
  EXPECT_FALSE(ReadSchemeDocument("", document));
  EXPECT_TRUE(log.Contains("No root node in document!")) << log.Text();
  // A refused text leaves the document without renders.
  EXPECT_TRUE(document.renders.empty());
}

}  // namespace
