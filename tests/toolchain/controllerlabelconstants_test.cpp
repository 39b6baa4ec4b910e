// The button labels' constants file: the key forms of each section, the
// entries that are not stored, the default actions over the file's own,
// and the shipped file meeting the keys the labels look up.
#include "toolchain/controllerlabelconstants.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/dataarchive.h"
#include "support/glmexpect.h"
#include "support/restoredmounts.h"

namespace {

// Keys are joined from the parent's name, the entry's name and the state. In strings,
// transformTool + _trigger_str + 0 gives transformTool_trigger_str0; in newStrings the tool name
// already ends in an underscore, so transformTool_ + trigger_str_0 + 0 gives
// transformTool_trigger_str_00. The vive device appears twice to show which value wins.
constexpr const char* kLabelConstantsFixture = R"(<constants>
  <colors>
    <vec4 name="font_color" value="200.7 100 50 255"/>
    <vec4 name="bg_color" value="0.1 0.2"/>
  </colors>
  <offsets>
    <device name="vive"><vec4 name="_menu_offset" value="1 2 3 1"/></device>
    <component name="radialMenu"><vec4 name="_up_offset" value="0 0 -0.1 1"/></component>
    <device name="vive"><vec4 name="_menu_offset" value="4 5 6 1"/></device>
  </offsets>
  <strings>
    <tool name="transformTool">
      <string name="_trigger_str" value="Grab"/>
      <string name="_dial_str" state="1" value="Teleport here"/>
    </tool>
  </strings>
  <newStrings>
    <tool name="transformTool_">
      <string name="trigger_str_0" state="0" action="Pull" description="Grab"/>
      <string name="dial_str_1" state="0" action="" description="Never stored"/>
      <string name="menu_str_0" state="0" action="Tap" description="Overridden"/>
    </tool>
  </newStrings>
  <icons><icon name="mic_icon" value="mic.pvr"/></icons>
</constants>)";

// The callback stands in for real text measuring: 10 wide per character and 20 high. The document
// dies with this function, so the returned constants must not depend on it.
ControllerLabelConstants LoadLabelFixture(std::vector<glm::ivec4>* colours = nullptr) {
  pugi::xml_document document;
  // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
  EXPECT_TRUE(document.load_string(kLabelConstantsFixture));
  ControllerLabelConstants constants;
  constants.Load(document.child("constants"), [colours](const std::string& text, const glm::ivec4& colour) {
    if (colours != nullptr) colours->push_back(colour);
    return glm::ivec2(static_cast<int>(text.size()) * 10, 20);
  });
  return constants;
}

TEST(ControllerLabelConstantsTest, EachSectionStoresUnderItsKeyFormAndLaterEntriesWin) {
  std::vector<glm::ivec4> colours;
  const ControllerLabelConstants constants = LoadLabelFixture(&colours);
  testing_support::ExpectNear(glm::vec3(constants.GetConstantOrZero("vive_menu_offset")), glm::vec3(4.0f, 5.0f, 6.0f));
  testing_support::ExpectNear(glm::vec3(constants.GetConstantOrZero("radialMenu_up_offset")), glm::vec3(0.0f, 0.0f, -0.1f));
  EXPECT_EQ(constants.GetConstantOrZero("bg_color"), glm::vec4(0.1f, 0.2f, 0.0f, 0.0f)) << "missing components read 0";
  // FindConstant tells a missing key from a stored zero, which GetConstantOrZero cannot.
  EXPECT_EQ(constants.FindConstant("vive_grip_offset"), nullptr);

  EXPECT_EQ(constants.GetText("transformTool_trigger_str0"), "Grab") << "no state: keyed with 0";
  EXPECT_EQ(constants.GetText("transformTool_dial_str1"), "Teleport here");
  // Thirteen characters at 10 each give the width of 130.
  EXPECT_EQ(constants.GetSize("transformTool_dial_str1"), glm::ivec2(130, 20));
  // One measurement for each of the two entries in strings. The red value 200.7 becomes 200, where
  // rounding would give 201.
  EXPECT_EQ(colours, (std::vector<glm::ivec4>(2, glm::ivec4(200, 100, 50, 255)))) << "measured in the truncated font colour";
  EXPECT_EQ(constants.GetIconPath("mic_icon"), "mic.pvr");
  EXPECT_EQ(constants.GetIconPath("menu_icon"), "");
}

TEST(ControllerLabelConstantsTest, ActionsNeedAnActionAndTheDefaultsReplaceTheFilesOwn) {
  const ControllerLabelConstants constants = LoadLabelFixture();
  // The key is dial_str_1 followed by state 0, hence the ending 10.
  EXPECT_EQ(constants.FindAction("transformTool_dial_str_10"), nullptr) << "empty action";
  ASSERT_NE(constants.FindAction("transformTool_trigger_str_00"), nullptr);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*constants.FindAction("transformTool_trigger_str_00"), (ControllerLabelConstants::Action{"Pull", "Grab"}));
  for (const auto& fallback : ControllerLabelConstants::kDefaultActions) {
    const auto* action = constants.FindAction(std::string("transformTool_") + fallback.suffix);
    ASSERT_NE(action, nullptr) << fallback.suffix;
    EXPECT_EQ(*action, (ControllerLabelConstants::Action{fallback.action, fallback.description})) << fallback.suffix;
  }
  // The fixture has Tap and Overridden under this very key, so reading Menu shows that the default
  // replaces an entry already in the file.
  EXPECT_EQ(constants.FindAction("transformTool_menu_str_00")->second, "Menu") << "over the file's own";
  // The two come from strings; the newStrings entries add nothing here.
  EXPECT_EQ(constants.GetTexts().size(), 2u) << "actions store no text";
}

TEST(ControllerLabelConstantsTest, TheShippedFileGivesEveryToolItsActionsUnderTheLabelsKeys) {
  // Declared before the archive, so it is destroyed after it.
  testing_support::RestoredMounts mounts;
  // Starts from an empty set of mounts, so the constants file can only come from the archive
  // mounted next.
  NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
  const auto archive = testing_support::MountTestDataArchive();
  ASSERT_NE(archive, nullptr);
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile("ControllerConstants.xml", NQ::IFile::FILE_READ, NQ::Location::Resources);
  ASSERT_TRUE(file.Valid());
  const std::string text = ReadFileToString(file);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(text.data(), text.size()));
  ControllerLabelConstants constants;
  // Loaded without a measuring callback: this test looks at keys and values, not at text sizes.
  constants.Load(document.child("constants"), nullptr);
  const ControllerLabelConstants::Action* menu = constants.FindAction("transformTool_menu_str_00");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(*menu, (ControllerLabelConstants::Action{"Press", "Menu"}));
  EXPECT_NE(constants.FindAction("CountingTool_trigger_str_00"), nullptr);
  EXPECT_EQ(constants.GetText("transformTool_dial_str0"), "Teleport");
  EXPECT_NE(constants.FindConstant("oculus_r_menu_offset_tl_0"), nullptr);
  EXPECT_NE(constants.FindConstant("oculus_l_mic_offset_bl"), nullptr);
  EXPECT_NE(constants.FindConstant("vive_menu_ref_offset"), nullptr);
  EXPECT_EQ(constants.GetIconPath("menu_icon"), "menu.pvr");
}

}  // namespace
